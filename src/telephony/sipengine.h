#pragma once

#include "common/records.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

// A failed engine operation; what() is the description the log lines and boxes show.
class SipError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The engine will not run at all on this machine; SIP is off.
class SipRefused : public SipError
{
public:
    using SipError::SipError;
};

// An IP literal or a host name (dot-separated labels of letters, digits and inner hyphens).
bool isSipHost(const QString& host);

// The SIP engine's configuration object. The engine keeps it in "phoneConfig.ini" of the data
// folder, section [phone], a key per setting; the two passwords are kept scrambled.
struct SipConfig
{
    QString stun_server;
    // 0 lets the engine choose.
    int sip_port = 0;
    QString speaker_device;
    QString microphone_device;
    bool echo_cancellation = false;
    bool auto_gain_control = false;
    QString user_agent;
    QString caller_id;
    QString registrar_proxy;
    QString registrar_user;
    QString registrar_password;
    QString registrar_auth_id;
    qint32 registrar_expire_time = 0;
    QString outbound_proxy;
    QString outbound_user;
    QString outbound_password;
    // The chosen codecs in order of preference.
    QStringList codecs;
    QString ActiveNetworkInterface;
    QString video_device;
    // The three numbers and the switch every new configuration starts with (11, 8000, 1, True).
    int audio_quality = 0;
    int sample_rate = 0;
    int channel_count = 0;
    bool video_disabled = false;

    bool operator==(const SipConfig&) const = default;

    // "GSM|G.729A|": each chosen codec followed by "|".
    QString codecText() const;
    // Takes the chosen codecs from such a text.
    void setCodecList(const QString& text);

    // A missing or unreadable file loads as an empty configuration.
    void load(const QString& path, const crypto_constants& crypto);
    // Mode 0600; false, with error set, when the file could not be written or a value could not be
    // (a line break in it); the other values are stored then.
    bool store(const QString& path, const crypto_constants& crypto, QString* error = nullptr) const;
};

// What the engine reports, as the console's handlers receive it.
class SipEngineListener
{
public:
    virtual ~SipEngineListener() = default;
    virtual void SipPhone_OnClearedCall(const QString& text, int status, int lineId) = 0;
    virtual void SipPhone_OnClearedConnection(qint32 connectionId, int lineId) = 0;
    virtual void SipPhone_OnEstablishedCall(const QString& text, int lineId) = 0;
    virtual void SipPhone_OnEstablishedConnection(const QString& from, const QString& to, qint32 connectionId,
                                                  int lineId) = 0;
    virtual void SipPhone_OnInitialized(const QString& text) = 0;
    virtual void SipPhone_OnLineSwiched(int lineId) = 0;
    virtual void SipPhone_OnRegistered(const QString& text) = 0;
    virtual void SipPhone_OnTextMessageSentStatus(const QString& address, const QString& reason,
                                                  int success) = 0;
};

// The SIP engine behind the console: the library's adapter in the program, a fake in tests.
// Operations that fail throw SipError; SipRefused when the engine cannot run at all.
class SipEngine
{
public:
    virtual ~SipEngine() = default;

    void setListener(SipEngineListener* listener) { m_listener = listener; }
    SipConfig& config() { return m_config; }

    // Makes the running engine follow config().
    virtual void applyConfig() = 0;
    // Starts the engine; it may run again, and never ends a call doing so.
    virtual void initialise() = 0;
    // Calls "<host>:<port>"; the result is the connection id. tag is the caller's own text for
    // the call (the console passes the case id).
    virtual qint32 startCall(const QString& address, const QString& tag) = 0;
    virtual void hangUp(qint32 connectionId) = 0;
    virtual void sendTextMessage(const QString& address, const QString& text, int flags) = 0;
    // Frees the line of a cleared call.
    virtual void releaseLine(int lineId) = 0;

    virtual int PlaybackVolume() const = 0;
    virtual void setPlaybackVolume(int volume) = 0;
    virtual int PlaybackMuted() const = 0;
    virtual void setPlaybackMuted(int muted) = 0;
    virtual int RecordMuted() const = 0;
    virtual void setRecordMuted(int muted) = 0;

    // The lists the settings offer, each headed by "Default" where the engine has one.
    virtual QStringList speakerDevices() const = 0;
    virtual QStringList microphoneDevices() const = 0;
    virtual QStringList networkInterfaces() const = 0;
    virtual QStringList videoDevices() const = 0;

protected:
    SipEngineListener* listener() const { return m_listener; }

private:
    SipConfig m_config;
    SipEngineListener* m_listener = nullptr;
};
