#pragma once

#include "console/consoleservices.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

struct AppState;
struct MediaPanel;
class FormTranslator;
class LiveAudio;
class QMediaDevices;

// The console's telephony: the SIP phone behind the console's calls, the SIP settings window it
// opens, and the media panel's controls, which it connects to the live audio stream and the
// phone and redraws after every change.
class SipTelephony final : public QObject, public ConsoleTelephony
{
    Q_OBJECT
public:
    SipTelephony(AppState& state, LiveAudio& calls);

    // The console window whose media panel this drives; callCleared runs after each cleared
    // SIP call (the case selection's deferred Play waits for it).
    void attach(QWidget& console, FormTranslator* translator, std::function<void()> callCleared);

    void sip_initialise() override;
    void remote_terminate_call(const live_call& call) override;
    void show_sip_settings() override;
    void sip_set_callerId() override;
    void clear_media_grid() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openSettings(std::function<void()> onClosed);
    void drawPanel();
    void attachDeviceLists(QWidget& console);
    void drawDeviceLists();

    AppState& m_state;
    LiveAudio& m_calls;
    // Gone with the console window when the program unloads it.
    QPointer<QWidget> m_console;
    FormTranslator* m_translator = nullptr;
    // The SIP settings window while it is open; it deletes itself when it closes.
    QPointer<QWidget> m_settingsWindow;
    // Tells of the desktop's audio devices coming and going.
    QMediaDevices* m_desktopDevices = nullptr;
};
