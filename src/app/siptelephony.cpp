/*
 * Joins the console's telephony widgets to the phone, stream and device lists reached through
 * LiveAudio. attach() finds the widgets by object name and connects their clicks, slider and lists
 * to those objects; change signals come back to drawPanel() and drawDeviceLists(), which copy the
 * current state into the widgets. The ConsoleTelephony calls are passed on to the phone and the
 * calls object, while the settings window is opened here through a function handed to LiveAudio.
 * Widgets that are not found are skipped, and nothing is drawn until attach() has named a console.
 */
#include "app/siptelephony.h"

#include "app/liveaudio.h"
#include "common/appstate.h"
#include "common/plaintooltip.h"
#include "common/shownpart.h"
#include "telephony/ui/sipsettingsdialog.h"

#include <QAudioDevice>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

SipTelephony::SipTelephony(AppState& state, LiveAudio& calls) : m_state(state), m_calls(calls)
{
    // The function captures this object, so it may be called only while this object exists.
    m_calls.setSettingsOpener([this](std::function<void()> onClosed) { openSettings(std::move(onClosed)); });
}

void SipTelephony::attach(QWidget& console, FormTranslator* translator, std::function<void()> callCleared)
{
    m_console = &console;
    m_translator = translator;
    const auto button = [&](const char* name) {
        return console.findChild<QPushButton*>(QLatin1String(name));
    };
    if (auto* play = button("cmdPlay"))
        connect(play, &QPushButton::clicked, this, [this] { m_calls.stream().cmdPlay_Click(); });
    if (auto* stop = button("cmdStop"))
        connect(stop, &QPushButton::clicked, this, [this] { m_calls.stream().cmdStop_Click(); });
    if (auto* terminate = button("cmdTerminateLiveCall"))
        connect(terminate, &QPushButton::clicked, this,
                [this] { m_calls.phone().cmdTerminateLiveCall_Click(); });
    // A QLabel has no pressed or released signal, so eventFilter() watches the image's mouse
    // events instead.
    if (auto* ptt = console.findChild<QLabel*>(QStringLiteral("imgPTT")))
        ptt->installEventFilter(this);
    // The console sets the slider from sip_volume while it loads: that stores nothing.
    if (auto* volume = console.findChild<QSlider*>(QStringLiteral("slVolume"))) {
        // The range is set before the connection is made, so a value that Qt adjusts to fit it is
        // not reported as a volume change.
        volume->setRange(0, LiveAudioStream::kVolumeSteps);
        connect(volume, &QSlider::valueChanged, this,
                [this](int value) { m_calls.stream().slVolume_Change(value, !m_state.console_loaded); });
    }
    attachDeviceLists(console);
    connect(&m_calls.stream(), &LiveAudioStream::panelChanged, this, &SipTelephony::drawPanel);
    connect(&m_calls.phone(), &SipPhone::callCleared, this, [callCleared = std::move(callCleared)] {
        if (callCleared)
            callCleared();
    });
    // panelChanged tells only of later changes, so the state the stream already has is drawn once
    // here.
    drawPanel();
}

// A disabled push-to-talk image receives no mouse events, as a disabled control does.
bool SipTelephony::eventFilter(QObject* watched, QEvent* event)
{
    const auto* image = qobject_cast<QWidget*>(watched);
    if (image && image->isEnabled()) {
        if (event->type() == QEvent::MouseButtonPress)
            m_calls.phone().imgPTT_MouseDown();
        else if (event->type() == QEvent::MouseButtonRelease)
            m_calls.phone().imgPTT_MouseUp();
    }
    // Press and release are only observed: the event goes on to the base class, and the label
    // still receives it.
    return QObject::eventFilter(watched, event);
}

void SipTelephony::drawPanel()
{
    // The pointer is null before attach() and again once the console window is destroyed, while
    // the stream can still report changes.
    if (!m_console)
        return;
    const MediaPanel& panel = m_calls.stream().panel();
    const auto show = [&](const char* name, bool visible) {
        if (auto* button = m_console->findChild<QPushButton*>(QLatin1String(name)))
            button->setVisible(visible);
    };
    show("cmdPlay", panel.playVisible);
    show("cmdStop", panel.stopVisible);
    show("cmdTerminateLiveCall", panel.terminateVisible);
    if (auto* ptt = m_console->findChild<QLabel*>(QStringLiteral("imgPTT"))) {
        // This is a dynamic property, not the label's pixmap: the line records which picture
        // belongs here and does not itself paint it.
        ptt->setProperty("picture", panel.pttImage);
        ptt->setEnabled(panel.pttEnabled);
    }
    const auto label = [&](const char* name, const QString& text, bool tooltip) {
        if (auto* box = m_console->findChild<QLabel*>(QLatin1String(name))) {
            // The tooltip is made from the text as shown, so the label and its tooltip cannot
            // differ in what shownText() changed.
            const QString shown = shownText(text);
            box->setText(shown);
            if (tooltip)
                box->setToolTip(plainTooltip(shown));
        }
    };
    label("lblAudioStream", panel.lblAudioStream, true);
    label("lblFormat", panel.lblFormat, true);
    label("lblbuffering", panel.lblbuffering, false);
}

namespace {

// Lists the default device first and the others in their given order. With devices A, B, C and B
// the default, the list grows as A, then B A, then B A C. If no device equals the default, the
// order is unchanged.
QStringList deviceNames(const QList<QAudioDevice>& devices, const QAudioDevice& defaultDevice)
{
    QStringList names;
    for (const QAudioDevice& device : devices) {
        if (device == defaultDevice)
            names.prepend(device.description());
        else
            names.append(device.description());
    }
    return names;
}

} // namespace

// The console fills its hidden device lists while it loads; a choice there goes to the wave
// player, and the desktop's device changes fill them anew.
void SipTelephony::attachDeviceLists(QWidget& console)
{
    AudioDeviceLists& devices = m_calls.devices();
    if (auto* mic = console.findChild<QComboBox*>(QStringLiteral("cboDevicesMic")))
        connect(mic, &QComboBox::currentTextChanged, &devices, &AudioDeviceLists::cboDevicesMic_Click);
    if (auto* speaker = console.findChild<QComboBox*>(QStringLiteral("cboDevicesSpeaker")))
        connect(speaker, &QComboBox::currentTextChanged, &devices,
                &AudioDeviceLists::cboDevicesSpeaker_Click);
    connect(&devices, &AudioDeviceLists::listsChanged, this, &SipTelephony::drawDeviceLists);
    // Made once, so that attaching another console does not report each desktop change twice. A
    // change of either kind sends both lists anew. The lambda refers to the AudioDeviceLists
    // object itself and not to the local name, so it stays usable after this method returns.
    if (!m_desktopDevices) {
        m_desktopDevices = new QMediaDevices(this);
        const auto changed = [&devices] {
            devices.devicesChanged(
                deviceNames(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput()),
                deviceNames(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput()));
        };
        connect(m_desktopDevices, &QMediaDevices::audioInputsChanged, this, changed);
        connect(m_desktopDevices, &QMediaDevices::audioOutputsChanged, this, changed);
    }
}

void SipTelephony::drawDeviceLists()
{
    if (!m_console)
        return;
    const auto draw = [&](const char* name, const AudioDeviceLists::List& list) {
        auto* box = m_console->findChild<QComboBox*>(QLatin1String(name));
        if (!box)
            return;
        // Clearing and refilling the box would emit currentTextChanged, which attachDeviceLists()
        // connects to the click handlers, and a redraw would pass for the operator's choice. The
        // signals stay blocked until this lambda returns.
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(list.entries);
        // A chosen device that is no longer among the entries gives index -1, which leaves the box
        // with nothing selected.
        box->setCurrentIndex(int(list.entries.indexOf(list.chosen)));
    };
    draw("cboDevicesMic", m_calls.devices().mic());
    draw("cboDevicesSpeaker", m_calls.devices().speaker());
}

// Returns while the window is still open. onClosed runs later from the dialog's finished signal,
// whether the dialog was accepted or cancelled, and may be empty.
void SipTelephony::openSettings(std::function<void()> onClosed)
{
    // A window of its own, centred on the screen: the console may still be hidden when it opens.
    auto* window = new frmSIPSettings(m_state, m_calls.engine(), m_calls.phone().configPath(), m_translator);
    connect(window, &QDialog::finished, this, [onClosed = std::move(onClosed)] {
        if (onClosed)
            onClosed();
    });
    // Remembered so that show_sip_settings() can find the open window; the QPointer turns null
    // when the window is deleted.
    m_settingsWindow = window;
    window->open();
}

void SipTelephony::sip_initialise()
{
    m_calls.phone().sip_initialise();
}

void SipTelephony::remote_terminate_call(const live_call& call)
{
    m_calls.phone().remote_terminate_call(call);
}

void SipTelephony::show_sip_settings()
{
    // Open already (the first start opens it by itself), maybe behind the console: to the front.
    if (m_settingsWindow) {
        m_settingsWindow->raise();
        // raise() only changes the stacking order; activating the window also asks for the
        // keyboard focus.
        m_settingsWindow->activateWindow();
        return;
    }
    m_calls.phone().show_sip_settings();
}

void SipTelephony::sip_set_callerId()
{
    m_calls.phone().sip_set_callerId();
}

void SipTelephony::clear_media_grid()
{
    m_calls.calls().clear_media_grid();
}
