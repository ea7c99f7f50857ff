#include "console/ui/xdisplay.h"

#include <QByteArray>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>
#include <memory>
#include <xcb/sync.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

// The X Input extension's press events, which Qt takes the pointer's presses from.
constexpr uint16_t kXiKeyPress = 2;
constexpr uint16_t kXiButtonPress = 4;
constexpr uint16_t kXiTouchBegin = 18;

QPlatformNativeInterface* onX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
               ? QGuiApplication::platformNativeInterface()
               : nullptr;
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The X Input extension's events come as generic events under its major opcode; none where the
// display has no such extension.
std::optional<uint8_t> xinputOpcode()
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return std::nullopt;
    constexpr char kName[] = "XInputExtension";
    const Reply<xcb_query_extension_reply_t> reply(
        xcb_query_extension_reply(
            connection, xcb_query_extension(connection, uint16_t(std::strlen(kName)), kName), nullptr),
        &std::free);
    return reply && reply->present ? std::optional(reply->major_opcode) : std::nullopt;
}

// The SYNC extension's SERVERTIME counter, which every X server with the extension keeps: its
// value, asked for, comes back as the reply to our own request, which no other client can make up
// as it can an event.
std::optional<xcb_sync_counter_t> serverTimeCounter(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* sync = xcb_get_extension_data(connection, &xcb_sync_id);
    if (!sync || !sync->present)
        return std::nullopt;
    const Reply<xcb_sync_initialize_reply_t> initialized(
        xcb_sync_initialize_reply(
            connection, xcb_sync_initialize(connection, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION),
            nullptr),
        &std::free);
    const Reply<xcb_sync_list_system_counters_reply_t> list(
        xcb_sync_list_system_counters_reply(connection, xcb_sync_list_system_counters(connection), nullptr),
        &std::free);
    if (!initialized || !list)
        return std::nullopt;
    // Read off the wire's own layout: each counter is its id, its resolution, the name's length
    // and the name, padded to four bytes. xcb's struct for it is two bytes longer than the wire's.
    constexpr size_t kNameAt = 14;
    constexpr char kName[] = "SERVERTIME";
    const auto* at = reinterpret_cast<const uint8_t*>(list.get() + 1);
    const uint8_t* const end = at + size_t(list->length) * 4;
    for (uint32_t n = 0; n < list->counters_len && at + kNameAt <= end; ++n) {
        uint32_t counter = 0;
        uint16_t nameLength = 0;
        std::memcpy(&counter, at, sizeof counter);
        std::memcpy(&nameLength, at + 12, sizeof nameLength);
        if (at + kNameAt + nameLength > end)
            break;
        if (nameLength == std::strlen(kName) && std::memcmp(at + kNameAt, kName, nameLength) == 0)
            return counter;
        at += (kNameAt + nameLength + 3) & ~size_t(3);
    }
    return std::nullopt;
}

bool isPress(xcb_generic_event_t* event, void* xinput)
{
    if (event->response_type & x_display::kSentEvent)
        return false;
    switch (event->response_type) {
    case XCB_KEY_PRESS:
    case XCB_BUTTON_PRESS:
        return true;
    case XCB_GE_GENERIC: {
        const auto& generic = *reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        const auto& opcode = *static_cast<const std::optional<uint8_t>*>(xinput);
        return opcode && generic.extension == *opcode &&
               (generic.event_type == kXiKeyPress || generic.event_type == kXiButtonPress ||
                generic.event_type == kXiTouchBegin);
    }
    default:
        return false;
    }
}

} // namespace

namespace {

std::optional<xcb_sync_counter_t> serverTimeOf(xcb_connection_t* connection,
                                               const std::function<void()>& noClock)
{
    static const std::optional<xcb_sync_counter_t> serverTime = [&] {
        const std::optional<xcb_sync_counter_t> counter = serverTimeCounter(connection);
        if (!counter && noClock)
            noClock();
        return counter;
    }();
    return serverTime;
}

// Its low half is the time the server stamps events with.
std::optional<quint32> timeOf(const xcb_sync_query_counter_reply_t* value)
{
    return value ? std::optional(quint32(value->counter_value.lo)) : std::nullopt;
}

} // namespace

std::optional<unsigned> x_display::askTime(const std::function<void()>& noClock)
{
    xcb_connection_t* connection = x11Connection();
    const std::optional<xcb_sync_counter_t> serverTime =
        connection ? serverTimeOf(connection, noClock) : std::nullopt;
    if (!serverTime)
        return std::nullopt;
    const unsigned question = xcb_sync_query_counter(connection, *serverTime).sequence;
    // Sent now, not whenever the connection's buffer is next written out.
    xcb_flush(connection);
    return question;
}

std::optional<quint32> x_display::timeNow(const std::function<void()>& noClock)
{
    const std::optional<unsigned> question = askTime(noClock);
    if (!question)
        return std::nullopt;
    const Reply<xcb_sync_query_counter_reply_t> value(
        xcb_sync_query_counter_reply(x11Connection(), {*question}, nullptr), &std::free);
    return timeOf(value.get());
}

x_display::TimeAnswer x_display::timeAnswered(unsigned question)
{
    xcb_connection_t* connection = x11Connection();
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!connection)
        return {true, std::nullopt};
    // A broken connection answers every question, with nothing.
    if (!xcb_poll_for_reply(connection, question, &reply, &error))
        return {};
    std::free(error);
    const Reply<xcb_sync_query_counter_reply_t> value(static_cast<xcb_sync_query_counter_reply_t*>(reply),
                                                      &std::free);
    return {true, timeOf(value.get())};
}

bool x_display::pressWaiting()
{
    QPlatformNativeInterface* native = onX();
    if (!native)
        return false;
    // Qt's reader keeps what it has read from the display in a queue of its own, which it lets
    // others look through, event by event, until the look finds what it wants.
    using Look = bool (*)(xcb_generic_event_t*, void*);
    using LookThrough = bool (*)(Look, void* lookData, int options, qint32 lookId);
    const auto lookThrough =
        reinterpret_cast<LookThrough>(native->nativeResourceFunctionForIntegration("peekeventqueue"));
    static const std::optional<uint8_t> xinput = xinputOpcode();
    return lookThrough && lookThrough(&isPress, const_cast<std::optional<uint8_t>*>(&xinput), 0, -1);
}
