#pragma once

// The burst's console on a real X display with another program there, which sends it input of its
// own making.
#include "burstondisplay.h"
#include "support/widgetsupport.h"

#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

// Another program on the display: an X client of its own, which sends the console input of its own
// making (X's SendEvent), stamped as it likes. A connection of the test's own is such a client to
// the X server, which marks what any client sends; and the test knows when the server has taken it.
class AnotherClient
{
public:
    AnotherClient() : m_x(xcb_connect(nullptr, nullptr))
    {
        if (!connected())
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        m_window = xcb_generate_id(m_x);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    ~AnotherClient() { xcb_disconnect(m_x); }
    AnotherClient(const AnotherClient&) = delete;
    AnotherClient& operator=(const AnotherClient&) = delete;

    bool connected() const { return xcb_connection_has_error(m_x) == 0; }

    // The X server's time now: its stamp on a change to a property of the client's window.
    std::optional<xcb_timestamp_t> serverTime()
    {
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(m_x);
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_x)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY)
                return reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
        }
        return std::nullopt;
    }

    // Sends the window a core input event of the type given, its detail a keycode or a button, as
    // made at `at` in the window and `global` on the screen, stamped `time`; whether the server
    // took it.
    bool send(xcb_window_t window, uint8_t type, uint8_t detail, QPoint at, QPoint global,
              xcb_timestamp_t time)
    {
        // The core protocol lays out its key, button and pointer events alike.
        xcb_key_press_event_t input{};
        input.response_type = type;
        input.detail = detail;
        input.time = time;
        input.root = m_root;
        input.event = window;
        input.root_x = int16_t(global.x());
        input.root_y = int16_t(global.y());
        input.event_x = int16_t(at.x());
        input.event_y = int16_t(at.y());
        input.same_screen = 1;
        // Without a mask it goes to the client that made the window.
        const xcb_void_cookie_t sent = xcb_send_event_checked(m_x, false, window, XCB_EVENT_MASK_NO_EVENT,
                                                              reinterpret_cast<const char*>(&input));
        const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(m_x, sent),
                                                                               &std::free);
        return !error;
    }

    // Sends every client that watches the root window's properties `count` changes of the property
    // named `name`, made up and stamped `time`; whether the server took them all.
    bool sendPropertyChanges(const char* name, xcb_timestamp_t time, int count)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, false, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        if (!atom)
            return false;
        xcb_property_notify_event_t change{};
        change.response_type = XCB_PROPERTY_NOTIFY;
        change.window = m_root;
        change.atom = atom->atom;
        change.time = time;
        change.state = XCB_PROPERTY_NEW_VALUE;
        std::vector<xcb_void_cookie_t> sent;
        for (int n = 0; n < count; ++n)
            sent.push_back(xcb_send_event_checked(m_x, false, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                                                  reinterpret_cast<const char*>(&change)));
        bool taken = true;
        for (const xcb_void_cookie_t cookie : sent) {
            const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
                xcb_request_check(m_x, cookie), &std::free);
            taken = taken && !error;
        }
        return taken;
    }

private:
    xcb_connection_t* m_x;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
};

// The burst's console on the display, with another program there that sends it input.
class SentByAnother : public BurstOnDisplay
{
protected:
    // The key "a" of the display's keyboard.
    static constexpr uint8_t kKeyA = 38;
    static constexpr uint8_t kShift = 50;
    // The other program sends the console's window input events of the types given, one after the
    // other, stamped `aheadMs` after the X server's time (before it, where less than 0), at `at` of
    // the window; the console takes them in.
    void sentAhead(std::initializer_list<uint8_t> types, uint8_t detail, qint64 aheadMs, QPoint at)
    {
        const std::optional<xcb_timestamp_t> now = other.serverTime();
        ASSERT_TRUE(now);
        const std::map<uint8_t, QEvent::Type> taken = {{XCB_MOTION_NOTIFY, QEvent::MouseMove},
                                                       {XCB_KEY_RELEASE, QEvent::KeyRelease},
                                                       {XCB_BUTTON_RELEASE, QEvent::MouseButtonRelease}};
        bool came = false;
        const testing_support::EventWatch watch(*console.windowHandle(), taken.at(*std::prev(types.end())),
                                                [&] { came = true; });
        for (const uint8_t type : types)
            ASSERT_TRUE(other.send(xcb_window_t(console.winId()), type, detail, at, console.mapToGlobal(at),
                                   xcb_timestamp_t(*now + aheadMs)));
        EXPECT_TRUE(runUntil([&] { return came; })) << "the console never had it";
    }
    // A pixel from where the pointer is over Manage: Qt leaves out a move to where it already is.
    QPoint besideThePointer() const
    {
        return manage->mapTo(&console, manage->rect().center()) + QPoint(1, 0);
    }

    AnotherClient other;
};
