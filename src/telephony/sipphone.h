#pragma once

#include "telephony/sipcalls.h"
#include "telephony/sipengine.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

struct AppState;
struct MediaPanel;

// The console's use of the SIP engine: its set-up at load, the caller id after each login, the
// SIP call that Play places and Stop hangs up, push-to-talk, the remote terminate request and
// the engine's events. With "/-nosip", or once the engine has refused to run, every entry point
// does nothing.
class SipPhone final : public QObject, public SipCalls, public SipEngineListener
{
    Q_OBJECT
public:
    // A SIP call ends with a cleared call; when none is reported this long after a hang-up, the
    // phone raises it itself so that the console's deferred Play can run.
    static constexpr qint64 kHangUpMs = 5000;
    static constexpr int kCheckMs = 50;
    // "GSM|G.729A|...": the codecs every start sets.
    static const QString kCodecList;

    struct Neighbours
    {
        // The local address the server socket reports.
        std::function<QString()> localIP;
        // Opens the SIP settings window without blocking; onClosed runs once it has closed.
        std::function<void(std::function<void()> onClosed)> openSettings;
        // Changes the media panel and redraws it.
        std::function<void(const std::function<void(MediaPanel&)>&)> changePanel;
    };

    SipPhone(AppState& state, SipEngine& engine, Neighbours neighbours, QObject* parent = nullptr);
    ~SipPhone() override;

    void sip_initialise();
    bool is_adptor_valid();
    void sip_set_callerId();
    // The toolbar's "Telephony": the settings window, not modal.
    void show_sip_settings();
    void cmdTerminateLiveCall_Click();
    // Sends "REMOTE_TERMINATE_CALL" to the device of call, without asking.
    void remote_terminate_call(const live_call& call);
    void imgPTT_MouseDown();
    void imgPTT_MouseUp();

    qint32 sip_connection_id() const { return m_sip_connection_id; }
    QString configPath() const;
    // "host[:port]", maybe after "stun:"; anything else is logged and taken as empty.
    static QString checkedStun(const QString& text, QString* refusal = nullptr);

    // SipCalls
    bool sip_connection_held() override;
    QString sip_start_call(const live_call& call) override;
    void sip_hang_up() override;
    void sip_set_playback_volume(int volume) override;

    // SipEngineListener
    void SipPhone_OnClearedCall(const QString& text, int status, int lineId) override;
    void SipPhone_OnClearedConnection(qint32 connectionId, int lineId) override;
    void SipPhone_OnEstablishedCall(const QString& text, int lineId) override;
    void SipPhone_OnEstablishedConnection(const QString& from, const QString& to, qint32 connectionId,
                                          int lineId) override;
    void SipPhone_OnInitialized(const QString& text) override;
    void SipPhone_OnLineSwiched(int lineId) override;
    void SipPhone_OnRegistered(const QString& text) override;
    void SipPhone_OnTextMessageSentStatus(const QString& address, const QString& reason,
                                          int success) override;

signals:
    // The cleared-call event has set sip_call_established back to 0.
    void callCleared();

private:
    template <typename Steps> void guarded(const QString& procedure, Steps&& steps);
    void openSettings(std::function<void()> afterClose);
    void finishExisting();
    void finishNew();
    void storeConfig();
    bool searchInterface(const QString& check);
    QString stateTail(int lineId) const;
    QString sipAddress(const live_call& call) const;
    void checkHangUp();
    void log(const QString& text);

    AppState& m_state;
    SipEngine& m_engine;
    Neighbours m_n;
    qint32 m_sip_connection_id = 0;
    // A call was started and its cleared call has not come yet.
    bool m_callActive = false;
    // The settings window is open: a caller id waits for it, or its OK would write the old one.
    bool m_settingsOpen = false;
    bool m_callerIdWaiting = false;
    qint64 m_hangUpDeadline = -1;
    QTimer m_hangUpCheck;
};
