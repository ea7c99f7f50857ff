#pragma once

#include "messages/msgrecord.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <limits>
#include <vector>

struct AppState;
class CallRegister;
class CaseDetailsView;
class CaseLists;
class ConsoleHooks;
class GridModel;
class Responders;

namespace localdb {
class DataAccess;
}

// The case on show, by one rule: the selected case, the alert list, the lone worker's details,
// the responders and the message in the details all belong to the case highlighted in the case
// list of the tab on show, and the message is that of the alert row highlighted in its list.
// Where no case row of the tab on show is current, nothing is on show and the case commands
// have no case to act on. Whatever changes the lists, the current rows, the tab on show or the
// selected case (a message, either side's close, a take, a tab turn, a click, a timer, a reload)
// says so here, and showTabCase() alone sets the details by it.
// Tabs are the case tabs of CaseLists: 0 to 3, and 5 for the history. Nothing here waits: a live
// call that must wait for the previous SIP call to clear starts when telephony says it has.
class CaseSelection : public QObject
{
    Q_OBJECT

public:
    // How long a newly arrived red case waits for lists held busy (by a question) before it is
    // given up.
    static constexpr int kReselectLimitMs = 30000;
    static constexpr int kReselectPollMs = 100;
    static constexpr int kForwardIntervalMs = 250;
    // A backlog whose slices stop coming (its connection and host window gone) counts as
    // through after this long.
    static constexpr int kBacklogStaleMs = 1000;
    // How often a case held back while the operator is at the console looks whether they are done,
    // besides the end of their input: input that waited to be handled may have started nothing.
    static constexpr int kOperatorWaitMs = 25;

    CaseSelection(AppState& state, localdb::DataAccess& access, CaseLists& lists, Responders& responders,
                  CallRegister& calls, ConsoleHooks& console, CaseDetailsView& view,
                  QObject* parent = nullptr);

    // Set while the console's load runs: no selection moves the keyboard focus then.
    void setConsoleLoading(bool loading) { m_consoleLoading = loading; }

    // The operator (or code for them) chose the case of the current row of the tab's case grid:
    // it is drawn afresh from what is stored and its live call started. Only the tab on show
    // has a case to choose.
    void get_case_alerts(int tab);
    // Appends the messages to an alerts grid, one row each, every row carrying its message.
    // The lone worker is looked up once, by the first message's asset id.
    void draw_history(GridModel& grid, const std::vector<msg_record>& messages);
    // Appends every message of the case to an alerts grid, as the selection lists them: the
    // incoming ones, those the inbox refused, then the outgoing ones.
    void draw_case_history(GridModel& grid, const QString& caseId);
    // The lists changed under the handler or the case store: what is on show follows them once
    // the messages at hand are handled (at the end of the dispatcher's slice, when it has one).
    void casesChanged();
    // The dispatcher has handled a slice of what it received, and the window may paint next: what
    // is on show follows the lists now, as one. While more waits behind the slice, the cases
    // brought forward come on show, and the window paints, at most once every kForwardIntervalMs,
    // in the slice's own turn; meanwhile what is on show stays (or, its case gone from its list,
    // nothing is), and the highlight with it. While the operator is at the console (from a press
    // until what it started has ended) no case is brought on show: they come once the operator is
    // done.
    void sliceHandled(bool backlogWaits);
    // Runs while the console counts a backlog that the dispatcher has not said is through.
    const QTimer& backlogStaleTimer() const { return m_backlogStale; }

public slots:
    // The operator turned to a tab: its highlighted case is chosen, unless it is on show already.
    // The operator's choice stands: what waited to be brought forward from before it is dropped.
    void tabTurned();
    // The operator moved the current row of a tab's case grid (or landed on it in place): its
    // case is chosen, and what waited to be brought forward from before is dropped.
    void caseRowChosen(int tab);
    // The operator moved the current row of a tab's alerts grid (or landed on it in place): its
    // message is shown, and what waited to be brought forward from before is dropped.
    void alertRowChosen(int tab);
    // The operator (or code) moved the current row of a tab's case grid or alerts grid.
    void caseGrid_EnterCell(int tab);
    void alertGrid_EnterCell(int tab);
    // The operator's input has ended: what waited for them to be done comes on show.
    void operatorDone();
    // The operator pressed with the tab's case (none: nothing) on the screen, and the console has
    // brought another on show since: it is on show again in its tab, painted, for what the press
    // does, and what the console brought waits until the operator is done (unless a newer case
    // waits to come already). A case that has left the tab's list leaves nothing on show there.
    void putBack(int tab, const QString& caseId);
    void tmrClickOpenCase_Timer();
    void tmrClickManagedCase_Timer();
    void tmrClickClosedCase_Timer();
    // Telephony: the SIP call has cleared (sip_call_established is 0 again).
    void sipCallCleared();

private:
    enum class Choice
    {
        // The program changed the lists: a case that comes on show starts no live call.
        Follow,
        // The operator turned to the tab: a case that comes on show is chosen.
        Turn,
        // The case is chosen, even when it is on show already.
        Select,
    };
    // What the lists brought forward is applied, and what is on show follows.
    void follow();
    // What is on show follows the lists a reload left, once, and is painted.
    void showReload();
    // A timer that selects a case the lists brought forward shows it first.
    void followForward();
    void paintUpToDate();
    // The one place that sets what is on show by the rule above.
    void showTabCase(Choice choice);
    void showNothing(GridModel* cases, GridModel* alerts);
    // The case of the row becomes the one on show: selected, highlighted, its alerts drawn from
    // what is stored, its lone worker and responders shown.
    void putOnShow(GridModel& cases, GridModel& alerts, int row);
    // The message of the alerts grid's current row goes to the details.
    void showCurrentAlert(GridModel& alerts);
    GridModel* caseGridOf(int tab);
    GridModel* alertGridOf(int tab);
    // The case of the current row of the tab's list is selected, unless it is on show already:
    // then only its live call starts again.
    void selectUnlessOnShow(int tab);
    void logLoaded(const GridModel& alerts, const QString& caseId);
    std::vector<msg_record> caseMessages(const char* table, const QString& caseId);
    void showCaseDetails(const QString& caseId);
    void load_case_responders(const QString& caseId);
    void rebuild_responders(const QString& caseId);
    void startLiveCall(const QString& caseId);
    void playUnlessSilent();
    void reselectWhenFree();

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseLists& m_lists;
    Responders& m_responders;
    CallRegister& m_calls;
    ConsoleHooks& m_console;
    CaseDetailsView& m_view;
    bool m_consoleLoading = false;
    // What the details show: the case and the tab it is on show in, the alert row (its grid's
    // serial) whose message the details show; empty, -1 and 0 for none.
    QString m_caseOnShow;
    int m_tabOnShow = -1;
    quint64 m_alertOnShow = 0;
    bool m_followDue = false;
    // The lists were reloaded and what is on show has not followed them yet.
    bool m_reloadToShow = false;
    bool m_followQueued = false;
    // The dispatcher's last slice left more waiting: its next slice's end follows the lists.
    bool m_backlog = false;
    qint64 m_lastUpToDateMs = std::numeric_limits<qint64>::min() / 2;
    // The case whose live call starts once the SIP call before it has cleared.
    QString m_playWhenCleared;
    QTimer m_reselectPoll;
    QTimer m_backlogStale;
    QTimer m_operatorWait;
    qint64 m_reselectDeadline = 0;
};
