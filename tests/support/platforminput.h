#pragma once

#include <QPoint>
#include <QString>

#include <set>

class QWidget;

namespace testing_support {

// The operator's keyboard and mouse as the X window system hands them to Qt, through its window
// system queue. A key carries its X keycode as its native scan code; its code and text are those of
// the modifiers down when it comes, so "?" pressed with Shift down is released as "/" when Shift went
// up first. The Menu key's press comes after a keyboard context-menu event, as the xcb platform
// sends them. A key goes to the window that has the focus when Qt takes it from the queue; one left
// queued is not offered as a shortcut.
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
        Up = 111,
        Down = 116,
        Menu = 135,
    };

    explicit PlatformInput(Delivery delivery = Delivery::Now) : m_delivery(delivery) {}

    void press(Key key);
    void release(Key key);
    void tap(Key key);
    // Presses and releases each character's key, a capital or a shifted sign with Shift down from
    // before its key to after it.
    void type(const QString& text);

    void mousePress(QWidget& widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = {-1, -1});
    void mouseRelease(QWidget& widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = {-1, -1});

    bool held(Key key) const { return m_down.count(key) != 0; }

private:
    void sendKey(bool press, Key key);
    void sendMouse(QWidget& widget, Qt::MouseButton button, QPoint at, bool press);
    void delivered();

    Delivery m_delivery;
    std::set<quint32> m_down;
    Qt::MouseButtons m_buttons;
};

} // namespace testing_support
