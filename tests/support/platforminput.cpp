/*
 * Turns calls for keys and mouse actions into events on Qt's window system queue. A key's code is
 * first looked up for its meaning with and without Shift, and the set of held keys then decides
 * which meaning and modifiers the event carries. Mouse points are mapped from a widget to its
 * top-level window, with the held buttons tracked across calls. Both paths take their time from
 * stamp() and end in delivered(), which flushes the queue or leaves it to the event loop. Typed
 * text is broken down into the same presses and releases.
 */
#include "platforminput.h"

#include "common/clock.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <array>
#include <optional>

namespace testing_support {

namespace {

// What a key gives without Shift and with it: Qt's key code, the text and the X keysym.
struct KeyMeaning
{
    int key;
    QString text;
    quint32 keysym;
};

// One physical key. Both meanings are filled in even where Shift changes nothing, so that
// sendKey() can pick one without a special case.
struct KeyRow
{
    quint32 keycode;
    KeyMeaning plain;
    KeyMeaning shifted;
};

// The US layout's letter keys, row by row from the top, by keycode.
constexpr std::array<std::pair<char, quint32>, 26> kLetters = {{
    {'q', 24}, {'w', 25}, {'e', 26}, {'r', 27}, {'t', 28}, {'y', 29}, {'u', 30}, {'i', 31}, {'o', 32},
    {'p', 33}, {'a', 38}, {'s', 39}, {'d', 40}, {'f', 41}, {'g', 42}, {'h', 43}, {'j', 44}, {'k', 45},
    {'l', 46}, {'z', 52}, {'x', 53}, {'c', 54}, {'v', 55}, {'b', 56}, {'n', 57}, {'m', 58},
}};

// Looks through the named keys first, then builds a letter's row from kLetters: 38 finds 'a' and
// gives the texts "a" and "A" with the keysyms 0x61 and 0x41. A keycode in neither table gives
// nothing.
std::optional<KeyRow> rowOf(quint32 keycode)
{
    using P = PlatformInput;
    static const KeyRow kKeys[] = {
        {P::Escape,
         {Qt::Key_Escape, QStringLiteral("\x1b"), 0xff1b},
         {Qt::Key_Escape, QStringLiteral("\x1b"), 0xff1b}},
        {P::One, {Qt::Key_1, QStringLiteral("1"), 0x31}, {Qt::Key_Exclam, QStringLiteral("!"), 0x21}},
        {P::Return,
         {Qt::Key_Return, QStringLiteral("\r"), 0xff0d},
         {Qt::Key_Return, QStringLiteral("\r"), 0xff0d}},
        {P::Shift, {Qt::Key_Shift, {}, 0xffe1}, {Qt::Key_Shift, {}, 0xffe1}},
        {P::Slash, {Qt::Key_Slash, QStringLiteral("/"), 0x2f}, {Qt::Key_Question, QStringLiteral("?"), 0x3f}},
        {P::Space, {Qt::Key_Space, QStringLiteral(" "), 0x20}, {Qt::Key_Space, QStringLiteral(" "), 0x20}},
        {P::F10, {Qt::Key_F10, {}, 0xffc7}, {Qt::Key_F10, {}, 0xffc7}},
        {P::Home, {Qt::Key_Home, {}, 0xff50}, {Qt::Key_Home, {}, 0xff50}},
        {P::Up, {Qt::Key_Up, {}, 0xff52}, {Qt::Key_Up, {}, 0xff52}},
        {P::Down, {Qt::Key_Down, {}, 0xff54}, {Qt::Key_Down, {}, 0xff54}},
        {P::Menu, {Qt::Key_Menu, {}, 0xff67}, {Qt::Key_Menu, {}, 0xff67}},
    };
    for (const KeyRow& row : kKeys) {
        if (row.keycode == keycode)
            return row;
    }
    for (const auto& [letter, code] : kLetters) {
        if (code == keycode) {
            // Qt's codes for A to Z follow each other, so 'c' gives Qt::Key_A + 2, which is
            // Qt::Key_C. The code is the same for both cases; only text and keysym differ.
            const int key = Qt::Key_A + (letter - 'a');
            const QChar upper = QChar(letter).toUpper();
            return KeyRow{code,
                          {key, QString(QChar(letter)), quint32(letter)},
                          {key, QString(upper), quint32(upper.unicode())}};
        }
    }
    return std::nullopt;
}

// The key and whether Shift gives the character.
std::optional<std::pair<PlatformInput::Key, bool>> keyFor(QChar c)
{
    using P = PlatformInput;
    // Return is typed by '\r'. A '\n' has no entry, so type() asserts on it.
    static const std::pair<QChar, std::pair<P::Key, bool>> kSigns[] = {
        {u'1', {P::One, false}},  {u'!', {P::One, true}},    {u'/', {P::Slash, false}},
        {u'?', {P::Slash, true}}, {u' ', {P::Space, false}}, {u'\r', {P::Return, false}},
    };
    for (const auto& [sign, key] : kSigns) {
        if (sign == c)
            return key;
    }
    for (const auto& [letter, code] : kLetters) {
        // Matched in lower case, with the case kept as the Shift flag: 'Q' finds 24 and gives {24,
        // true}.
        if (c.toLower() == QLatin1Char(letter))
            return std::pair{P::Key(code), c.isUpper()};
    }
    return std::nullopt;
}

// Null until the widget's top-level window has its native window, which showing it creates.
QWindow* windowOf(QWidget& widget)
{
    return widget.window()->windowHandle();
}

} // namespace

void PlatformInput::press(Key key)
{
    sendKey(true, key);
}

void PlatformInput::release(Key key)
{
    sendKey(false, key);
}

void PlatformInput::tap(Key key)
{
    press(key);
    release(key);
}

// "A" becomes Shift down, A down, A up, Shift up. Shift should be up on entry: held by the caller,
// it would turn a plain "a" into "A", and the first capital would release it.
void PlatformInput::type(const QString& text)
{
    for (const QChar c : text) {
        const auto key = keyFor(c);
        Q_ASSERT_X(key, "PlatformInput::type", "a character the keyboard has no key for");
        if (key->second)
            press(Shift);
        tap(key->first);
        if (key->second)
            release(Shift);
    }
}

// As X sends it: the modifiers are those down before the key, and its meaning follows Shift as
// it stands, the key itself aside.
void PlatformInput::sendKey(bool press, Key key)
{
    const std::optional<KeyRow> row = rowOf(key);
    Q_ASSERT_X(row, "PlatformInput::sendKey", "a keycode without a meaning here");
    const bool shifted = held(Shift) && key != Shift;
    // Read before m_down changes below, so Shift's own press carries no modifier and its release
    // carries ShiftModifier.
    const Qt::KeyboardModifiers modifiers = held(Shift) ? Qt::ShiftModifier : Qt::NoModifier;
    const KeyMeaning& meaning = shifted ? row->shifted : row->plain;
    if (press && key == Menu) {
        // Without a focus window there is nothing to open a menu on, and the key press goes out
        // alone. The menu's place is the pointer's, in the window's coordinates.
        if (QWindow* window = QGuiApplication::focusWindow()) {
            const QPoint at = window->mapFromGlobal(QCursor::pos());
            QWindowSystemInterface::handleContextMenuEvent(window, false, at, window->mapToGlobal(at),
                                                           modifiers);
        }
    }
    const quint32 nativeModifiers = held(Shift) ? 1 : 0;
    // X's platform offers a key as a shortcut as it takes it from the display, in the turn that
    // hands it on; a key left queued here has no such turn.
    QWindowSystemInterface::handleExtendedKeyEvent(
        nullptr, stamp(), press ? QEvent::KeyPress : QEvent::KeyRelease, meaning.key, modifiers, key,
        meaning.keysym, nativeModifiers, meaning.text, false, 1, m_delivery == Delivery::Now);
    // Updated only once the event is made, since the modifiers must be those from before the key.
    // As this is a set, a second press of a held key adds nothing and one release lets it go.
    if (press)
        m_down.insert(key);
    else
        m_down.erase(key);
    delivered();
}

void PlatformInput::mouseMove(QWidget& widget, QPoint at)
{
    sendMouse(widget, Qt::NoButton, at, QEvent::MouseMove);
}

void PlatformInput::mousePress(QWidget& widget, Qt::MouseButton button, QPoint at)
{
    sendMouse(widget, button, at, QEvent::MouseButtonPress);
}

void PlatformInput::mouseRelease(QWidget& widget, Qt::MouseButton button, QPoint at)
{
    sendMouse(widget, button, at, QEvent::MouseButtonRelease);
}

// The event is addressed to the top-level window, and Qt finds the widget under the point from
// there. No modifiers are passed on, so a Shift held through press() does not show in mouse
// events.
void PlatformInput::sendMouse(QWidget& widget, Qt::MouseButton button, QPoint at, QEvent::Type type)
{
    // (-1, -1) is the mark for "no point given", so that very point cannot be aimed at.
    if (at == QPoint(-1, -1))
        at = widget.rect().center();
    // Unlike the keys, the buttons change before the event is made, as Qt reports the state after
    // the change: a left press carries the left button, its release no longer does. With left and
    // right down, releasing left leaves right.
    if (type == QEvent::MouseButtonPress)
        m_buttons |= button;
    else if (type == QEvent::MouseButtonRelease)
        m_buttons &= ~button;
    QWidget* top = widget.window();
    // A widget at (10, 20) in its window, aimed at (5, 5), gives (15, 25).
    const QPoint local = widget.mapTo(top, at);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        windowOf(widget), stamp(), local, top->mapToGlobal(local), m_buttons, button, type);
    delivered();
}

ulong PlatformInput::stamp() const
{
    // A time set by stampAs() holds for each later event until it is replaced or cleared.
    return ulong(m_stampAs.value_or(m_clock.monotonicMs()));
}

void PlatformInput::takeQueued()
{
    QWindowSystemInterface::flushWindowSystemEvents();
}

// The flush hands on the whole queue, so after a switch from Queued to Now the first event also
// brings out those still waiting, in their order.
void PlatformInput::delivered()
{
    if (m_delivery == Delivery::Now)
        QWindowSystemInterface::flushWindowSystemEvents();
}

} // namespace testing_support
