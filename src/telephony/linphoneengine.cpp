/*
 * Places outgoing SIP calls and sends text messages through liblinphone for a console that takes
 * none in. core() builds the library's core on first need. applyConfig pushes the configuration
 * into it, and a QTimer keeps it iterating, which is when the library raises its events.
 * CoreEvents and MessageEvents carry those events back into the engine, which turns them into
 * SipEngineListener callbacks. m_calls ties the library's call objects to the connection ids
 * handed out by startCall, so events of a call without an entry are not reported. Mute and volume
 * values live in the engine and are copied to a call whenever either changes.
 */
#include "telephony/linphoneengine.h"

#include "common/eventlog.h"
#include "connection/endpoint.h"
#include "telephony/requestguard.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>
#include <linphone++/linphone.hh>
#include <linphone/core.h>

namespace {

// Our codec names and the payload each stands for (mime type, clock rate); names without one
// (the video codecs among them) are simply not offered.
struct CodecPayload
{
    // Compared exactly, case and spaces included, with the names in the configured codec list.
    const char* name;
    // Compared without regard to case with the mime type the library reports.
    const char* mime;
    // Needed beside the mime type, since speex appears here at both 8000 and 32000.
    int rate;
};
// Several names may lead to one payload: both iLBC entries mean iLBC at 8000. When both are
// configured, applyConfig gives the payload to the first and finds nothing left for the second.
const CodecPayload kCodecPayloads[] = {
    {"GSM", "GSM", 8000},
    {"G.729A", "G729", 8000},
    {"G.726_16", "G726-16", 8000},
    {"G.726_24", "G726-24", 8000},
    {"G.726_32", "G726-32", 8000},
    {"G.726_40", "G726-40", 8000},
    {"G.711 a-law", "PCMA", 8000},
    {"G.711 mu-law", "PCMU", 8000},
    {"RFC4733 DTMF tones", "telephone-event", 8000},
    {"Speex NB   8,000bps", "speex", 8000},
    {"Speex UWB 22,400bps", "speex", 32000},
    {"Speex UWB 44,000bps", "speex", 32000},
    {"AMRWB_ALIGNED", "AMR-WB", 16000},
    {"AMR_ALIGNED", "AMR", 8000},
    {"iLBC 20ms RFC3951", "iLBC", 8000},
    {"iLBC 30ms RFC3951", "iLBC", 8000},
};

// Gives UTF-8, which qtext reads back, so non-ASCII names survive the way to the library and back.
std::string text(const QString& value)
{
    return value.toStdString();
}

QString qtext(const std::string& value)
{
    return QString::fromStdString(value);
}

// "<host>:<port>" with a host that is an IP literal or a host name, and a port from 1 to 65535.
struct SipTarget
{
    QString host;
    // 0 stands for no port given: serverTarget returns it for a bare host, and the account
    // identity is built with it.
    quint16 port = 0;
};
SipTarget sipTarget(const QString& address)
{
    // Splitting at the last colon turns "pbx:5070" into the host "pbx" and the port text "5070".
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    const QString host = address.left(colon);
    // Without a colon, mid(0) would hand the whole text to parsePort and a bare number could pass
    // as a port, so that case is settled first.
    const std::optional<quint16> port = colon < 0 ? std::nullopt : parsePort(address.mid(colon + 1));
    if (!port || !isSipHost(host))
        throw SipError(QStringLiteral("\"%1\" is not <host>:<port>").arg(address).toStdString());
    return {host, *port};
}

// base with the target's host and port; what names the target in the error.
std::shared_ptr<linphone::Address> targetAddress(const char* base, const SipTarget& target,
                                                 const QString& what)
{
    // base supplies the scheme and the user part; its host is overwritten. "sip:device@..." with
    // the target pbx and 5070 becomes "sip:device@pbx:5070".
    auto uri = linphone::Factory::get()->createAddress(base);
    // The setters return non-zero when they refuse a value, so a host the library cannot take ends
    // in a SipError here and not in a request to the base's own host.
    if (!uri || uri->setDomain(text(target.host)) != 0 || uri->setPort(target.port) != 0)
        throw SipError(QStringLiteral("%1 is not a SIP address").arg(what).toStdString());
    return uri;
}

QString quoted(const QString& address)
{
    return QLatin1Char('"') + address + QLatin1Char('"');
}

// "[sip:]<host>[:<port>]" of a registrar or proxy setting; port 0 when none is given.
std::optional<SipTarget> serverTarget(const QString& setting)
{
    QString rest = setting.trimmed();
    // Drops the four characters of the scheme in either case: "SIP:pbx:5070" goes on as
    // "pbx:5070".
    if (rest.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive))
        rest = rest.mid(4);
    // A host on its own is tried before splitting off a port, and port 0 records that none was
    // given.
    if (isSipHost(rest))
        return SipTarget{rest, 0};
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    const std::optional<quint16> port = colon < 0 ? std::nullopt : parsePort(rest.mid(colon + 1));
    if (!port || !isSipHost(rest.left(colon)))
        return std::nullopt;
    // The colon is known to exist here, because without one port would be empty and the check
    // above would have returned.
    return SipTarget{rest.left(colon), *port};
}

// The IPv4 address of an interface named "<name> - <ipv4>" while this machine has it; empty (every
// address) for "Auto", an empty name or an address gone since it was chosen.
QString interfaceAddress(const QString& name)
{
    // The last separator counts, as an interface's own name may contain " - ". In "eth0 - <ipv4>"
    // dash is 4 and the address starts at 7, three characters on.
    const qsizetype dash = name.lastIndexOf(QLatin1String(" - "));
    if (dash < 0)
        return QString();
    const QHostAddress address(name.mid(dash + 3));
    // Text that is no address gives a null QHostAddress, whose protocol is not IPv4, so it fails
    // the same test as an IPv6 address. An address that has left the machine is dropped too, since
    // a socket could not be bound to it.
    if (address.protocol() != QAbstractSocket::IPv4Protocol ||
        !QNetworkInterface::allAddresses().contains(address))
        return QString();
    return address.toString();
}

// Returns string literals, so the QLatin1String that wraps the result in the log listener never
// outlives its characters. A level outside the list gives empty text.
const char* levelName(linphone::LogLevel level)
{
    switch (level) {
    case linphone::LogLevel::Debug:
        return "debug";
    case linphone::LogLevel::Trace:
        return "trace";
    case linphone::LogLevel::Message:
        return "message";
    case linphone::LogLevel::Warning:
        return "warning";
    case linphone::LogLevel::Error:
        return "error";
    case linphone::LogLevel::Fatal:
        return "fatal";
    }
    return "";
}

// Once an application listens to the library's log, the library stops printing it on the terminal.
class LibraryLogListener final : public linphone::LoggingServiceListener
{
public:
    explicit LibraryLogListener(LibraryLog log) : m_log(std::move(log)) {}
    // A line comes out as "<domain> <level>: <message>". core() sets the library's level to Error
    // before making the core, which keeps the lower levels away from here.
    void onLogMessageWritten(const std::shared_ptr<linphone::LoggingService>&, const std::string& domain,
                             linphone::LogLevel level, const std::string& message) override
    {
        // A line may quote what a peer sent.
        m_log(QStringLiteral("%1 %2: %3")
                  .arg(qtext(domain), QLatin1String(levelName(level)), cutForLog(qtext(message))));
    }

private:
    LibraryLog m_log;
};

} // namespace

// Passes core events on to the engine. States travel as int because the engine's header only
// forward-declares the library's classes and does not know their enums; the engine casts them
// back.
class LinphoneSipEngine::CoreEvents final : public linphone::CoreListener
{
public:
    explicit CoreEvents(LinphoneSipEngine& engine) : m_engine(engine) {}
    void onCallStateChanged(const std::shared_ptr<linphone::Core>&,
                            const std::shared_ptr<linphone::Call>& call, linphone::Call::State state,
                            const std::string& message) override
    {
        m_engine.callStateChanged(call, int(state), qtext(message));
    }
    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core>&,
                                           const std::shared_ptr<linphone::Account>& account,
                                           linphone::RegistrationState state,
                                           const std::string& message) override
    {
        m_engine.registrationChanged(*account, int(state), qtext(message));
    }

private:
    // A plain reference: the engine has to outlive the core's events, which is why its destructor
    // stops the core.
    LinphoneSipEngine& m_engine;
};

// One listener for every message sent: it reports each final state once.
class LinphoneSipEngine::MessageEvents final : public linphone::ChatMessageListener
{
public:
    explicit MessageEvents(LinphoneSipEngine& engine) : m_engine(engine) {}
    void onMsgStateChanged(const std::shared_ptr<linphone::ChatMessage>& message,
                           linphone::ChatMessage::State state) override
    {
        const bool delivered = state == linphone::ChatMessage::State::Delivered;
        // States on the way to a result are passed over, so the message's own account stays in
        // place until Delivered or NotDelivered arrives.
        if (!delivered && state != linphone::ChatMessage::State::NotDelivered)
            return;
        // The library's C object is the key, the same one watch() stored, whichever C++ wrapper
        // the event brings.
        const auto found = m_addresses.find(message->cPtr());
        // The entry goes with the first final state, so a later one for the same message ends here
        // and is not reported twice.
        if (found == m_addresses.end())
            return;
        // A copy, because the entry is erased before the listener is told.
        const QString address = found->second.address;
        // sendTextMessage made this account the default to route the message. It is removed first,
        // and then the console's own account, if it has one, becomes the default again.
        if (const auto account = found->second.account) {
            const auto lc = message->getCore();
            lc->removeAccount(account);
            m_engine.restoreDefaultAccount(*lc);
        }
        // Erased before the listener runs, so a listener that sends the next message at once finds
        // this one already settled.
        m_addresses.erase(found);
        const auto error = message->getErrorInfo();
        QString reason = error ? qtext(error->getPhrase()) : QString();
        // A delivered message without a phrase is reported as "OK"; a failed one without a phrase
        // keeps an empty reason.
        if (reason.isEmpty() && delivered)
            reason = QStringLiteral("OK");
        if (SipEngineListener* listener = m_engine.listener())
            listener->SipPhone_OnTextMessageSentStatus(address, reason, delivered ? 1 : 0);
    }
    // Only text goes out: there is never a file to send.
    std::shared_ptr<linphone::Buffer> onFileTransferSend(const std::shared_ptr<linphone::ChatMessage>&,
                                                         const std::shared_ptr<linphone::Content>&, size_t,
                                                         size_t) override
    {
        return nullptr;
    }
    // Has to run before send(), or a final state raised during sending would find no entry and be
    // lost.
    void watch(const std::shared_ptr<linphone::ChatMessage>& message, const QString& address,
               const std::shared_ptr<linphone::Account>& account)
    {
        m_addresses[message->cPtr()] = {address, account};
        // Holding the message keeps its C object alive, so its address cannot be given to a later
        // message and mistaken for this one. The list grows by one for each message sent.
        m_messages.push_back(message);
    }

private:
    struct Sent
    {
        // As the caller wrote it, not as a SIP URI, so the status names the same address the
        // message was sent to.
        QString address;
        // The message's own route, dropped with its final state.
        std::shared_ptr<linphone::Account> account;
    };
    LinphoneSipEngine& m_engine;
    std::map<const void*, Sent> m_addresses;
    // Kept until the engine goes, so a pointer above never names a newer message.
    std::vector<std::shared_ptr<linphone::ChatMessage>> m_messages;
};

// Sets up the log listener and the timer but makes no core; the timer stays idle until core() has
// started one. An empty guardedProviders falls back to guardedSipProviders.
LinphoneSipEngine::LinphoneSipEngine(std::function<QString()> dataDir, LibraryLog libraryLog,
                                     std::function<int()> guardedProviders, QObject* parent)
    : QObject(parent), m_dataDir(std::move(dataDir)),
      m_guardedProviders(guardedProviders ? std::move(guardedProviders) : guardedSipProviders),
      m_messageEvents(std::make_shared<MessageEvents>(*this)),
      m_libraryLog(std::make_shared<LibraryLogListener>(std::move(libraryLog)))
{
    // Added before a core exists, so that whatever the library logs while making one goes to
    // libraryLog as well.
    linphone::LoggingService::get()->addListener(m_libraryLog);
    m_iterate.setInterval(kIterateMs);
    // With this as the context object, Qt drops the connection when the engine is destroyed.
    connect(&m_iterate, &QTimer::timeout, this, [this] {
        if (m_core)
            m_core->iterate();
    });
}

// The order matters. The timer stops first, so nothing iterates a core that is stopping. The core
// stops while the log listener is still attached and the members that its last events use still
// exist. The listener goes last and has to go, because the logging service belongs to the whole
// process and outlives the engine.
LinphoneSipEngine::~LinphoneSipEngine()
{
    m_iterate.stop();
    if (m_core)
        m_core->stop();
    linphone::LoggingService::get()->removeListener(m_libraryLog);
}

// Returns a started core or throws. It is const because the device lists need a core too, hence
// the mutable members. m_core is set only after a successful start, so after a failure the next
// call begins afresh.
std::shared_ptr<linphone::Core> LinphoneSipEngine::core() const
{
    if (m_core)
        return m_core;
    const auto factory = linphone::Factory::get();
    // Level and data folder are set before createCore, so that they already hold while the core is
    // being made.
    linphone::LoggingService::get()->setLogLevel(linphone::LogLevel::Error);
    factory->setDataDir(text(m_dataDir()));
    // No configuration file of the library's own: phoneConfig.ini is ours.
    const int guardedBefore = m_guardedProviders();
    // The two empty paths mean that no configuration file is read or written by the library.
    auto created = factory->createCore("", "", nullptr);
    if (!created)
        throw SipError("the SIP library could not create its core");
    // Making the core must raise the count. With 1 before, a count still at 1 is refused and 2
    // passes. The throw leaves m_core unset and lets go of the created core, which has not been
    // started yet.
    if (m_guardedProviders() <= guardedBefore)
        throw SipRefused("the SIP library's incoming requests cannot be screened: SIP is off");
    // The events change the engine's calls, so the listener needs a non-const engine although
    // core() itself is const.
    m_coreEvents = std::make_shared<CoreEvents>(const_cast<LinphoneSipEngine&>(*this));
    // Attached before start(), so that events raised from the start on are not missed.
    created->addListener(m_coreEvents);
    created->enableVideoCapture(false);
    created->enableVideoDisplay(false);
    // The library then holds one call at a time.
    created->setMaxCalls(1);
    // Messages from devices are refused; ours still go out.
    created->disableChat(linphone::Reason::NotAcceptable);
    if (created->start() != 0)
        throw SipError("the SIP library could not start");
    m_core = created;
    // Nothing moves in the library without iterate(): calls, registrations and messages make
    // progress only while this timer runs.
    m_iterate.start();
    return m_core;
}

// Pushes the whole configuration into the core and may run again while calls are up. The account
// comes last, so a SipError thrown for it leaves transports, STUN, codecs and devices already
// applied.
void LinphoneSipEngine::applyConfig()
{
    const auto lc = core();
    const SipConfig& c = config();
    const auto factory = linphone::Factory::get();

    applyTransports(*lc);

    auto policy = lc->createNatPolicy();
    QString stun = c.stun_server;
    // "stun:host" becomes "host". A bare "stun:" leaves nothing, which switches STUN off below
    // just as an empty setting does.
    if (stun.startsWith(QLatin1String("stun:"), Qt::CaseInsensitive))
        stun = stun.mid(5);
    policy->setStunServer(text(stun));
    policy->enableStun(!stun.isEmpty());
    lc->setNatPolicy(policy);

    lc->setUserAgent(text(c.user_agent), "");
    lc->enableEchoCancellation(c.echo_cancellation);
    linphone_core_enable_agc(lc->cPtr(), c.auto_gain_control);
    if (!c.caller_id.isEmpty()) {
        auto contact = factory->createAddress("sip:console@127.0.0.1");
        // The fixed address only gives a URI to start from, and its user part is replaced by the
        // caller id. A caller id the library refuses as a user name leaves the contact as it was.
        if (contact && contact->setUsername(text(c.caller_id)) == 0)
            lc->setPrimaryContact(contact->asStringUriOnly());
    }

    // The chosen codecs in their order, every other payload switched off after them.
    auto payloads = lc->getAudioPayloadTypes();
    // Holds the order of preference for the library. With PCMA and GSM chosen and the library
    // listing PCMU, GSM, PCMA, it ends as PCMA, GSM, PCMU, the last one disabled.
    std::list<std::shared_ptr<linphone::PayloadType>> ordered;
    for (const QString& name : c.codecs) {
        const auto codec = std::find_if(std::begin(kCodecPayloads), std::end(kCodecPayloads),
                                        [&](const CodecPayload& p) { return name == QLatin1String(p.name); });
        if (codec == std::end(kCodecPayloads))
            continue;
        // Mime type and rate must both agree, otherwise a speex entry for 32000 could switch on
        // the 8000 payload.
        const auto payload = std::find_if(payloads.begin(), payloads.end(), [&](const auto& p) {
            return QString::fromStdString(p->getMimeType())
                           .compare(QLatin1String(codec->mime), Qt::CaseInsensitive) == 0 &&
                   p->getClockRate() == codec->rate;
        });
        // Reached when the library lacks the codec, or when an earlier name has already taken the
        // payload.
        if (payload == payloads.end())
            continue;
        (*payload)->enable(true);
        ordered.push_back(*payload);
        // Taking it out of the list keeps a second name from choosing it again, and leaves just
        // the unchosen ones for the loop that disables the rest.
        payloads.erase(payload);
    }
    for (const auto& rest : payloads) {
        // Switched off explicitly, since a payload may still be on from the library's defaults or
        // an earlier configuration.
        rest->enable(false);
        ordered.push_back(rest);
    }
    lc->setAudioPayloadTypes(ordered);

    // A configured name that matches no device changes nothing, so the current default stays. The
    // two tests are separate because one headset may be both speaker and microphone; the
    // capability keeps a playback device from becoming the input.
    for (const auto& device : lc->getAudioDevices()) {
        const QString name = qtext(device->getDeviceName());
        if (name == c.speaker_device &&
            device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay))
            lc->setDefaultOutputAudioDevice(device);
        if (name == c.microphone_device &&
            device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord))
            lc->setDefaultInputAudioDevice(device);
    }

    applyAccount(*lc);
}

// The SIP socket listens on the chosen interface's address only.
void LinphoneSipEngine::applyTransports(linphone::Core& lc)
{
    const SipConfig& c = config();
    const auto factory = linphone::Factory::get();
    // Empty means every address, which is also the result when the chosen one has gone.
    const QString bind = interfaceAddress(c.ActiveNetworkInterface);
    // m_bindAddress starts without a value, which differs even from an empty string, so the first
    // run goes through this block whatever address is chosen.
    if (m_bindAddress != bind) {
        const auto settings = lc.getConfig();
        // Removing the entry, not writing an empty one, is what stands for every address.
        if (bind.isEmpty())
            settings->cleanEntry("sip", "bind_address");
        else
            settings->setString("sip", "bind_address", text(bind));
        // The library opens its sockets again only for other ports: close them first.
        auto closed = factory->createTransports();
        closed->setUdpPort(LC_SIP_TRANSPORT_DONTBIND);
        closed->setTcpPort(0);
        closed->setTlsPort(0);
        closed->setDtlsPort(0);
        // The first of two calls: this one closes the sockets, and the one at the end opens them
        // on the new address. With just the second, an unchanged port such as 5060 would leave the
        // old binding in place.
        lc.setTransports(closed);
        m_bindAddress = bind;
    }
    auto transports = factory->createTransports();
    // 0 would switch UDP off: no port chosen means any free one.
    transports->setUdpPort(c.sip_port == 0 ? -1 : c.sip_port);
    // 0 switches a transport off, so SIP runs over UDP alone.
    transports->setTcpPort(0);
    transports->setTlsPort(0);
    transports->setDtlsPort(0);
    lc.setTransports(transports);
}

// With a registrar the console registers under the registrar user (else its caller id); an outbound
// proxy, with or without a registrar, carries every call. Neither set: calls go straight to devices.
void LinphoneSipEngine::applyAccount(linphone::Core& lc)
{
    const SipConfig& c = config();
    // Holds each setting the rest of this method reads. One that is used below but not compared
    // here would take effect only when another setting changed.
    const AccountSettings wanted{c.registrar_proxy,   c.registrar_user,        c.registrar_password,
                                 c.registrar_auth_id, c.registrar_expire_time, c.outbound_proxy,
                                 c.outbound_user,     c.outbound_password,     c.caller_id};
    // Unchanged settings keep the account and its registration, so applyConfig can run again
    // without registering anew.
    if (m_accountSettings == wanted)
        return;
    // Stored before the checks, so settings found wrong below are reported once and not on each
    // later run with the same values.
    m_accountSettings = wanted;
    // Runs before the early return too: clearing both settings takes the old account and its
    // passwords out of the library.
    dropAccount(lc);
    const bool registers = !c.registrar_proxy.trimmed().isEmpty();
    const bool routed = !c.outbound_proxy.trimmed().isEmpty();
    if (!registers && !routed)
        return;
    const std::optional<SipTarget> registrar = serverTarget(c.registrar_proxy);
    const std::optional<SipTarget> outbound = serverTarget(c.outbound_proxy);
    SipEngineListener* events = listener();
    // A password typed into the wrong box must not reach the log: the settings go by their names.
    const QString registrarName = QStringLiteral("the registrar");
    const QString outboundName = QStringLiteral("the outbound proxy");
    if ((registers && !registrar) || (routed && !outbound)) {
        // The message is put together to read as a sentence. One wrong setting gives "the
        // registrar is not host[:port]", two give "the registrar and the outbound proxy are not
        // host[:port]".
        QStringList wrong;
        if (registers && !registrar)
            wrong << registrarName;
        if (routed && !outbound)
            wrong << outboundName;
        if (events)
            events->SipPhone_OnRegistered(
                QStringLiteral("%1 not host[:port]; neither the registrar nor the outbound proxy is used")
                    .arg(wrong.join(QStringLiteral(" and ")) +
                         (wrong.size() > 1 ? QStringLiteral(" are") : QStringLiteral(" is"))));
        // Returns without throwing, so the rest of the set-up finishes and initialise() still
        // reports its end.
        return;
    }
    // The check above has made sure that whichever optional is read here holds a value. With both
    // set, the registrar is the server and the proxy becomes a route to it.
    const SipTarget& server = registers ? *registrar : *outbound;
    const QString& serverName = registers ? registrarName : outboundName;
    // The registrar user comes first, then the caller id, then the fixed name.
    const QString user = !c.registrar_user.isEmpty() ? c.registrar_user
                         : !c.caller_id.isEmpty()    ? c.caller_id
                                                     : QStringLiteral("console");
    // Port 0: the identity names the server's domain only, while the server address below carries
    // the port.
    auto identity = targetAddress("sip:console@127.0.0.1", {server.host, 0}, serverName);
    // The error names the setting and not its content, in case a password was typed there.
    if (identity->setUsername(text(user)) != 0)
        throw SipError(QStringLiteral("%1 is not a SIP user name")
                           .arg(!c.registrar_user.isEmpty() ? QStringLiteral("the registrar user")
                                                            : QStringLiteral("the caller id"))
                           .toStdString());
    auto params = lc.createAccountParams();
    params->setIdentityAddress(identity);
    params->setServerAddress(targetAddress("sip:127.0.0.1", server, serverName));
    params->enableRegister(registers);
    // Zero or a negative time leaves the library's own expiry in place.
    if (registers && c.registrar_expire_time > 0)
        params->setExpires(c.registrar_expire_time);
    // With a registrar the proxy needs a route of its own. Without one the proxy already is the
    // server address, so it is enough to have the library use that address as the route.
    if (registers && routed)
        params->setRoutesAddresses({targetAddress("sip:127.0.0.1", *outbound, outboundName)});
    else if (routed)
        params->enableOutboundProxy(true);

    const auto factory = linphone::Factory::get();
    // The arguments are user, authentication id, password, ha1, realm and domain. ha1 and realm
    // stay empty, and the domain is the host the credentials belong to.
    if (registers && !c.registrar_user.isEmpty())
        m_authInfos.push_back(factory->createAuthInfo(text(c.registrar_user), text(c.registrar_auth_id),
                                                      text(c.registrar_password), "", "",
                                                      text(registrar->host)));
    if (routed && !c.outbound_user.isEmpty())
        m_authInfos.push_back(factory->createAuthInfo(text(c.outbound_user), "", text(c.outbound_password),
                                                      "", "", text(outbound->host)));
    // The same objects stay in m_authInfos, so dropAccount can take exactly these out again.
    for (const auto& info : m_authInfos)
        lc.addAuthInfo(info);
    m_account = lc.createAccount(params);
    if (!m_account || lc.addAccount(m_account) != 0) {
        // An account that was not added must not remain here, or dropAccount would try to remove
        // it and registrationChanged would listen for it.
        m_account.reset();
        throw SipError(QStringLiteral("the registrar or outbound proxy could not be set").toStdString());
    }
    // A call is placed without naming an account, so it takes the default one.
    lc.setDefaultAccount(m_account);
}

// Works with nothing set as well: both parts then do nothing. The library lets go of each object
// before the engine forgets it.
void LinphoneSipEngine::dropAccount(linphone::Core& lc)
{
    if (m_account)
        lc.removeAccount(m_account);
    // Once this is empty, registrationChanged passes over late events of the removed account.
    m_account.reset();
    for (const auto& info : m_authInfos)
        lc.removeAuthInfo(info);
    m_authInfos.clear();
}

void LinphoneSipEngine::restoreDefaultAccount(linphone::Core& lc) const
{
    // Without a registrar or proxy there is no account to put back.
    if (m_account)
        lc.setDefaultAccount(m_account);
}

void LinphoneSipEngine::registrationChanged(linphone::Account& account, int state, const QString& message)
{
    using State = linphone::RegistrationState;
    // Only the console's own account is reported, not the ones made for single messages. The C
    // objects are compared because the event may bring another wrapper of the same account.
    if (!m_account || account.cPtr() != m_account->cPtr())
        return;
    // Success and failure both go to the same callback, told apart by their message; the states in
    // between are left out.
    if (State(state) != State::Ok && State(state) != State::Failed)
        return;
    if (SipEngineListener* events = listener())
        events->SipPhone_OnRegistered(message);
}

// May run again at any time: a running core only takes the configuration, its calls go on.
void LinphoneSipEngine::initialise()
{
    // A SipError from here skips the event below, so "Initialized" means that the configuration
    // was taken.
    applyConfig();
    if (SipEngineListener* events = listener())
        events->SipPhone_OnInitialized(QStringLiteral("Initialized"));
}

// Starts a call and returns the id its later events carry. A malformed address, a core that cannot
// be made or a refused invitation throws a SipError, and no id is used up.
qint32 LinphoneSipEngine::startCall(const QString& address, const QString& tag)
{
    // The tag (the console's case id) stays with the console: nothing of it goes on the wire.
    (void)tag;
    // Checked before core(), so a malformed address does not start the library.
    const SipTarget target = sipTarget(address);
    const auto lc = core();
    const auto peer = targetAddress("sip:device@127.0.0.1", target, quoted(address));
    auto params = lc->createCallParams(nullptr);
    params->enableVideo(false);
    const auto call = lc->inviteAddressWithParams(peer, params);
    if (!call)
        throw SipError(QStringLiteral("the call to %1 could not be started").arg(address).toStdString());
    // Counts up from 1 and is not reused, unlike the address of the library's call object, which
    // may come back for a later call.
    const qint32 id = m_nextId++;
    m_calls[call->cPtr()] = {id};
    // Gives the new call the current mute and volume. The microphone starts muted unless
    // setRecordMuted(0) came first.
    applyToCall(*call);
    return id;
}

// Ends the call with this id. An unknown id does nothing, and neither does a console without a
// core, for which none is made.
void LinphoneSipEngine::hangUp(qint32 connectionId)
{
    if (!m_core)
        return;
    for (const auto& call : m_core->getCalls()) {
        const auto entry = m_calls.find(call->cPtr());
        // terminate() only begins the end: the listener is told and the entry erased later, when
        // callStateChanged sees End and Released. The entry is not used after the call, so an
        // event that erases it does no harm.
        if (entry != m_calls.end() && entry->second.id == connectionId)
            call->terminate();
    }
}

// Sends one message over an account made just for it. The result comes later through
// MessageEvents, which then removes that account; what fails before sending is thrown from here.
void LinphoneSipEngine::sendTextMessage(const QString& address, const QString& text_, int flags)
{
    (void)flags;
    const SipTarget target = sipTarget(address);
    const auto lc = core();
    const auto peer = targetAddress("sip:device@127.0.0.1", target, quoted(address));
    // A basic chat room keys its peer without the port, so the request alone would go to 5060.
    // An account of the peer's domain, never registered, whose outbound proxy is the announced
    // host and port, takes it there; it goes once the message has its final state.
    auto local = lc->createPrimaryContactParsed();
    if (!local || local->setDomain(text(target.host)) != 0)
        throw SipError(QStringLiteral("%1 is not a SIP address").arg(quoted(address)).toStdString());
    auto accountParams = lc->createAccountParams();
    accountParams->setIdentityAddress(local);
    accountParams->setServerAddress(targetAddress("sip:127.0.0.1", target, quoted(address)));
    accountParams->enableOutboundProxy(true);
    accountParams->enableRegister(false);
    const auto account = lc->createAccount(accountParams);
    if (!account || lc->addAccount(account) != 0)
        throw SipError(QStringLiteral("no message can go to %1").arg(address).toStdString());
    // Only until the message has its final state, when MessageEvents makes the console's account
    // the default again.
    lc->setDefaultAccount(account);
    auto params = lc->createDefaultChatRoomParams();
    // The basic kind exchanges plain SIP messages with the peer and needs no conference server; a
    // device only has to understand MESSAGE.
    params->setBackend(linphone::ChatRoomBackend::Basic);
    params->enableEncryption(false);
    params->enableGroup(false);
    const std::list<std::shared_ptr<linphone::Address>> participants{peer};
    auto room = lc->createChatRoom(params, local, participants);
    if (!room) {
        lc->removeAccount(account);
        throw SipError(QStringLiteral("no message can go to %1").arg(address).toStdString());
    }
    // The parameter is called text_ because the name text would hide the conversion helper used
    // here.
    auto message = room->createMessageFromUtf8(text(text_));
    // Listening and watching both come before send(), so a failure raised at once is still
    // reported under the right address.
    message->addListener(m_messageEvents);
    m_messageEvents->watch(message, address, account);
    message->send();
}

// liblinphone frees a call's line itself once the call is released.
void LinphoneSipEngine::releaseLine(int lineId)
{
    (void)lineId;
}

// Any non-zero value mutes. startCall uses it for a new call, the setters use it for running ones,
// and callStateChanged repeats it as the call comes up.
void LinphoneSipEngine::applyToCall(linphone::Call& call) const
{
    call.setSpeakerMuted(m_playbackMuted != 0);
    call.setMicrophoneMuted(m_recordMuted != 0);
    // 50 is the unchanged level: 25 gives a gain of 0.5, 50 gives 1.0, 100 gives 2.0, and anything
    // above, such as 150, stays at 2.0.
    call.setSpeakerVolumeGain(float(std::min(m_playbackVolume / 50.0, 2.0)));
}

void LinphoneSipEngine::applyToCalls() const
{
    // Without a core the new value is just kept, and startCall applies it to the next call.
    if (!m_core)
        return;
    for (const auto& call : m_core->getCalls())
        applyToCall(*call);
}

void LinphoneSipEngine::setPlaybackVolume(int volume)
{
    // Stored first, because applyToCall reads the member. The value is kept as given; only the
    // gain made from it is capped.
    m_playbackVolume = volume;
    applyToCalls();
}

void LinphoneSipEngine::setPlaybackMuted(int muted)
{
    m_playbackMuted = muted;
    applyToCalls();
}

void LinphoneSipEngine::setRecordMuted(int muted)
{
    // 0 opens the microphone of the running call at once, and any other value closes it.
    m_recordMuted = muted;
    applyToCalls();
}

// Follows a call from its connection to its release and tells the listener in that order.
// Connection events carry the id from startCall; call events carry the library's message.
void LinphoneSipEngine::callStateChanged(const std::shared_ptr<linphone::Call>& call, int state,
                                         const QString& message)
{
    using State = linphone::Call::State;
    // Tested before the lookup because an incoming call has no entry in m_calls. Its later states
    // find none either and end there.
    if (State(state) == State::IncomingReceived) {
        call->decline(linphone::Reason::Declined);
        return;
    }
    const auto found = m_calls.find(call->cPtr());
    if (found == m_calls.end())
        return;
    // Stays valid while the listener runs, even if it starts another call, since inserting into a
    // std::map moves no entries. It ends with the erase under Released.
    CallEntry& entry = found->second;
    SipEngineListener* events = listener();
    switch (State(state)) {
    case State::Connected:
        applyToCall(*call);
        if (events) {
            const auto log = call->getCallLog();
            events->SipPhone_OnEstablishedConnection(qtext(log->getFromAddress()->asStringUriOnly()),
                                                     qtext(log->getToAddress()->asStringUriOnly()), entry.id,
                                                     0);
        }
        break;
    case State::StreamsRunning:
        // Applied a second time now that the audio streams run.
        applyToCall(*call);
        // The state returns whenever the streams are set up again during a call, so the flag keeps
        // the report to one. Without a listener the flag stays down and the report is still due.
        if (!entry.established && events) {
            entry.established = true;
            events->SipPhone_OnEstablishedCall(message, 0);
        }
        break;
    case State::End:
    case State::Error:
        // A call may pass through more than one of these states; the first one is reported with
        // its reason.
        if (!entry.cleared && events) {
            entry.cleared = true;
            events->SipPhone_OnClearedCall(message, int(call->getReason()), 0);
        }
        break;
    // The last state of a call. The entry has to go now, because the library may give the same
    // address to a later call, which would then inherit this id and its flags.
    case State::Released: {
        // Copied out because erasing the entry ends the reference it is read from.
        const qint32 id = entry.id;
        m_calls.erase(found);
        if (events)
            events->SipPhone_OnClearedConnection(id, 0);
        break;
    }
    default:
        break;
    }
}

// Makes the core if there is none yet, so it can throw like core() does. "Default" stands for the
// library's own choice: applyConfig finds no device of that name, unless one is really called so,
// and changes nothing.
QStringList LinphoneSipEngine::speakerDevices() const
{
    QStringList names{QStringLiteral("Default")};
    for (const auto& device : core()->getAudioDevices())
        if (device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay))
            names << qtext(device->getDeviceName());
    return names;
}

QStringList LinphoneSipEngine::microphoneDevices() const
{
    QStringList names{QStringLiteral("Default")};
    for (const auto& device : core()->getAudioDevices())
        if (device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord))
            names << qtext(device->getDeviceName());
    return names;
}

// "<name> - <IPv4 address>" of every interface that is up, loopback too.
QStringList LinphoneSipEngine::networkInterfaces() const
{
    QStringList names;
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        if (!(face.flags() & QNetworkInterface::IsUp))
            continue;
        // An interface with two IPv4 addresses gives two lines. interfaceAddress takes the address
        // back out of such a line, so both must keep the same " - " separator.
        for (const QNetworkAddressEntry& entry : face.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                names << face.name() + QStringLiteral(" - ") + entry.ip().toString();
    }
    return names;
}

QStringList LinphoneSipEngine::videoDevices() const
{
    // Only the names are listed; core() has switched video capture and display off.
    QStringList names{QStringLiteral("Default")};
    for (const std::string& name : core()->getVideoDevicesList())
        names << qtext(name);
    return names;
}
