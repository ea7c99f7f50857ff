#pragma once

#include "cases/casestore.h"
#include "cases/gridmodel.h"
#include "cases/unstoredalerts.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <array>
#include <memory>

struct AppState;
class ConsoleHooks;

namespace localdb {
class DataAccess;
}

// The console's case tabs as models: per case tab its case list and the alert list of the case
// on show, the operator-message list, the tab captions with their counts, the current tab and
// the two one-shot selection timers. The message handler and the case store write them; the
// console shows them.
class CaseLists : public QObject
{
    Q_OBJECT

public:
    enum Tab
    {
        RedOpen = 0,
        RedManaged = 1,
        Amber = 2,
        White = 3,
        OperatorMessages = 4,
        History = 5
    };
    static constexpr int kCaseTabs = 4;
    static constexpr int kOpenCaseMs = 1500;
    static constexpr int kManagedCaseMs = 100;
    static constexpr int kClosedCaseMs = 100;

    CaseLists(AppState& state, localdb::DataAccess& access, CaseStore& cases, ConsoleHooks& console,
              QObject* parent = nullptr);

    GridModel& caseGrid(int tab) { return *m_caseGrids[size_t(tab)]; }
    GridModel& alertGrid(int tab) { return *m_alertGrids[size_t(tab)]; }
    GridModel& operatorMessages() { return m_operatorMessages; }
    GridModel& historyCases() { return m_historyCases; }
    GridModel& historyAlerts() { return m_historyAlerts; }
    // The responders of the case on show.
    GridModel& responders() { return m_responders; }

    // The caption a tab has at design; the console hands in the translated ones at its load.
    static QString designCaption(int tab);
    void setDesignCaption(int tab, const QString& caption);
    QString tabCaption(int tab) const { return m_captions[size_t(tab)]; }
    // "<design caption> (<entries>)" for a case tab and the history, "Operator Case
    // Communication (<n>)" for the operator messages.
    void recountCaption(int tab);
    int currentTab() const { return m_currentTab; }
    void showTab(int tab);
    // The program brings a case forward: its row becomes current in the tab's list and, with
    // `turn`, the tab comes up. A move the operator would see (in the list on show, or a turn)
    // waits until the console applies it together with the rest of what it shows; the latest
    // of each kind stands. A move in a list out of sight is made at once.
    void bringForward(int tab, const QString& caseId, bool turn);
    bool forwardWaiting() const;
    // Brings a case forward again that was on show before: a move that waits already is newer,
    // and stands.
    void bringBack(int tab, const QString& caseId, bool turn);
    // Makes the moves that wait; false when none did.
    bool applyForward();
    // The operator's own choice stands over the moves that wait.
    void dropForward();

    QTimer& tmrClickOpenCase() { return m_openCaseTimer; }
    QTimer& tmrClickManagedCase() { return m_managedCaseTimer; }
    // Nothing starts it; its handler does nothing.
    QTimer& tmrClickClosedCase() { return m_closedCaseTimer; }

    // Cases open and not taken by anyone: what keeps the red alarm going.
    int unmanagedRedCases() const { return m_caseGrids[RedOpen]->entries(); }
    // One of the four lists of open cases holds the case.
    bool listsOpenCase(const QString& caseId) const;
    // A case a command asked about in the list of a tab that no list of open cases holds any
    // longer: the server has closed it. A case of the history, closed already, never goes, nor
    // does no case at all.
    bool caseGone(int tab, const QString& caseId) const;

    // Fills the four case lists from the message database and sets their captions; the tab
    // shown stays. The cases of one status come in open_date order, then by case id, and the
    // cases held without a row after them. Each list keeps its current case where it is still
    // listed; otherwise its last row becomes current.
    void load_case_grids();
    // Purges the alert data up to the cut-off day, with the refused alerts kept for the cases
    // purged, and, once the console has loaded, reloads the lists when anything went.
    int purge(const QDate& cutoff);
    // Closes the case row and takes the case off its list.
    void case_close(const QString& caseId, const QString& comment);
    // Takes a case whose row was closed off its list, as the row stood before the close, and
    // lets its refused alerts go. The console turns to that list only when the case was the
    // selected one: another case being worked on stays as it is.
    void remove_closed_case(const QString& caseId, const CaseStore::CaseRow& before);
    // The alerts the inbox refused but the operator was shown, listed again with their case.
    UnstoredAlerts& unstored() { return m_unstored; }
    CaseStore& cases() { return m_cases; }

    // The name a case is listed under: the lone worker's account name, or, when the lone worker
    // is missing from the users table, the case's asset id (logged once per case and run), so
    // that no alert is hidden.
    QString listedName(const QString& assetId, const QString& caseId);
    // The name of a case whose lone worker is missing from the users table: its asset id.
    QString missingWorkerName(const QString& assetId, const QString& caseId);

signals:
    // The lists were filled again from the database.
    void reloaded();
    void captionChanged(int tab, const QString& caption);
    // Another tab became the shown one.
    void tabShown(int tab);

private:
    struct ListedCase
    {
        QString openDate;
        QString assetId;
        QString caseId;
        qint16 alertType = 0;
    };
    std::vector<ListedCase> listedCases(qint16 status, qint16 alertType);
    // Takes the case off the list its row puts it in, with what is on show of it.
    void takeOffList(const QString& caseId, const CaseStore::CaseRow& before);
    // The account names of the lone workers, keyed by lower-case public id, in one query.
    QHash<QString, QString> accountNames(const QSet<QString>& assetIds);
    QString listedName(const QHash<QString, QString>& names, const QString& assetId, const QString& caseId);

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseStore& m_cases;
    ConsoleHooks& m_console;
    std::array<std::unique_ptr<GridModel>, kCaseTabs> m_caseGrids;
    std::array<std::unique_ptr<GridModel>, kCaseTabs> m_alertGrids;
    GridModel m_operatorMessages;
    GridModel m_historyCases;
    GridModel m_historyAlerts;
    GridModel m_responders;
    std::array<QString, 6> m_designCaptions;
    std::array<QString, 6> m_captions;
    int m_currentTab = 0;
    // What waits to be brought forward: the tab to turn to (-1 for none), and per case tab the
    // case to make current (empty for none).
    int m_forwardTab = -1;
    std::array<QString, kCaseTabs> m_forwardCases;
    QTimer m_openCaseTimer;
    QTimer m_managedCaseTimer;
    QTimer m_closedCaseTimer;
    QSet<QString> m_unknownWorkerCases;
    UnstoredAlerts m_unstored;
};
