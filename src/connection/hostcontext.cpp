/*
 * Gives the connection's parts one way to the shared state and services. The service accessors go
 * through orNull, so callers use the reference they get without a null check. The log may be
 * missing; nowMs needs a clock in the state.
 */
#include "connection/hostcontext.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "settings/settings.h"

namespace {

// Stands in one default-built T for a null pointer. It is static, so the reference outlives the
// call and is shared by every context that lacks that service.
template <typename T> T& orNull(T* given)
{
    static T nothing;
    return given ? *given : nothing;
}

} // namespace

HostContext::HostContext(AppState& state, ServerSocket& socket, const HostServices& services,
                         bool automaticTimers)
    : state(state), socket(socket), services(services), automaticTimers(automaticTimers)
{
    // conn() indexes the list unchecked, so the entry must exist before its first call; a longer
    // list is left alone.
    if (state.wsConn.size() < 2)
        state.wsConn.resize(2);
}

connection_record& HostContext::conn()
{
    return state.wsConn[WS_PRIMARY];
}

const connection_record& HostContext::conn() const
{
    return state.wsConn[WS_PRIMARY];
}

MessageSink& HostContext::messages() const
{
    return orNull(services.messages);
}

DeltaSink& HostContext::deltas() const
{
    return orNull(services.deltas);
}

DeliverySink& HostContext::deliveries() const
{
    return orNull(services.deliveries);
}

SqlLink& HostContext::sql() const
{
    return orNull(services.sql);
}

LocalData& HostContext::data() const
{
    return orNull(services.data);
}

ConsoleLoader& HostContext::console() const
{
    return orNull(services.console);
}

ConnectionWindows& HostContext::windows() const
{
    return orNull(services.windows);
}

SystemControl& HostContext::system() const
{
    return orNull(services.system);
}

OutgoingContext& HostContext::outgoing() const
{
    return orNull(services.outgoing);
}

HostMessengerSteps& HostContext::messenger() const
{
    return orNull(services.messenger);
}

void HostContext::log(const QString& text) const
{
    if (state.log)
        state.log->Writelog(text);
}

qint64 HostContext::nowMs() const
{
    return state.clock->monotonicMs();
}

void HostContext::saveSettings()
{
    cls_settings(state).settings_save();
}
