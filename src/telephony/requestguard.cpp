#include "telephony/requestguard.h"

#include <algorithm>
#include <belle-sip/belle-sip.h>
#include <cstring>
#include <dlfcn.h>
#include <iterator>
#include <map>

namespace {

const char* const kRefused[] = {"SUBSCRIBE", "NOTIFY", "PUBLISH", "REFER", "INFO"};
const char* const kAllow = "INVITE, ACK, CANCEL, BYE, OPTIONS, UPDATE, MESSAGE";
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

template <typename Function> Function library(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool refused(const char* method)
{
    return std::any_of(std::begin(kRefused), std::end(kRefused),
                       [&](const char* name) { return std::strcmp(method, name) == 0; });
}

void screen(void* context, const belle_sip_request_event_t* event)
{
    const Guarded& entry = guarded().at(context);
    belle_sip_request_t* request = belle_sip_request_event_get_request(event);
    if (!entry.provider || !refused(belle_sip_request_get_method(request))) {
        entry.handler(context, event);
        return;
    }
    belle_sip_response_t* response = belle_sip_response_create_from_request(request, 405);
    belle_sip_message_add_header(BELLE_SIP_MESSAGE(response),
                                 BELLE_SIP_HEADER(belle_sip_header_allow_create(kAllow)));
    belle_sip_provider_send_response(entry.provider, response);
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
    belle_sip_listener_callbacks_t screened = *callbacks;
    screened.process_request_event = screen;
    guarded()[context] = {callbacks->process_request_event};
    belle_sip_listener_t* listener = create(&screened, context);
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
