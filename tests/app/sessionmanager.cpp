/*
 * Plays the manager's side of X session management with libICE and libSM, driven by Qt socket
 * notifiers on this process's event loop. A connection taken by accept() gets a Client and a
 * notifier; each time its socket is readable, watch() lets libICE process the messages, and that
 * calls the session callbacks below. These find their Client through the data pointer that
 * newClient() hands to the library, and pass joins, finished saves and departures on to the
 * manager. Ending the session takes two steps: endSession() asks the members to save, and each one
 * is told to die only when its save is reported done.
 */
#include "sessionmanager.h"

#include <QSocketNotifier>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

struct SessionManager::Client
{
    SessionManager* manager = nullptr;
    // Set as soon as the connection is accepted, while sms stays null until the program opens the
    // session protocol on it and newClient() runs.
    IceConn ice = nullptr;
    SmsConn sms = nullptr;
    std::unique_ptr<QSocketNotifier> readable;
    bool member = false;
    // A client that has left keeps its entry, as the callbacks and the notifier's lambda hold its
    // address; this flag marks its connections as closed and not to be used again.
    bool gone = false;
};

namespace {

// Any program of this machine's may join: the session is the test's own. The library frees the name.
Bool anyHost(char*)
{
    return True;
}

// The library's own handlers end the process when a program's connection breaks; here a broken
// connection is a program that has left.
void ignoreIoError(IceConn) {}
void ignoreError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void ignoreSessionError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

// The data is the Client pointer that newClient() put beside each callback.
SessionManager::Client& clientOf(SmPointer data)
{
    return *static_cast<SessionManager::Client*>(data);
}

// An id from an earlier session is dropped and not looked up: each program is registered as new,
// under a generated id or, where none can be made, a fixed one. From here on it counts as a
// member.
Status registerClient(SmsConn sms, SmPointer data, char* previousId)
{
    std::free(previousId);
    char* id = SmsGenerateClientID(sms);
    const Status replied = SmsRegisterClientReply(sms, id ? id : const_cast<char*>("1dovrane-tests"));
    std::free(id);
    clientOf(data).manager->joined(clientOf(data));
    return replied;
}

// Leave to interact is given at once, with no queue among the programs.
void interactRequest(SmsConn sms, SmPointer, int)
{
    SmsInteract(sms);
}

void interactDone(SmsConn, SmPointer, Bool) {}

// A program's own request for a save is ignored; saves start from endSession() alone.
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn sms, SmPointer)
{
    SmsSaveYourselfPhase2(sms);
}

// The program's success flag is ignored, so a failed save also lets the shutdown go on.
void saveYourselfDone(SmsConn, SmPointer data, Bool)
{
    clientOf(data).manager->saved(clientOf(data));
}

// The orderly way out. It runs inside IceProcessMessages(), so watch() may find the connection
// closed afterwards and call left() a second time.
void closeConnection(SmsConn, SmPointer data, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    clientOf(data).manager->left(clientOf(data));
}

// The callback owns both the array and the properties in it, so each is freed and nothing is kept.
void setProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

// As setProperties() keeps nothing, the answer is always an empty list.
void getProperties(SmsConn sms, SmPointer)
{
    SmsReturnProperties(sms, 0, nullptr);
}

// The library takes newClient() once per process, but each manager has its own clients; this
// points to those of the manager now alive.
std::vector<std::unique_ptr<SessionManager::Client>>* g_clients = nullptr;

Status newClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    const IceConn ice = SmsGetIceConnection(sms);
    // The session connection is new, but the ICE connection under it is the one accept() stored,
    // which tells whose it is.
    const auto found = std::find_if(g_clients->begin(), g_clients->end(),
                                    [ice](const auto& client) { return client->ice == ice; });
    // Returning 0 refuses the program.
    if (found == g_clients->end())
        return 0;
    SessionManager::Client* client = found->get();
    client->sms = sms;
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client = {registerClient, client};
    callbacks->interact_request = {interactRequest, client};
    callbacks->interact_done = {interactDone, client};
    callbacks->save_yourself_request = {saveYourselfRequest, client};
    callbacks->save_yourself_phase2_request = {saveYourselfPhase2Request, client};
    callbacks->save_yourself_done = {saveYourselfDone, client};
    callbacks->close_connection = {closeConnection, client};
    callbacks->set_properties = {setProperties, client};
    callbacks->delete_properties = {deleteProperties, client};
    callbacks->get_properties = {getProperties, client};
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

} // namespace

SessionManager::SessionManager()
{
    // Set before any message can be processed, since newClient() looks the connection up here.
    g_clients = &m_clients;
    IceSetIOErrorHandler(ignoreIoError);
    IceSetErrorHandler(ignoreError);
    SmsSetErrorHandler(ignoreSessionError);
    char error[256] = {};
    // The protocol registers once per process.
    static const bool initialised =
        SmsInitialize("dovrane-tests", "1.0", newClient, nullptr, anyHost, sizeof error, error);
    if (!initialised) {
        m_error = QStringLiteral("SmsInitialize: ") + QString::fromLocal8Bit(error);
        return;
    }
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&m_listenerCount, &listeners, sizeof error, error)) {
        m_error = QStringLiteral("IceListenForConnections: ") + QString::fromLocal8Bit(error);
        return;
    }
    m_listeners = listeners;
    // One notifier for each listening socket, as the library may listen on several transports at
    // once; the lambda keeps its own copy of the listener.
    for (int i = 0; i < m_listenerCount; ++i) {
        IceSetHostBasedAuthProc(listeners[i], anyHost);
        auto* notifier =
            new QSocketNotifier(IceGetListenConnectionNumber(listeners[i]), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, listener = listeners[i]] { accept(listener); });
    }
    // All the listeners' addresses in one string, the form SESSION_MANAGER takes. It is set last,
    // so a failure above leaves the address empty.
    char* ids = IceComposeNetworkIdList(m_listenerCount, listeners);
    m_address = QString::fromLocal8Bit(ids);
    std::free(ids);
}

SessionManager::~SessionManager()
{
    for (const auto& client : m_clients) {
        // The notifier goes before the connection, so that it never watches a closed descriptor.
        client->readable.reset();
        if (client->gone)
            continue;
        if (client->sms)
            SmsCleanUp(client->sms);
        // Without this the close would first be negotiated with the other side, and the connection
        // could outlast the manager.
        IceSetShutdownNegotiation(client->ice, False);
        IceCloseConnection(client->ice);
    }
    if (m_listeners)
        IceFreeListenObjs(m_listenerCount, static_cast<IceListenObj*>(m_listeners));
    g_clients = nullptr;
}

int SessionManager::members() const
{
    return int(std::count_if(m_clients.begin(), m_clients.end(),
                             [](const auto& client) { return client->member && !client->gone; }));
}

void SessionManager::endSession()
{
    // Set before the requests go out, as saved() answers with a die only while the session is
    // ending.
    m_ending = true;
    // A full save for a shutdown, without interaction and not marked as urgent. Programs that are
    // connected but not yet registered are passed over.
    for (const auto& client : m_clients)
        if (client->member && !client->gone)
            SmsSaveYourself(client->sms, SmSaveBoth, True, SmInteractStyleNone, False);
}

void SessionManager::joined(Client& client)
{
    client.member = true;
}

void SessionManager::saved(Client& client)
{
    // A save reported outside the session's end needs no answer here.
    if (!m_ending)
        return;
    SmsDie(client.sms);
    ++m_diesSent;
}

void SessionManager::left(Client& client)
{
    // The close callback and watch() can both report the same departure; the second must not close
    // the connection again.
    if (client.gone)
        return;
    client.gone = true;
    // Disabled and not deleted, because this can run inside the notifier's own signal.
    client.readable->setEnabled(false);
    if (client.sms)
        SmsCleanUp(client.sms);
    // The session's part is cleaned up first, as it lies on the ICE connection closed here.
    IceSetShutdownNegotiation(client.ice, False);
    IceCloseConnection(client.ice);
}

void SessionManager::accept(void* listener)
{
    IceAcceptStatus status = IceAcceptSuccess;
    const IceConn ice = IceAcceptConnection(static_cast<IceListenObj>(listener), &status);
    if (!ice)
        return;
    auto client = std::make_unique<Client>();
    client->manager = this;
    client->ice = ice;
    // The notifier fires only from the event loop, so the client is in the list before newClient()
    // searches for it.
    watch(*client);
    m_clients.push_back(std::move(client));
}

// The connection's set-up, the session protocol's and every message after them come as the
// program sends them.
void SessionManager::watch(Client& client)
{
    client.readable =
        std::make_unique<QSocketNotifier>(IceConnectionNumber(client.ice), QSocketNotifier::Read);
    connect(client.readable.get(), &QSocketNotifier::activated, this, [this, &client] {
        if (client.gone)
            return;
        const IceProcessMessagesStatus processed = IceProcessMessages(client.ice, nullptr, nullptr);
        // The connection's status is asked for only after success, since other results can mean
        // that the connection is already closed. A rejected set-up counts as leaving too.
        if (processed != IceProcessMessagesSuccess || IceConnectionStatus(client.ice) == IceConnectRejected)
            left(client);
    });
}
