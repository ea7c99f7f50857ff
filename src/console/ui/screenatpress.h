#pragma once

#include "console/screenframes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class Clock;
class QInputEvent;
class QMouseEvent;
class QTableView;
class QWidget;

// The screen the operator pressed on. The window system stamps a press, a key or the keyboard's
// menu as the operator makes it; while it waits to be handed on (the console busy with a slice of
// received packets, or held up by a busy machine) the console may paint other cases. Before the
// input reaches any control, the case that was on the screen at its stamp is put back on show,
// where the console has moved on by itself since, so that a command, its question and the lists act
// on what the operator saw; a press on a case list chooses the row that was under the pointer then.
// Where that case has left its list since, a press or the keyboard's menu does nothing and the
// operator is told.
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
        // The operator's input is under way.
        std::function<bool()> operatorActing;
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
    bool refusedWithItsCaseGone(const QInputEvent& input, int tab) const;
    std::optional<int> listOfViewport(const QObject* viewport) const;
    ScreenFrames::Frame frameNow() const;

    Console m_console;
    StampClock m_stamps;
    ScreenFrames m_frames;
    // The frame the last stamped press was made on, until the press reaches a case list.
    std::optional<ScreenFrames::Frame> m_pressFrame;
    quint64 m_pressStamp = 0;
    // The stamp of a keyboard menu that did nothing: its key, which comes next, does nothing either.
    quint64 m_refusedMenuKey = 0;
    bool m_puttingBack = false;
    // The wheel has turned on the window since the last paint.
    bool m_wheeled = false;
    bool m_resending = false;
};
