#pragma once

#include "common/librarylog.h"
#include "telephony/sipengine.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace linphone {
class Account;
class AuthInfo;
class Call;
class Core;
class LoggingServiceListener;
} // namespace linphone

// The SIP engine on liblinphone. Its core is made the first time something needs it and lives
// until the engine goes; iterate() runs every 20 ms on the Qt event loop. Incoming calls are
// declined and incoming messages refused: the console only calls out.
class LinphoneSipEngine final : public QObject, public SipEngine
{
    Q_OBJECT
public:
    static constexpr int kIterateMs = 20;

    // dataDir gives the folder of the library's own files (call history and the like) when the
    // engine first needs it. While the engine lives, the library's log lines go to libraryLog
    // instead of the terminal. guardedProviders counts the SIP providers the request guard stands
    // in front of (guardedSipProviders unless a test gives one); a core it does not count is
    // refused.
    LinphoneSipEngine(std::function<QString()> dataDir, LibraryLog libraryLog,
                      std::function<int()> guardedProviders = {}, QObject* parent = nullptr);
    ~LinphoneSipEngine() override;

    void applyConfig() override;
    void initialise() override;
    qint32 startCall(const QString& address, const QString& tag) override;
    void hangUp(qint32 connectionId) override;
    void sendTextMessage(const QString& address, const QString& text, int flags) override;
    void releaseLine(int lineId) override;

    int PlaybackVolume() const override { return m_playbackVolume; }
    void setPlaybackVolume(int volume) override;
    int PlaybackMuted() const override { return m_playbackMuted; }
    void setPlaybackMuted(int muted) override;
    int RecordMuted() const override { return m_recordMuted; }
    void setRecordMuted(int muted) override;

    QStringList speakerDevices() const override;
    QStringList microphoneDevices() const override;
    QStringList networkInterfaces() const override;
    QStringList videoDevices() const override;

private:
    class CoreEvents;
    class MessageEvents;
    friend class CoreEvents;
    friend class MessageEvents;

    std::shared_ptr<linphone::Core> core() const;
    void callStateChanged(const std::shared_ptr<linphone::Call>& call, int state, const QString& message);
    void applyToCall(linphone::Call& call) const;
    void applyToCalls() const;
    void applyTransports(linphone::Core& lc);
    void applyAccount(linphone::Core& lc);
    void dropAccount(linphone::Core& lc);
    void registrationChanged(linphone::Account& account, int state, const QString& message);
    // The default route again once a message's own account is gone.
    void restoreDefaultAccount(linphone::Core& lc) const;

    std::function<QString()> m_dataDir;
    std::function<int()> m_guardedProviders;
    mutable std::shared_ptr<linphone::Core> m_core;
    mutable std::shared_ptr<CoreEvents> m_coreEvents;
    std::shared_ptr<MessageEvents> m_messageEvents;
    std::shared_ptr<linphone::LoggingServiceListener> m_libraryLog;
    mutable QTimer m_iterate;
    struct CallEntry
    {
        qint32 id;
        bool established = false;
        bool cleared = false;
    };
    // By the library's own call object, which every wrapper of the call shares.
    std::map<const void*, CallEntry> m_calls;
    qint32 m_nextId = 1;
    int m_playbackVolume = 0;
    int m_playbackMuted = 0;
    // Muted until push-to-talk, even for a call placed before the set-up has run.
    int m_recordMuted = 1;

    // The registration and outbound route: replaced only when the settings that make them change.
    struct AccountSettings
    {
        QString registrar_proxy, registrar_user, registrar_password, registrar_auth_id;
        qint32 registrar_expire_time = 0;
        QString outbound_proxy, outbound_user, outbound_password, caller_id;
        bool operator==(const AccountSettings&) const = default;
    };
    std::optional<AccountSettings> m_accountSettings;
    std::shared_ptr<linphone::Account> m_account;
    std::vector<std::shared_ptr<linphone::AuthInfo>> m_authInfos;
    // The address the SIP socket is bound to; empty for every address.
    std::optional<QString> m_bindAddress;
};
