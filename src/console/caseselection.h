#pragma once

#include "messages/msgrecord.h"

#include <QObject>
#include <QString>
#include <QTimer>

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

// The case on show: selecting a case row lists the case's messages, responders and lone worker,
// shows its first message and starts its live call; selecting an alert row shows that message.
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

    CaseSelection(AppState& state, localdb::DataAccess& access, CaseLists& lists, Responders& responders,
                  CallRegister& calls, ConsoleHooks& console, CaseDetailsView& view,
                  QObject* parent = nullptr);

    // Set while the console's load runs: no selection moves the keyboard focus then.
    void setConsoleLoading(bool loading) { m_consoleLoading = loading; }

    // Selects the case of the current row of the tab's case grid.
    void get_case_alerts(int tab);
    // Appends the messages to an alerts grid, one row each, every row carrying its message.
    // The lone worker is looked up once, by the first message's asset id.
    void draw_history(GridModel& grid, const std::vector<msg_record>& messages);
    // Appends every message of the case to an alerts grid, as the selection lists them.
    void draw_case_history(GridModel& grid, const QString& caseId);
    // An alert was listed at a data row (0 is the first) of a tab's alerts grid. The one rule for
    // what the details show: they show it only when its case is the one highlighted in the tab
    // on show; a case that has just become that one is put on show with it.
    void alertListed(int tab, int row);
    // Nothing is on show: the lone worker, the message and the responders are emptied.
    void clearCaseDetails();

public slots:
    // The operator (or code) moved the current row of a tab's case grid or alerts grid.
    void caseGrid_EnterCell(int tab);
    void alertGrid_EnterCell(int tab);
    void tmrClickOpenCase_Timer();
    void tmrClickManagedCase_Timer();
    void tmrClickClosedCase_Timer();
    // Telephony: the SIP call has cleared (sip_call_established is 0 again).
    void sipCallCleared();

private:
    // After the console's first fill of the lists nothing is on show yet.
    void showReloadedCase(bool firstFill);
    GridModel* caseGridOf(int tab);
    GridModel* alertGridOf(int tab);
    // The case of a case row becomes the selected case, its row highlighted.
    void selectRow(GridModel& cases, int row);
    // A newly arrived red case that its first alert has put on show already keeps what it
    // shows; what is left to do is its live call. Any other is selected.
    void selectNewRedCase();
    void logLoaded(const GridModel& alerts, const QString& caseId);
    std::vector<msg_record> caseMessages(const char* table, const QString& caseId);
    void showCaseDetails(const QString& caseId);
    void load_case_responders(const QString& caseId);
    void rebuild_responders(const QString& caseId);
    void showCaseMessage(GridModel& alerts, int row);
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
    // The case whose lone worker, responders and message the details show; empty for none.
    QString m_caseOnShow;
    // The case whose live call starts once the SIP call before it has cleared.
    QString m_playWhenCleared;
    QTimer m_reselectPoll;
    qint64 m_reselectDeadline = 0;
};
