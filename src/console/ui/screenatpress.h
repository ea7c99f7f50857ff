#pragma once

#include "console/screenframes.h"
#include "console/ui/sentinput.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>

class Clock;
class QInputEvent;
class QKeyEvent;
class QMouseEvent;
class QTableView;
class QWidget;

// The screen the operator pressed on. The window system stamps a press, a key or the keyboard's
// menu as the operator makes it; while it waits to be handed on (the console busy with a slice of
// received packets, or held up by a busy machine) the console may paint other cases. Before the
// input reaches any control, the case that was on the screen at its stamp is put back on show,
// where the console has moved on by itself since, with its list scrolled as it was seen, so that a
// command, its question and the lists act on what the operator saw; a press on a case list chooses
// the row that was under the pointer then, and both presses of a double click the row the first
// saw. Where that case has left its list since, a press or the keyboard's menu does nothing and the
// operator is told. A key in a text box, read-only or not, acts on no case: it puts nothing back
// (the keyboard's menu there is a command as anywhere).
class ScreenAtPress final : public QObject
{
public:
    struct Console
    {
        QWidget& window;
        const Clock& clock;
        // The tab on show and its case on show, none for nothing.
        std::function<std::pair<int, QString>()> onShow;
        // The case list of a tab, none for a tab without one.
        std::function<QTableView*(int tab)> caseList;
        // Puts the tab's case (none: nothing) back on show in it.
        std::function<void(int tab, const QString& caseId)> putBack;
        // The operator acted on a case that has left its list since they saw it.
        std::function<void(const QString& caseId)> caseLeft;
        // The operator's input handed on is under way (input still waiting in Qt's queue is not:
        // what the console paints meanwhile is its own).
        std::function<bool()> inputUnderWay;
        // The display keeps no clock to ask: input is read by its stamps alone, which a step of the
        // display's clock misleads.
        std::function<void()> noDisplayClock;
    };

    explicit ScreenAtPress(Console console);
    ~ScreenAtPress() override;

    // The window has painted what is on show, or come up with it.
    void painted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An input stamped `stamp`, made at `madeAtMs` of our clock, reaches the window: false when it
    // is to do nothing.
    bool reachesWindow(const QInputEvent& input, quint64 stamp, qint64 madeAtMs);
    // A press, or the double click in its place, reaches a case list's viewport: false when it is to
    // do nothing there.
    bool reachesList(QTableView& list, int tab, QMouseEvent& press);
    // The seen frame's case goes back on show, its list scrolled as it was seen: the row at
    // `pointerY` of the list's viewport first, else the case's own.
    void putBack(const ScreenFrames::Frame& seen, std::optional<int> pointerY);
    // The seen frame's list shows its rows where they were seen, to the pixel, and keeps the row at
    // `pointerY` (else the case's own) there while rows come or go, until the list is scrolled.
    void keepListAsSeen(const ScreenFrames::Frame& seen, std::optional<int> pointerY);
    static bool refusedWithItsCaseGone(const QKeyEvent& key);
    // The frame's case is still listed in its tab (or it showed none).
    bool stillListed(const ScreenFrames::Frame& seen) const;
    std::optional<int> listOfViewport(const QObject* viewport) const;
    // Where a press falls on the tab's case list, as a height in its viewport.
    std::optional<int> pointerOnList(const QInputEvent& input, int tab) const;
    // The key goes to a text box, read-only or not, and asks for no menu.
    bool typesInABox(const QKeyEvent& key) const;
    ScreenFrames::Frame frameNow() const;
    // The frame painted last, answered by the display or not.
    const ScreenFrames::Frame* lastPainted() const;
    // The display's time now on our clock, none where it cannot tell it. Every frame painted before
    // has its answer then, and is placed by it.
    std::optional<qint64> readDisplayTime();
    // The frames whose answers have come are on the screen from then on.
    void takeAnswers();
    static std::vector<ScreenFrames::Row> rowsOf(const QTableView& list);

    Console m_console;
    // The rows each tab's case list showed when it last painted.
    std::map<int, std::vector<ScreenFrames::Row>> m_listRows;
    StampClock m_stamps;
    ScreenFrames m_frames;
    // Frames painted whose question to the display has had no answer yet, oldest first.
    struct Asked
    {
        ScreenFrames::Frame frame;
        unsigned question = 0;
        qint64 askedMs = 0;
    };
    std::deque<Asked> m_unanswered;
    // The frame the last stamped press was made on, until the press reaches a case list.
    std::optional<ScreenFrames::Frame> m_pressFrame;
    quint64 m_pressStamp = 0;
    // Presses made on the window so far, and the case the last press on a case list chose (none
    // for no row), by the press it was: the second press of a double click chooses it too.
    quint64 m_presses = 0;
    struct Chosen
    {
        quint64 press = 0;
        int tab = -1;
        QString caseId;
    };
    std::optional<Chosen> m_chosen;
    // The key on its way, until it is let go, leaves the frame on the screen as not seen: it is in
    // a text box, or the case it was made on has left.
    bool m_keyLeavesUnseen = false;
    // The stamp of a keyboard menu that did nothing: its key, which comes next, does nothing either.
    quint64 m_refusedMenuKey = 0;
    // The last press did nothing: where it makes a double click, which Qt hands on right after it,
    // that does nothing either.
    bool m_pressRefused = false;
    bool m_puttingBack = false;
    // The operator's hands have moved what the window shows (a drag, the wheel) since the last paint.
    bool m_operatorMoved = false;
    bool m_resending = false;
    SentInput m_sentInput;
};
