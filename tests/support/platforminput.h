#pragma once

#include <QEvent>
#include <QPoint>
#include <QString>

#include <optional>
#include <set>

class Clock;
class QWidget;

namespace testing_support {

// The operator's keyboard and mouse as the X window system hands them to Qt, through its window
// system queue. A key carries its X keycode as its native scan code; its code and text are those of
// the modifiers down when it comes, so "?" pressed with Shift down is released as "/" when Shift went
// up first. The Menu key's press comes after a keyboard context-menu event, as the xcb platform
// sends them. A key goes to the window that has the focus when Qt takes it from the queue; one left
// queued is not offered as a shortcut. Every event carries the window system's time stamp: the
// moment it is made, by the clock given, which stands for the window system's own.
class PlatformInput
{
public:
    enum class Delivery
    {
        // Handled before the call returns.
        Now,
        // Left in the window system's queue for the event loop.
        Queued,
    };
    // The keys of a US keyboard, by their X keycodes.
    enum Key : quint32
    {
        Escape = 9,
        One = 10,
        Return = 36,
        Shift = 50,
        Slash = 61,
        Space = 65,
        F10 = 76,
        Home = 110,
        Up = 111,
        Down = 116,
        Menu = 135,
    };

    explicit PlatformInput(const Clock& clock, Delivery delivery = Delivery::Now)
        : m_clock(clock), m_delivery(delivery)
    {
    }

    // The events from here on are stamped as made at `ms` of the clock, however late they come;
    // none: as they are made.
    void stampAs(std::optional<qint64> ms) { m_stampAs = ms; }
    // The events from here on are delivered so.
    void deliver(Delivery delivery) { m_delivery = delivery; }
    // Hands on what waits in the window system's queue, as an event loop's turn takes it.
    static void takeQueued();

    void press(Key key);
    void release(Key key);
    void tap(Key key);
    // Presses and releases each character's key, a capital or a shifted sign with Shift down from
    // before its key to after it.
    void type(const QString& text);

    // The pointer moves over the widget, to `at` in it (its centre by default).
    void mouseMove(QWidget& widget, QPoint at = {-1, -1});
    void mousePress(QWidget& widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = {-1, -1});
    void mouseRelease(QWidget& widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = {-1, -1});

    bool held(Key key) const { return m_down.count(key) != 0; }

private:
    void sendKey(bool press, Key key);
    void sendMouse(QWidget& widget, Qt::MouseButton button, QPoint at, QEvent::Type type);
    void delivered();
    ulong stamp() const;

    const Clock& m_clock;
    Delivery m_delivery;
    std::optional<qint64> m_stampAs;
    std::set<quint32> m_down;
    Qt::MouseButtons m_buttons;
};

} // namespace testing_support
