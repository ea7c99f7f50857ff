#include "console/ui/sentinput.h"

#include "console/ui/xdisplay.h"

#include <QByteArray>

#include <xcb/xcb.h>

namespace {

template <typename Input> void madeAsItCame(xcb_generic_event_t& event)
{
    reinterpret_cast<Input&>(event).time = XCB_CURRENT_TIME;
}

} // namespace

bool SentInput::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto& event = *static_cast<xcb_generic_event_t*>(message);
    if (!(event.response_type & x_display::kSentEvent))
        return false;
    // Qt hands its native filters each event before it reads it. The time of none moves neither the
    // console's reading of the display's clock nor Qt's own, which it puts on its focus and selection
    // requests: the server ignores one stamped in its future. A client can send only the core
    // protocol's events; the server refuses a sent XInput 2 event.
    switch (event.response_type & ~x_display::kSentEvent) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        madeAsItCame<xcb_key_press_event_t>(event);
        break;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        madeAsItCame<xcb_button_press_event_t>(event);
        break;
    case XCB_MOTION_NOTIFY:
        madeAsItCame<xcb_motion_notify_event_t>(event);
        break;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        madeAsItCame<xcb_enter_notify_event_t>(event);
        break;
    default:
        break;
    }
    return false;
}
