/*
 * Carries the engine's SIP configuration into a window and back again on OK. The constructor
 * builds the widgets, hands the form to the translator and then lets load_sip_settings() fill it;
 * from then on edits live in the widgets alone. OkCommand_Click() first has save_sip_settings()
 * write the widgets into that same configuration object, and only then asks the engine to apply
 * it, to start, and to have it stored in the file. Whatever the save writes must also have been
 * filled by the load, or pressing OK would replace the setting with an empty or default value.
 */
#include "telephony/ui/sipsettingsdialog.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "settings/ui/formtranslator.h"
#include "telephony/sipengine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The window's visible area, 10920 by 1725 twips.
constexpr int kWidth = 728;
// At 96 dpi a pixel is 15 twips, so 10920 / 15 = 728 and 1725 / 15 = 115.
constexpr int kHeight = 115;

// Sets the object name and returns the widget with its own type, so that one expression can create
// it, name it and store it in a member.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit* textBox(const char* name)
{
    return named(new QLineEdit, name);
}

// Appends a caption and its control below the rows already there. An empty QGridLayout already
// reports one row, so the first pair lands in row 1 and row 0 stays empty, which takes no visible
// room.
void addRow(QGridLayout* grid, const char* label, QWidget* control)
{
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QLatin1String(label)), row, 0);
    grid->addWidget(control, row, 1);
}

// Each setting is saved on its own: one that fails is skipped and the next still saved.
template <typename Step> void eachOnItsOwn(Step&& step)
{
    // A step that throws leaves its setting at the old value. Exceptions not derived from
    // std::exception still pass through to the caller.
    try {
        step();
    } catch (const std::exception&) {
    }
}

// Selects current by its text. When it is not among names, for instance because a device is
// unplugged, indexOf() gives -1 and the box shows no selection; currentText() is then empty, and
// that is what a save would write.
void fillList(QComboBox* box, const QStringList& names, const QString& current)
{
    box->clear();
    box->addItems(names);
    box->setCurrentIndex(names.indexOf(current));
}

} // namespace

// The state and the engine are kept by reference and must outlive the window. With
// CustomizeWindowHint the title bar gets just the parts listed, a title and a close button; the
// close button ends in reject(), the same as Cancel.
frmSIPSettings::frmSIPSettings(AppState& state, SipEngine& engine, QString configPath,
                               FormTranslator* translator, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      m_state(state), m_engine(engine), m_configPath(std::move(configPath))
{
    setObjectName(QStringLiteral("frmSIPSettings"));
    setWindowTitle(QStringLiteral("Configuration"));
    // The dialog deletes itself once it is closed, by accept() and reject() as well. It must
    // therefore be created with new, and a caller must not use its pointer after the close.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* devices = named(new QGroupBox(QStringLiteral("Devices")), "DevicesFrame");
    auto* deviceGrid = new QGridLayout(devices);
    SoundDeviceCombo = named(new QComboBox, "SoundDeviceCombo");
    RecordDeviceCombo = named(new QComboBox, "RecordDeviceCombo");
    NetworkInterfaceCombo = named(new QComboBox, "NetworkInterfaceCombo");
    VideoDeviceCombo = named(new QComboBox, "VideoDeviceCombo");
    deviceGrid->addWidget(new QLabel(QStringLiteral("Speaker:")), 0, 0);
    deviceGrid->addWidget(SoundDeviceCombo, 0, 1);
    deviceGrid->addWidget(new QLabel(QStringLiteral("Microphone:")), 0, 2);
    deviceGrid->addWidget(RecordDeviceCombo, 0, 3);
    deviceGrid->addWidget(new QLabel(QStringLiteral("Network interface:")), 1, 0);
    deviceGrid->addWidget(NetworkInterfaceCombo, 1, 1);
    deviceGrid->addWidget(new QLabel(QStringLiteral("Video device:")), 1, 2);
    deviceGrid->addWidget(VideoDeviceCombo, 1, 3);

    auto* ok = named(new QPushButton(QStringLiteral("OK")), "OkCommand");
    auto* cancel = named(new QPushButton(QStringLiteral("Cancel")), "CancelCommand");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &frmSIPSettings::OkCommand_Click);
    connect(cancel, &QPushButton::clicked, this, &frmSIPSettings::CancelCommand_Click);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();

    // The frames below the visible area: filled and saved, never seen.
    auto* below = named(new QWidget, "HiddenFrames");
    auto* belowLayout = new QHBoxLayout(below);
    auto* other = named(new QGroupBox(QStringLiteral("Other")), "OtherFrame");
    auto* otherGrid = new QGridLayout(other);
    StunText = textBox("StunText");
    SipPortText = textBox("SipPortText");
    addRow(otherGrid, "STUN:", StunText);
    addRow(otherGrid, "SIP Listen Port:", SipPortText);
    auto* codec = named(new QGroupBox(QStringLiteral("Codec")), "CodecFrame");
    auto* codecLayout = new QVBoxLayout(codec);
    CodecsList = named(new QListWidget, "CodecsList");
    auto* up = named(new QPushButton(QStringLiteral("Move Up")), "MoveUpCommand");
    auto* down = named(new QPushButton(QStringLiteral("Move Down")), "MoveDownCommand");
    connect(up, &QPushButton::clicked, this, &frmSIPSettings::MoveUpCommand_Click);
    connect(down, &QPushButton::clicked, this, &frmSIPSettings::MoveDownCommand_Click);
    codecLayout->addWidget(CodecsList);
    codecLayout->addWidget(up);
    codecLayout->addWidget(down);
    auto* identification = named(new QGroupBox(QStringLiteral("Identification")), "IdentificationFrame");
    auto* identificationGrid = new QGridLayout(identification);
    UserAgentText = textBox("UserAgentText");
    CallerIdText = textBox("CallerIdText");
    addRow(identificationGrid, "User Agent:", UserAgentText);
    addRow(identificationGrid, "Caller Id:", CallerIdText);
    auto* sound = named(new QGroupBox(QStringLiteral("Sound")), "SoundFrame");
    auto* soundLayout = new QVBoxLayout(sound);
    EchoCancelationCheck = named(new QCheckBox(QStringLiteral("Echo Cancelation")), "EchoCancelationCheck");
    AutoGainControlCheck = named(new QCheckBox(QStringLiteral("Auto Gain Control")), "AutoGainControlCheck");
    NoiseReductionCheck = named(new QCheckBox(QStringLiteral("Noise Reduction")), "NoiseReductionCheck");
    soundLayout->addWidget(EchoCancelationCheck);
    soundLayout->addWidget(AutoGainControlCheck);
    soundLayout->addWidget(NoiseReductionCheck);
    auto* outbound = named(new QGroupBox(QStringLiteral("Outbound Proxy")), "OutboundProxyFrame");
    auto* outboundGrid = new QGridLayout(outbound);
    OutboundProxyProxyText = textBox("OutboundProxyProxyText");
    OutboundProxyUserText = textBox("OutboundProxyUserText");
    OutboundProxyPasswordText = textBox("OutboundProxyPasswordText");
    // This changes just what is drawn: text() still returns what was typed, which the save relies
    // on.
    OutboundProxyPasswordText->setEchoMode(QLineEdit::Password);
    addRow(outboundGrid, "Proxy:", OutboundProxyProxyText);
    addRow(outboundGrid, "User:", OutboundProxyUserText);
    addRow(outboundGrid, "Password:", OutboundProxyPasswordText);
    auto* registrar = named(new QGroupBox(QStringLiteral("Registar")), "RegistarFrame");
    auto* registrarGrid = new QGridLayout(registrar);
    RegistrarProxyDomainText = textBox("RegistrarProxyDomainText");
    RegistrarUserText = textBox("RegistrarUserText");
    RegistrarPasswordText = textBox("RegistrarPasswordText");
    RegistrarPasswordText->setEchoMode(QLineEdit::Password);
    RegistrarAuthIdText = textBox("RegistrarAuthIdText");
    // Disabling blocks typing but keeps the text, so the loaded value goes back into the
    // configuration unchanged.
    RegistrarAuthIdText->setEnabled(false);
    RegistrarExpireTimeText = textBox("RegistrarExpireTimeText");
    addRow(registrarGrid, "Proxy/Domain:", RegistrarProxyDomainText);
    addRow(registrarGrid, "User:", RegistrarUserText);
    addRow(registrarGrid, "Password:", RegistrarPasswordText);
    addRow(registrarGrid, "AuthId:", RegistrarAuthIdText);
    addRow(registrarGrid, "Expire Time:", RegistrarExpireTimeText);
    for (QWidget* frame :
         {static_cast<QWidget*>(other), static_cast<QWidget*>(codec), static_cast<QWidget*>(identification),
          static_cast<QWidget*>(sound), static_cast<QWidget*>(outbound), static_cast<QWidget*>(registrar)})
        belowLayout->addWidget(frame);
    // An explicitly hidden child stays hidden when the window is shown, and the layout gives it no
    // room. The frames remain children of the form all the same, so their widgets live as long as
    // the window and can be loaded and saved like the visible ones.
    below->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(devices, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(below);
    setFixedSize(kWidth, kHeight);

    // Runs when all widgets exist but the text boxes and lists are still empty, so the form holds
    // captions and no settings yet. Loading before this would put the operator's values in front
    // of the translator too.
    if (translator)
        translator->process_form(*this);
    load_sip_settings();
}

// 5060 becomes " 5060", 0 becomes " 0" and -1 stays "-1". leadingNumber() skips the blank again,
// so a number survives a load followed by a save.
QString frmSIPSettings::numberText(qint64 value)
{
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

// Reads as much of the text as makes a number and ignores the rest: "5060abc" gives 5060 and "abc"
// gives 0. A zero from missing digits must still lie between low and high to be returned.
std::optional<qint64> frmSIPSettings::leadingNumber(const QString& text, qint64 low, qint64 high)
{
    // Takes an optional sign, then digits with an optional fraction, or a fraction alone such as
    // ".5". Exponents are not part of it: "1e3" gives 1.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+))"));
    const QRegularExpressionMatch match = number.match(text);
    // Whole numbers to the nearest, halves to the even neighbour.
    const double value = match.hasMatch() ? std::nearbyint(match.captured(1).toDouble()) : 0.0;
    // The range is checked on the double, before the cast, because converting a double that does
    // not fit the integer type is undefined. With 0 to 65535, both "70000" and "-1" give an empty
    // result.
    if (value < double(low) || value > double(high))
        return std::nullopt;
    return qint64(value);
}

// Copies from the live configuration, not from the file, so the window shows what the engine holds
// at this moment. The device and interface lists are asked from the engine anew for each window.
void frmSIPSettings::load_sip_settings()
{
    const SipConfig& c = m_engine.config();
    StunText->setText(c.stun_server);
    UserAgentText->setText(c.user_agent);
    CallerIdText->setText(c.caller_id);
    RegistrarProxyDomainText->setText(c.registrar_proxy);
    RegistrarUserText->setText(c.registrar_user);
    RegistrarPasswordText->setText(c.registrar_password);
    RegistrarAuthIdText->setText(c.registrar_auth_id);
    OutboundProxyProxyText->setText(c.outbound_proxy);
    OutboundProxyUserText->setText(c.outbound_user);
    OutboundProxyPasswordText->setText(c.outbound_password);
    SipPortText->setText(numberText(c.sip_port));
    RegistrarExpireTimeText->setText(numberText(c.registrar_expire_time));
    EchoCancelationCheck->setChecked(c.echo_cancellation);
    AutoGainControlCheck->setChecked(c.auto_gain_control);
    CodecsList->clear();
    for (const QString& name : c.codecs) {
        // Passing the list to the constructor appends the item and gives the list ownership. Every
        // configured codec starts out checked, so a list nobody touches is saved in full and in
        // the same order.
        auto* item = new QListWidgetItem(name, CodecsList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    fillList(SoundDeviceCombo, m_engine.speakerDevices(), c.speaker_device);
    fillList(RecordDeviceCombo, m_engine.microphoneDevices(), c.microphone_device);
    fillList(NetworkInterfaceCombo, m_engine.networkInterfaces(), c.ActiveNetworkInterface);
    fillList(VideoDeviceCombo, m_engine.videoDevices(), c.video_device);
}

// Writes straight into the engine's configuration object; there is no copy to fall back on. Each
// assignment is wrapped separately, so the order of the lines matters little, but a new setting
// needs a wrapper of its own to keep a failure from stopping those after it.
void frmSIPSettings::save_sip_settings()
{
    SipConfig& c = m_engine.config();
    eachOnItsOwn([&] { c.stun_server = StunText->text(); });
    // Any port a socket can have; a number beyond them keeps the port as it was.
    eachOnItsOwn([&] {
        if (const auto port = leadingNumber(SipPortText->text(), 0, 65535))
            c.sip_port = int(*port);
    });
    eachOnItsOwn([&] { c.speaker_device = SoundDeviceCombo->currentText(); });
    eachOnItsOwn([&] { c.microphone_device = RecordDeviceCombo->currentText(); });
    eachOnItsOwn([&] { c.ActiveNetworkInterface = NetworkInterfaceCombo->currentText(); });
    eachOnItsOwn([&] { c.video_device = VideoDeviceCombo->currentText(); });
    eachOnItsOwn([&] { c.echo_cancellation = EchoCancelationCheck->isChecked(); });
    eachOnItsOwn([&] { c.auto_gain_control = AutoGainControlCheck->isChecked(); });
    eachOnItsOwn([&] { c.user_agent = UserAgentText->text(); });
    eachOnItsOwn([&] { c.caller_id = CallerIdText->text(); });
    eachOnItsOwn([&] { c.registrar_proxy = RegistrarProxyDomainText->text(); });
    eachOnItsOwn([&] { c.registrar_user = RegistrarUserText->text(); });
    eachOnItsOwn([&] { c.registrar_password = RegistrarPasswordText->text(); });
    eachOnItsOwn([&] { c.registrar_auth_id = RegistrarAuthIdText->text(); });
    // Accepts the whole range of a 32-bit integer, negative values included. A number beyond it
    // keeps the old expire time, while a box without a number stores 0.
    eachOnItsOwn([&] {
        if (const auto expire = leadingNumber(RegistrarExpireTimeText->text(), INT32_MIN, INT32_MAX))
            c.registrar_expire_time = qint32(*expire);
    });
    eachOnItsOwn([&] { c.outbound_proxy = OutboundProxyProxyText->text(); });
    eachOnItsOwn([&] { c.outbound_user = OutboundProxyUserText->text(); });
    eachOnItsOwn([&] { c.outbound_password = OutboundProxyPasswordText->text(); });
    eachOnItsOwn([&] { c.setCodecList(get_selected_codecs()); });
}

// Joins the checked codecs from top to bottom, each followed by a bar: GSM and G.729A give
// "GSM|G.729A|". With nothing checked the result is empty.
QString frmSIPSettings::get_selected_codecs() const
{
    QString text;
    for (int i = 0; i < CodecsList->count(); ++i) {
        const QListWidgetItem* item = CodecsList->item(i);
        if (item->checkState() == Qt::Checked)
            text += item->text() + QLatin1Char('|');
    }
    return text;
}

// Needs a valid row in from, which both callers check. takeItem() hands ownership to this method
// until insertItem() gives it back, and the row in to counts after the removal: moving row 0 to 1
// in A, B, C leaves B, C and then B, A, C. Selecting the moved row lets repeated clicks carry the
// same codec on.
void frmSIPSettings::move_codec_item(int from, int to)
{
    QListWidgetItem* item = CodecsList->takeItem(from);
    CodecsList->insertItem(to, item);
    CodecsList->setCurrentRow(to);
}

void frmSIPSettings::MoveUpCommand_Click()
{
    // Without a selection currentRow() is -1, so the same test covers that case and the top row.
    const int row = CodecsList->currentRow();
    if (row > 0)
        move_codec_item(row, row - 1);
}

void frmSIPSettings::MoveDownCommand_Click()
{
    const int row = CodecsList->currentRow();
    if (row >= 0 && row < CodecsList->count() - 1)
        move_codec_item(row, row + 1);
}

// The window closes whatever happens in between. The flag is set first, so IsOkPressed() tells
// that OK was chosen, not that the engine started or the file was written.
void frmSIPSettings::OkCommand_Click()
{
    m_okPressed = true;
    save_sip_settings();
    // The steps depend on each other: if applying or starting throws, the file is not written,
    // though the configuration in memory already has the new values. A failed store is turned into
    // an exception so that all three failures reach the same log line.
    try {
        m_engine.applyConfig();
        m_engine.initialise();
        QString error;
        if (!m_engine.config().store(m_configPath, m_state.appSettings.crypto, &error))
            throw SipError(error.toStdString());
    } catch (const std::exception& e) {
        log(QStringLiteral("OkCommand_Click() error - ") + QString::fromUtf8(e.what()));
    }
    accept();
}

// Nothing has to be undone, because this window touches the configuration only in
// save_sip_settings().
void frmSIPSettings::CancelCommand_Click()
{
    reject();
}

void frmSIPSettings::log(const QString& text)
{
    // The log pointer may be null; the text is then dropped.
    if (m_state.log)
        m_state.log->Writelog(text);
}
