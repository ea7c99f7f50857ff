#include "settings/inifile.h"
#include "settings/localprofile.h"
#include "settings/localprofiledialog.h"
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct RecordingHost final : LocalProfileHost
{
    QString login_user_name() const override { return userName; }
    void set_autosign_state(qint16 value) override { autosign.push_back(value); }
    void toolbar_refresh() override { ++refreshes; }
    QString userName = QStringLiteral("  jdoe  ");
    std::vector<qint16> autosign;
    int refreshes = 0;
};

struct Fixture
{
    Fixture() { cls_settings(t.state).settings_load(); }
    QString saved(const char* key) const
    {
        IniFile ini;
        ini.load(cls_settings(const_cast<AppState&>(t.state)).filePath());
        return ini.value(QStringLiteral("settings"), QLatin1String(key));
    }
    template <typename W> static W* child(QWidget* window, const QString& name)
    {
        W* found = window->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static void activate(QWidget* window)
    {
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(window, &activation);
    }
    TestState t;
    RecordingHost host;
};

const QString kLogOffMessage =
    QStringLiteral("You will need to log off and log on again for this to take effect");

} // namespace

TEST(LocalProfile, ShowsTheOwnProfileReadOnly)
{
    Fixture f;
    user_profile& u = f.t.state.lUser;
    u.account_name = QStringLiteral("  Jane Doe ");
    u.public_id = QStringLiteral(" A1B");
    u.phone_1 = QStringLiteral(" 07700 900123 ");
    u.internal_sms = true;
    u.quiet_mode = true;
    u.logon_alerting = true;
    u.found = true;
    f.t.state.appSettings.SysPath = QStringLiteral("/data/Dovrane/ ");
    const auto texts = LocalProfile(f.t.state, f.host).profileTexts();
    const std::array<QString, 12> expected{
        QStringLiteral("Jane Doe"), QStringLiteral("jdoe"), QStringLiteral("07700 900123"),
        QStringLiteral("Yes"),      QStringLiteral("No"),   QStringLiteral("No"),
        QStringLiteral("Valid"),    QStringLiteral(" A1B"), QStringLiteral("/data/Dovrane/"),
        QStringLiteral("Yes"),      QStringLiteral("No"),   QStringLiteral("Yes")};
    EXPECT_EQ(texts, expected);
    u.found = false;
    EXPECT_EQ(LocalProfile(f.t.state, f.host).profileTexts()[6], QStringLiteral("Not Valid"));
}

TEST(LocalProfile, ApplyTakesOverSignatureAndFooterWithoutSaving)
{
    Fixture f;
    LocalProfile logic(f.t.state, f.host);
    logic.cmdApply_Click(QStringLiteral("Jane"), QStringLiteral("[ID] end"), true);
    EXPECT_EQ(f.t.state.appSettings.signature_text, QStringLiteral("(Jane)"));
    EXPECT_EQ(f.t.state.appSettings.autofooter, QStringLiteral("[ID] end"));
    logic.cmdApply_Click(QString(), QString(), false);
    EXPECT_EQ(f.t.state.appSettings.signature_text, QString());
    EXPECT_EQ(f.host.autosign, (std::vector<qint16>{1, 0}));
    EXPECT_EQ(f.host.refreshes, 2);
    EXPECT_TRUE(f.saved("autosigniture").isEmpty() && f.saved("autofooter").isEmpty());
}

TEST(LocalProfileDialog, TheSyncMessageComesOnlyForAManualTick)
{
    Fixture f;
    f.t.state.appSettings.syncipservertime = true;
    auto* dialog = new frmLocalProfile(f.t.state, f.host);
    dialog->show();
    Fixture::activate(dialog);
    auto* sync = Fixture::child<QCheckBox>(dialog, QStringLiteral("ChkSynctime"));
    EXPECT_TRUE(sync->isChecked());
    EXPECT_TRUE(f.t.prompt.shown.empty());

    sync->click();
    EXPECT_FALSE(f.t.state.appSettings.syncipservertime);
    EXPECT_TRUE(f.t.prompt.shown.empty());
    sync->click();
    sync->click();
    sync->click();
    ASSERT_EQ(f.t.prompt.shown.size(), 2u);
    EXPECT_EQ(f.t.prompt.shown[0].text, kLogOffMessage);
    EXPECT_EQ(f.t.prompt.shown[0].icon, Prompt::Icon::Information);
    dialog->close();
}

TEST(LocalProfileDialog, ClosingSavesTheBoxesButNotUnappliedTexts)
{
    Fixture f;
    const QString longSignature(35, QLatin1Char('s'));
    f.t.state.appSettings.autosigniture = longSignature;
    f.t.state.appSettings.autofooter = QStringLiteral("old footer");
    f.t.state.lUser.account_name = QStringLiteral("Jane Doe");
    f.t.state.lUser.found = true;
    QPointer<frmLocalProfile> dialog = new frmLocalProfile(f.t.state, f.host);
    dialog->show();
    Fixture::activate(dialog);
    saveScreenshot(*dialog, QStringLiteral("frmLocalProfile"));

    auto* signature = Fixture::child<QLineEdit>(dialog, QStringLiteral("txtAutoSigniture"));
    EXPECT_EQ(signature->text(), longSignature) << "a stored text is shown whole";
    QTest::keyClicks(signature, QStringLiteral("x"));
    EXPECT_EQ(signature->text(), longSignature) << "typing stops at 28";
    QTest::keyClick(signature, Qt::Key_Backspace);
    EXPECT_EQ(signature->text().size(), 34);

    auto* footer = Fixture::child<QLineEdit>(dialog, QStringLiteral("txtAutoFooter"));
    footer->selectAll();
    QTest::keyClicks(footer, QString(45, QLatin1Char('f')));
    EXPECT_EQ(footer->text(), QString(40, QLatin1Char('f')));
    Fixture::child<QCheckBox>(dialog, QStringLiteral("chkAutosigniture"))->click();
    Fixture::child<QPushButton>(dialog, QStringLiteral("cmdClose"))->click();
    EXPECT_EQ(f.saved("autosignSMS"), QStringLiteral("-1"));
    EXPECT_EQ(f.saved("autofooter"), QStringLiteral("old footer"));
    EXPECT_TRUE(f.host.autosign.empty()) << "the toolbar waits for Apply";
}
