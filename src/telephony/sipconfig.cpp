#include "settings/crypto.h"
#include "settings/inifile.h"
#include "telephony/sipengine.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

const QString kSection = QStringLiteral("phone");

QString flag(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

bool readFlag(const QString& text)
{
    return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1") ||
           text == QLatin1String("-1");
}

// The two passwords never reach the file as typed.
QString scrambled(const crypto_constants& constants, QString text)
{
    if (text.isEmpty())
        return text;
    cls_crypto crypto(constants);
    return crypto.hex_encode(crypto.encrypt(text));
}

QString unscrambled(const crypto_constants& constants, const QString& text)
{
    if (text.isEmpty())
        return text;
    const cls_crypto crypto(constants);
    return crypto.decrypt(crypto.hex_decode(text));
}

// Every setting with its key, read and written through one table so the two cannot drift apart.
template <typename Visit> void eachSetting(SipConfig& c, const crypto_constants& k, Visit&& visit)
{
    const auto text = [&](const char* key, QString& field) {
        visit(
            key, [&] { return field; }, [&](const QString& v) { field = v; });
    };
    const auto secret = [&](const char* key, QString& field) {
        visit(
            key, [&] { return scrambled(k, field); }, [&](const QString& v) { field = unscrambled(k, v); });
    };
    const auto number = [&](const char* key, auto& field) {
        visit(
            key, [&] { return QString::number(field); },
            [&](const QString& v) {
                field = static_cast<std::remove_reference_t<decltype(field)>>(v.toInt());
            });
    };
    const auto boolean = [&](const char* key, bool& field) {
        visit(
            key, [&] { return flag(field); }, [&](const QString& v) { field = readFlag(v); });
    };
    text("stun_server", c.stun_server);
    number("sip_port", c.sip_port);
    text("speaker_device", c.speaker_device);
    text("microphone_device", c.microphone_device);
    boolean("echo_cancellation", c.echo_cancellation);
    boolean("auto_gain_control", c.auto_gain_control);
    text("user_agent", c.user_agent);
    text("caller_id", c.caller_id);
    text("registrar_proxy", c.registrar_proxy);
    text("registrar_user", c.registrar_user);
    secret("registrar_password", c.registrar_password);
    text("registrar_auth_id", c.registrar_auth_id);
    number("registrar_expire_time", c.registrar_expire_time);
    text("outbound_proxy", c.outbound_proxy);
    text("outbound_user", c.outbound_user);
    secret("outbound_password", c.outbound_password);
    visit(
        "codecs", [&] { return c.codecText(); }, [&](const QString& v) { c.setCodecList(v); });
    text("active_network_interface", c.ActiveNetworkInterface);
    text("video_device", c.video_device);
    number("audio_quality", c.audio_quality);
    number("sample_rate", c.sample_rate);
    number("channel_count", c.channel_count);
    boolean("video_disabled", c.video_disabled);
}

} // namespace

bool isSipHost(const QString& host)
{
    static const QRegularExpression name(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return !QHostAddress(host).isNull() || name.match(host).hasMatch();
}

QString SipConfig::codecText() const
{
    QString text;
    for (const QString& codec : codecs)
        text += codec + QLatin1Char('|');
    return text;
}

void SipConfig::setCodecList(const QString& text)
{
    codecs = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

void SipConfig::load(const QString& path, const crypto_constants& crypto)
{
    IniFile ini;
    ini.load(path);
    *this = SipConfig();
    eachSetting(*this, crypto,
                [&](const char* key, auto, auto write) { write(ini.value(kSection, QLatin1String(key))); });
}

bool SipConfig::store(const QString& path, const crypto_constants& crypto, QString* error) const
{
    IniFile ini;
    ini.load(path);
    SipConfig copy = *this;
    QStringList refused;
    eachSetting(copy, crypto, [&](const char* key, auto read, auto) {
        // A value holding a line break would add lines of its own: it is refused and keeps what the
        // file had, and the caller hears of it like of a file that cannot be written.
        if (!ini.setValue(kSection, QLatin1String(key), read()))
            refused << QLatin1String(key);
    });
    if (!ini.save(path, error))
        return false;
    if (!refused.isEmpty() && error)
        *error = QStringLiteral("a line break or NUL in %1; the file keeps what it had there")
                     .arg(refused.join(QLatin1String(", ")));
    return refused.isEmpty();
}
