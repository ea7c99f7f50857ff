#include "telephony/requestguard.h"

#include <algorithm>
#include <belle-sip/belle-sip.h>
#include <cstring>
#include <dlfcn.h>
#include <list>
#include <map>
#include <string_view>

namespace {

// The methods the console takes, as its refusals name them.
constexpr std::string_view kAllow = "INVITE, ACK, CANCEL, BYE, OPTIONS, UPDATE";
const char* const kDataKey = "dovrane-request-guard";

using RequestHandler = void (*)(void*, const belle_sip_request_event_t*);

struct Guarded
{
    RequestHandler handler = nullptr;
    belle_sip_provider_t* provider = nullptr;
};

// By the context the listener's owner gave it.
std::map<void*, Guarded>& guarded()
{
    static std::map<void*, Guarded> listeners;
    return listeners;
}

// The library's header leaves open whether a listener copies the table it is made with or calls
// through it for as long as it lives, so each table stays until the process ends; equal ones are
// kept once, which leaves as many as the library has fixed tables.
const belle_sip_listener_callbacks_t* keptTable(const belle_sip_listener_callbacks_t& table)
{
    static std::list<belle_sip_listener_callbacks_t> kept;
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const belle_sip_listener_callbacks_t& k) {
        return std::memcmp(&k, &table, sizeof table) == 0;
    });
    return same != kept.end() ? &*same : &kept.emplace_back(table);
}

template <typename Function> Function library(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The guard runs inside the library's callbacks, so what goes wrong there goes to its log.
void fault(const char* what)
{
    belle_sip_log("dovrane", BELLE_SIP_LOG_ERROR, "SIP request guard: %s", what);
}

bool accepted(std::string_view method)
{
    for (std::string_view rest = kAllow; !rest.empty();) {
        const std::size_t comma = rest.find(", ");
        if (rest.substr(0, comma) == method)
            return true;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    return false;
}

// A refusal and the answer to OPTIONS both name what the console takes.
void answer(belle_sip_provider_t* provider, belle_sip_request_t* request, int status)
{
    belle_sip_response_t* response = belle_sip_response_create_from_request(request, status);
    if (status != 481)
        belle_sip_message_add_header(BELLE_SIP_MESSAGE(response),
                                     BELLE_SIP_HEADER(belle_sip_header_allow_create(kAllow.data())));
    belle_sip_provider_send_response(provider, response);
}

// What the guard answers itself, or 0 to hand the request on. A method outside kAllow is
// refused. Outside any call, an UPDATE is answered as the library answers a BYE there, and
// OPTIONS as the library would but with the Allow header its own answer leaves out.
int guardAnswer(std::string_view method, bool inCall)
{
    if (!accepted(method))
        return 405;
    if (inCall)
        return 0;
    if (method == "UPDATE")
        return 481;
    return method == "OPTIONS" ? 200 : 0;
}

void screen(void* context, const belle_sip_request_event_t* event)
{
    try {
        const auto entry = guarded().find(context);
        if (entry == guarded().end()) {
            fault("a request reached a listener the guard does not know; it is dropped");
            return;
        }
        belle_sip_request_t* request = belle_sip_request_event_get_request(event);
        const char* name = belle_sip_request_get_method(request);
        const int status =
            guardAnswer(name ? name : "", belle_sip_request_event_get_dialog(event) != nullptr);
        if (status == 0) {
            entry->second.handler(context, event);
            return;
        }
        if (!entry->second.provider) {
            fault("a request to answer came before its provider was known; it is dropped");
            return;
        }
        answer(entry->second.provider, request, status);
    } catch (...) {
        fault("a request failed on its way through the guard; it is left as it stands");
    }
}

void forget(void* context)
{
    guarded().erase(context);
}

} // namespace

int guardedSipProviders()
{
    return int(std::count_if(guarded().begin(), guarded().end(),
                             [](const auto& entry) { return entry.second.provider != nullptr; }));
}

extern "C" {

belle_sip_listener_t*
belle_sip_listener_create_from_callbacks(const belle_sip_listener_callbacks_t* callbacks, void* context)
{
    static const auto create = library<decltype(&belle_sip_listener_create_from_callbacks)>(
        "belle_sip_listener_create_from_callbacks");
    if (!callbacks || !callbacks->process_request_event)
        return create(callbacks, context);
    const belle_sip_listener_callbacks_t* table = nullptr;
    try {
        belle_sip_listener_callbacks_t screened = *callbacks;
        screened.process_request_event = screen;
        table = keptTable(screened);
        guarded()[context] = {callbacks->process_request_event};
    } catch (...) {
        // Unguarded, the listener never counts as guarded and the engine does not start SIP.
        fault("a listener could not be guarded");
        return create(callbacks, context);
    }
    belle_sip_listener_t* listener = create(table, context);
    belle_sip_object_data_set(BELLE_SIP_OBJECT(listener), kDataKey, context, forget);
    return listener;
}

void belle_sip_provider_add_sip_listener(belle_sip_provider_t* provider, belle_sip_listener_t* listener)
{
    static const auto add =
        library<decltype(&belle_sip_provider_add_sip_listener)>("belle_sip_provider_add_sip_listener");
    void* context = belle_sip_object_data_get(BELLE_SIP_OBJECT(listener), kDataKey);
    if (const auto entry = guarded().find(context); context && entry != guarded().end())
        entry->second.provider = provider;
    add(provider, listener);
}

} // extern "C"
