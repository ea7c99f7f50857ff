/*
 * Drives the SIP settings window through its own controls and click handlers, with a fake SIP
 * engine behind it and a configuration file at a sandbox path. The fixture fills the engine's
 * configuration first, and open() then builds a window on that engine and path. Results are
 * checked in three places: the engine's configuration, the operations the fake recorded, and the
 * file read back. Controls have to be read before OK or Cancel, because the window may be gone
 * afterwards.
 */
#include "common/appstate.h"
#include "fakesipengine.h"
#include "support/testsupport.h"
#include "support/widgetsupport.h"
#include "telephony/ui/sipsettingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include <gtest/gtest.h>
#include <sys/stat.h>

using testing_support::TestState;

namespace {

// Gives the permission bits alone, with the file type masked off. When stat fails, as for a
// missing file, the result is -1, which equals no real mode.
int fileMode(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

class TelephonySipSettings : public ::testing::Test
{
protected:
    TelephonySipSettings()
    {
        // A reference, so these assignments change the engine's own configuration, which a window
        // opened later shows.
        SipConfig& c = engine.config();
        c.stun_server = QStringLiteral("stun.example.org");
        c.sip_port = 5060;
        c.speaker_device = QStringLiteral("Null Output");
        c.microphone_device = QStringLiteral("Default");
        c.ActiveNetworkInterface = QStringLiteral("Auto");
        c.video_device = QStringLiteral("Default");
        c.echo_cancellation = true;
        c.user_agent = QStringLiteral("Dovrane");
        c.caller_id = QStringLiteral("OP01");
        c.registrar_proxy = QStringLiteral("sip.example.org");
        c.registrar_user = QStringLiteral("op01");
        c.registrar_password = QStringLiteral("Reg1stered!");
        c.registrar_expire_time = 300;
        c.outbound_password = QStringLiteral("0utbound");
        c.setCodecList(QStringLiteral("GSM|G.711 a-law|G.711 mu-law|"));
        c.audio_quality = 11;
    }

    // A fresh window, as every opening makes one.
    frmSIPSettings* open()
    {
        auto* window = new frmSIPSettings(t.state, engine, path, nullptr);
        window->show();
        return window;
    }
    template <typename Widget> static Widget* control(QWidget* window, const char* name)
    {
        // Both the object name and the type must match, otherwise the result is null. QWidget is
        // enough as the type where only visibility matters.
        return window->findChild<Widget*>(QLatin1String(name));
    }

    TestState t;
    FakeSipEngine engine;
    QString path = t.sandbox.file(QStringLiteral("phoneConfig.ini"));
};

TEST_F(TelephonySipSettings, OkWritesEverySettingBackAndLoadsTheSameAgain)
{
    // QPointer turns null if closing deletes the window, so the check after OK can accept either a
    // deleted or a hidden one.
    QPointer<frmSIPSettings> window = open();
    EXPECT_EQ(window->windowTitle(), "Configuration");
    testing_support::saveScreenshot(*window, "frmSIPSettings");
    // The number is shown with a space in front, and OK has to read it back as plain 5060.
    EXPECT_EQ(control<QLineEdit>(window, "SipPortText")->text(), " 5060");
    EXPECT_EQ(control<QLineEdit>(window, "RegistrarExpireTimeText")->text(), " 300");
    EXPECT_EQ(control<QComboBox>(window, "SoundDeviceCombo")->currentText(), "Null Output");
    // "Auto" is no entry of the interface list: nothing is selected.
    EXPECT_EQ(control<QComboBox>(window, "NetworkInterfaceCombo")->currentIndex(), -1);
    EXPECT_TRUE(control<QCheckBox>(window, "EchoCancelationCheck")->isChecked());
    EXPECT_FALSE(control<QWidget>(window, "CodecsList")->isVisible());

    window->OkCommand_Click();
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    // The whole list is compared, so the order matters and a repeated or extra operation fails
    // too.
    EXPECT_EQ(engine.ops, (QStringList{"apply", "initialise"}));
    SipConfig stored;
    stored.load(path, crypto_constants());
    EXPECT_EQ(stored.ActiveNetworkInterface, "");
    EXPECT_EQ(stored.speaker_device, "Null Output");
    EXPECT_EQ(stored.sip_port, 5060);
    EXPECT_EQ(stored.registrar_expire_time, 300);
    EXPECT_EQ(stored.registrar_password, "Reg1stered!");
    EXPECT_EQ(stored.codecText(), "GSM|G.711 a-law|G.711 mu-law|");
    EXPECT_EQ(stored.audio_quality, 11);
    EXPECT_EQ(stored.caller_id, "OP01");
    // Loading gives the passwords back, so the raw bytes are searched to show that neither stands
    // in the file as plain text.
    const QByteArray bytes = testing_support::readFile(path);
    EXPECT_FALSE(bytes.contains("Reg1stered!"));
    EXPECT_FALSE(bytes.contains("0utbound"));
    EXPECT_EQ(fileMode(path), 0600);

    // The passwords are scrambled anew each time; what they stand for stays.
    QPointer<frmSIPSettings> again = open();
    again->OkCommand_Click();
    SipConfig storedAgain;
    storedAgain.load(path, crypto_constants());
    EXPECT_EQ(storedAgain, stored);
}

TEST_F(TelephonySipSettings, CancelLeavesTheFileByteForByte)
{
    ASSERT_TRUE(engine.config().store(path, crypto_constants()));
    // The file has to exist before the window opens, or there would be no earlier content to
    // compare with.
    const QByteArray before = testing_support::readFile(path);
    QPointer<frmSIPSettings> window = open();
    control<QLineEdit>(window, "StunText")->setText(QStringLiteral("other.example.org"));
    window->CancelCommand_Click();
    EXPECT_EQ(testing_support::readFile(path), before);
    EXPECT_EQ(engine.config().stun_server, "stun.example.org");
    EXPECT_TRUE(engine.ops.isEmpty());
}

TEST_F(TelephonySipSettings, APortOutsideAnySocketsRangeKeepsTheOldOne)
{
    // 70000 and -1 lie outside 0 to 65535 and leave 5060 in place. Otherwise the leading number
    // counts: "5070abc" gives 5070 and "  5080.5" gives 5080. Empty text gives 0, which is in
    // range and so replaces the old port.
    const struct
    {
        const char* text;
        int port;
    } cases[] = {{"40000", 40000},  {"70000", 5060}, {"-1", 5060},
                 {"5070abc", 5070}, {"", 0},         {"  5080.5", 5080}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each OK writes into the same engine, so without this reset the 70000 row would find
        // 40000 as the old port.
        engine.config().sip_port = 5060;
        QPointer<frmSIPSettings> window = open();
        control<QLineEdit>(window, "SipPortText")->setText(QString::fromLatin1(c.text));
        window->OkCommand_Click();
        EXPECT_EQ(engine.config().sip_port, c.port);
    }
}

TEST_F(TelephonySipSettings, CodecsMoveWithTheirChecksAndOnlyCheckedOnesAreKept)
{
    QPointer<frmSIPSettings> window = open();
    auto* list = control<QListWidget>(window, "CodecsList");
    const auto names = [&] {
        QStringList all;
        for (int i = 0; i < list->count(); ++i)
            all << list->item(i)->text();
        return all;
    };
    const QStringList start{"GSM", "G.711 a-law", "G.711 mu-law"};
    // Four moves that must change nothing: up and down without a selection, the first row up, and
    // the last row down.
    list->setCurrentRow(-1);
    window->MoveUpCommand_Click();
    window->MoveDownCommand_Click();
    list->setCurrentRow(0);
    window->MoveUpCommand_Click();
    list->setCurrentRow(2);
    window->MoveDownCommand_Click();
    EXPECT_EQ(names(), start);

    // An unchecked codec is moved so that the check state and the selection can both be seen to
    // follow it.
    list->item(1)->setCheckState(Qt::Unchecked);
    list->setCurrentRow(1);
    window->MoveUpCommand_Click();
    EXPECT_EQ(names(), (QStringList{"G.711 a-law", "GSM", "G.711 mu-law"}));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->currentRow(), 0);
    window->OkCommand_Click();
    // The kept codecs follow the list order: the unchecked G.711 a-law on row 0 drops out, leaving
    // GSM and then G.711 mu-law.
    EXPECT_EQ(engine.config().codecs, (QStringList{"GSM", "G.711 mu-law"}));
}

} // namespace
