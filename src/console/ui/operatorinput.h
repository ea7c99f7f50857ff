#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// Whether the operator is in the middle of something begun in one window: from a press of a mouse
// button or a key on it, or a context menu asked for there, until every button and key is up again
// and what the input started has ended: the event loops its questions, menus and print dialog run
// have returned, and the modal dialogs it opened meanwhile have closed. That is read as asked; the input is
// let go at the next turn of the event loop it came from that finds it over (or a settle tick after), so that
// a later box of someone else's is not taken for one of its own. Only what the input's own events
// open belongs to it: a box the program raises by itself meanwhile (a message from the server, say),
// and the event loop it runs, hold nothing.
//
// A key is told by the physical key, not its code: the code follows the modifiers of the moment,
// so "?" pressed under Shift comes back as "/" once Shift is up. A key made up without a physical
// key (by a program or a test) is let go by any release that has none either. Where the display
// tells what it holds down, a key or button it has up is up here too, though its release never
// came: after any release, and at a settle tick once the display has said so twice with no input
// between, so that a release still on its way is not overtaken. What the display has down never
// starts a hold: it may be another program's.
//
// Input the window system has handed over and Qt has yet to deliver (a press queued behind a slice
// of received packets, or one Qt has read from the X display and not yet queued) counts as the
// operator acting, so that no case comes on show only to be put back at once for the press that was
// made before it.
class OperatorInput final : public QObject
{
public:
    static constexpr int kSettleTickMs = 25;

    // `ended` is called as the input is let go.
    OperatorInput(QWidget& window, std::function<void()> ended);
    ~OperatorInput() override;

    // The input is under way, or more waits in Qt's queue to be handed on.
    bool acting() const;
    // The input handed on is under way: what the window paints meanwhile is of its doing.
    bool underWay() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressed();
    void released();
    // Whether what the input started goes on, as far as the window can tell from here.
    bool going() const;
    void settleLater();
    void settle();
    void settleTick();
    void forgetAll();
    // The input's own events are being handled: what opens now is the input's.
    void dispatching();
    bool anyUp(const std::vector<QPointer<QWidget>>& windows) const;

    QWidget& m_window;
    std::function<void()> m_ended;
    bool m_acting = false;
    // The event-loop level the first press came at.
    int m_loopLevel = 0;
    Qt::MouseButtons m_buttons;
    // The keys down, by their native scan codes (by their codes where the platform gives none).
    QSet<quint64> m_keys;
    // The modal dialogs the input's events opened, and those opened meanwhile by anything else.
    std::vector<QPointer<QWidget>> m_dialogs;
    std::vector<QPointer<QWidget>> m_othersDialogs;
    // Nothing goes on but the event loops that the input's question or menu ran, whose end comes
    // with the next event in the loop the input came from.
    bool m_settleInItsLoop = false;
    // An event of the input's is being handled, at this event-loop level, or in a loop it opened.
    bool m_dispatching = false;
    int m_dispatchLevel = 0;
    QTimer m_settleTick;
    // Counts the presses and releases seen; the tick's reading of the display stands once a second
    // tick reads the same with this unchanged.
    quint64 m_inputSeen = 0;
    std::optional<quint64> m_allUpSince;
};
