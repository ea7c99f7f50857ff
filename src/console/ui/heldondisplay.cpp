/*
 * Asks the X server which mouse buttons and keys are down at this moment, apart from the input
 * events Qt has delivered so far. No value means that the state is unknown, as on another platform
 * or after a failed request, not that nothing is held.
 */
#include "console/ui/heldondisplay.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <xcb/xcb.h>

namespace {

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// The pointer's mask carries modifier keys too: with Shift and button 1 down it is 1 + 256 = 257,
// of which this keeps 256.
constexpr uint16_t kButtonMasks =
    XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;

} // namespace

std::optional<HeldOnDisplay> HeldOnDisplay::now()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* display =
        x11 && QGuiApplication::platformName() == u"xcb" ? x11->connection() : nullptr;
    if (!display)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(display)).data->root;
    const xcb_query_pointer_cookie_t pointerAsked = xcb_query_pointer(display, root);
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two.
    const xcb_query_keymap_cookie_t keysAsked = xcb_query_keymap(display);
    const ReplyPtr<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(display, pointerAsked, nullptr),
                                                      &std::free);
    const ReplyPtr<xcb_query_keymap_reply_t> keys(xcb_query_keymap_reply(display, keysAsked, nullptr),
                                                  &std::free);
    if (!pointer || !keys)
        return std::nullopt;
    HeldOnDisplay held;
    held.buttons = (pointer->mask & kButtonMasks) != 0;
    // The key map has one bit for each key code, so a modifier held alone counts as well.
    held.keys =
        std::any_of(std::begin(keys->keys), std::end(keys->keys), [](uint8_t bits) { return bits != 0; });
    return held;
}
