#include "console/ui/xdisplay.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>
#include <memory>
#include <xcb/xcb.h>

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

// The X Input extension's events come as generic events under its major opcode; none where the
// display has no such extension.
std::optional<uint8_t> xinputOpcode()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return std::nullopt;
    constexpr char kName[] = "XInputExtension";
    xcb_connection_t* connection = x11->connection();
    const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(
            connection, xcb_query_extension(connection, uint16_t(std::strlen(kName)), kName), nullptr),
        &std::free);
    return reply && reply->present ? std::optional(reply->major_opcode) : std::nullopt;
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

std::optional<quint32> x_display::timeNow()
{
    QPlatformNativeInterface* native = onX();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!native || !screen)
        return std::nullopt;
    const auto time = quint32(quintptr(native->nativeResourceForScreen("gettimestamp", screen)));
    // The server never gives the time that stands for "now" in requests: none came.
    return time == XCB_CURRENT_TIME ? std::nullopt : std::optional(time);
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
