/*
 * Keeps the console's case lists in step with the stored and the held cases. A reload reads the
 * rows by status and alert type, looks up the worker names for all lists in one query, then
 * refills each grid and recounts its caption; a close takes a single row off instead. Moves the
 * operator would see are parked in m_forwardTab and m_forwardCases until applyForward() makes
 * them. Cases are followed by id rather than by row number, because a reload or a removal shifts
 * the rows.
 */
#include "cases/caselists.h"

#include "cases/casestore.h"
#include "cases/housekeeping.h"
#include "cases/services.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <exception>
#include <utility>

using localdb::Db;
using localdb::Query;

namespace {

// The case id has to stay the last title: the constructor marks the last column, index 3 here, as
// the id column, and load_case_grids() fills the cells by position in this order.
const QStringList& caseTitles()
{
    static const QStringList titles = {"Date", "Name", "Alert", "Case ID"};
    return titles;
}

const QStringList& alertTitles()
{
    static const QStringList titles = {"Received", "Communication", "Asset",      "Alert",
                                       "Type",     "Alert Content", "Media Type", "case id"};
    return titles;
}

} // namespace

CaseLists::CaseLists(AppState& state, localdb::DataAccess& access, CaseStore& cases, ConsoleHooks& console,
                     QObject* parent)
    : QObject(parent), m_state(state), m_access(access), m_cases(cases), m_console(console),
      m_operatorMessages(
          {"Received", "Communication", "About", "Alert", "Type", "Alert Content", "Stack Data", ""}),
      m_historyCases({"Date", "Name", "Alert", "type", "Case ID"}), m_historyAlerts(alertTitles()),
      m_responders({"Type", "Responder", "Phone", "ID", "Valid", "Note"})
{
    // The case id, the last column of a case list, is cut in the middle where it does not fit.
    for (int tab = 0; tab < kCaseTabs; ++tab) {
        m_caseGrids[size_t(tab)] = std::make_unique<GridModel>(caseTitles());
        m_caseGrids[size_t(tab)]->setIdColumn(int(caseTitles().size()) - 1);
        m_alertGrids[size_t(tab)] = std::make_unique<GridModel>(alertTitles());
    }
    m_historyCases.setIdColumn(m_historyCases.columnCount() - 1);
    // Both arrays start from the built-in captions, so a tab has a caption without a count until
    // recountCaption() first runs for it.
    for (int tab = 0; tab < int(m_captions.size()); ++tab) {
        m_designCaptions[size_t(tab)] = designCaption(tab);
        m_captions[size_t(tab)] = designCaption(tab);
    }
    m_openCaseTimer.setSingleShot(true);
    m_openCaseTimer.setInterval(kOpenCaseMs);
    m_managedCaseTimer.setSingleShot(true);
    m_managedCaseTimer.setInterval(kManagedCaseMs);
    m_closedCaseTimer.setSingleShot(true);
    m_closedCaseTimer.setInterval(kClosedCaseMs);
    // A held case let go is no case of this console's any more: it leaves its list as a closed one
    // does. Its alerts stay among the refused ones, as those of any case that cannot be kept.
    m_cases.onLetGo([this](const CaseStore::CaseRow& row) { takeOffList(row.case_id, row); });
}

QString CaseLists::designCaption(int tab)
{
    static const char* const captions[] = {"Red Alerts UnManaged", "Red Alerts Managed", "Amber Alerts",
                                           "White Messages",       "Operator Messages",  "Case History"};
    return (tab >= 0 && tab < 6) ? QLatin1String(captions[tab]) : QString();
}

// Changes only the base text. The caption on show keeps its old wording until the next
// recountCaption() builds it again.
void CaseLists::setDesignCaption(int tab, const QString& caption)
{
    if (tab >= 0 && tab < int(m_designCaptions.size()))
        m_designCaptions[size_t(tab)] = caption;
}

// The count is read from the grid at the time of the call, so it has to follow the change of rows.
// With three rows in the first list the caption becomes "Red Alerts UnManaged (3)". An unknown tab
// changes nothing and sends no signal.
void CaseLists::recountCaption(int tab)
{
    if (tab == OperatorMessages)
        m_captions[size_t(tab)] =
            QStringLiteral("Operator Case Communication (%1)").arg(m_operatorMessages.entries());
    else if (tab >= 0 && tab < kCaseTabs)
        m_captions[size_t(tab)] =
            QStringLiteral("%1 (%2)").arg(m_designCaptions[size_t(tab)]).arg(caseGrid(tab).entries());
    else if (tab == History)
        m_captions[size_t(tab)] =
            QStringLiteral("%1 (%2)").arg(m_designCaptions[size_t(tab)]).arg(m_historyCases.entries());
    else
        return;
    emit captionChanged(tab, m_captions[size_t(tab)]);
}

bool CaseLists::listsOpenCase(const QString& caseId) const
{
    return std::any_of(m_caseGrids.begin(), m_caseGrids.end(),
                       [&](const std::unique_ptr<GridModel>& grid) { return grid->findCase(caseId) >= 0; });
}

// The tab is only checked to be one of the four case tabs; the search itself covers all four
// lists, so a case that moved from open to managed does not count as gone.
bool CaseLists::caseGone(int tab, const QString& caseId) const
{
    return !caseId.isEmpty() && tab >= 0 && tab < kCaseTabs && !listsOpenCase(caseId);
}

void CaseLists::showTab(int tab)
{
    if (tab == m_currentTab)
        return;
    m_currentTab = tab;
    emit tabShown(tab);
}

// Parks or makes a move. With tab 0 on show, a call for tab 2, case A and a turn sets m_forwardTab
// to 2 and parks A for tab 2; applyForward() then shows tab 2 and selects A. Without the turn, tab
// 2 is out of sight and its row changes at once.
void CaseLists::bringForward(int tab, const QString& caseId, bool turn)
{
    if (tab < 0 || tab >= kCaseTabs)
        return;
    // A turn to the tab already on show cancels an older turn that waits, as the newest request
    // stands.
    if (turn)
        m_forwardTab = tab == m_currentTab ? -1 : tab;
    GridModel& grid = caseGrid(tab);
    const int current = grid.currentRow();
    // The case is already current on the tab that stays up, so nothing needs to move; an older
    // case parked for this list is dropped, or it would pull the operator away later.
    if (tab == m_currentTab && m_forwardTab < 0 && current >= 0 && grid.caseId(current) == caseId) {
        m_forwardCases[size_t(tab)].clear();
        return;
    }
    // A tab about to come up counts as visible too, so its row waits and changes together with the
    // turn.
    if (tab == m_currentTab || tab == m_forwardTab) {
        m_forwardCases[size_t(tab)] = caseId;
        return;
    }
    grid.setCurrentRow(grid.findCase(caseId));
}

void CaseLists::bringBack(int tab, const QString& caseId, bool turn)
{
    if (tab < 0 || tab >= kCaseTabs || !m_forwardCases[size_t(tab)].isEmpty())
        return;
    // A turn that already waits is newer, so only the row is brought back then and the tab to turn
    // to is left alone.
    bringForward(tab, caseId, turn && m_forwardTab < 0);
}

bool CaseLists::forwardWaiting() const
{
    return m_forwardTab >= 0 || std::any_of(m_forwardCases.begin(), m_forwardCases.end(),
                                            [](const QString& c) { return !c.isEmpty(); });
}

// The tab is turned before the rows are set. Each waiting entry is emptied as it is taken, so a
// second call without new requests returns false.
bool CaseLists::applyForward()
{
    if (!forwardWaiting())
        return false;
    // m_forwardTab is reset before showTab() emits tabShown, so a slot of that signal finds no
    // turn waiting.
    if (m_forwardTab >= 0)
        showTab(std::exchange(m_forwardTab, -1));
    for (int tab = 0; tab < kCaseTabs; ++tab) {
        const QString caseId = std::exchange(m_forwardCases[size_t(tab)], QString());
        GridModel& grid = caseGrid(tab);
        // The row is looked up only now, since the list may have been refilled after the move was
        // parked. A case no longer listed leaves the current row as it is.
        if (const int row = caseId.isEmpty() ? -1 : grid.findCase(caseId); row >= 0)
            grid.setCurrentRow(row);
    }
    return true;
}

void CaseLists::dropForward()
{
    m_forwardTab = -1;
    std::fill(m_forwardCases.begin(), m_forwardCases.end(), QString());
}

// Runs a query for this one worker. A failed query is not caught here and reaches the caller.
QString CaseLists::listedName(const QString& assetId, const QString& caseId)
{
    return listedName(accountNames({assetId}), assetId, caseId);
}

QString CaseLists::listedName(const QHash<QString, QString>& names, const QString& assetId,
                              const QString& caseId)
{
    // The keys of names are lower case, so the asset id has to be lowered too or a worker written
    // "Ab1" would be reported missing.
    const auto found = names.constFind(assetId.toLower());
    if (found != names.constEnd())
        return *found;
    return missingWorkerName(assetId, caseId);
}

QString CaseLists::missingWorkerName(const QString& assetId, const QString& caseId)
{
    // Every reload lists the case again; the log says so once.
    if (!m_unknownWorkerCases.contains(caseId)) {
        m_unknownWorkerCases.insert(caseId);
        m_state.log->Writelog(
            QStringLiteral("WARNING - Lone worker %1 of case %2 is not in c_users, listed by its id")
                .arg(cutForLog(assetId), cutForLog(caseId)));
    }
    return assetId;
}

// Public ids compare without letter case, as the users table's column does.
QHash<QString, QString> CaseLists::accountNames(const QSet<QString>& assetIds)
{
    QHash<QString, QString> names;
    // Without ids there is nothing to ask, so a console with no cases does not touch the system
    // database here.
    if (assetIds.isEmpty())
        return names;
    // The ids travel as one JSON array in a single parameter, for example ["a1","b2"], which
    // json_each() turns back into rows. The SQL text stays the same however many ids there are.
    QJsonArray ids;
    for (const QString& id : assetIds)
        ids.append(id);
    Query q(
        m_access, Db::System,
        "SELECT public_id, account_name FROM c_users WHERE public_id IN (SELECT value FROM json_each(?))");
    q.bind(1, QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)));
    while (q.next())
        names.insert(localdb::textOrEmpty(q.column(0)).toLower(), localdb::textOrEmpty(q.column(1)));
    return names;
}

// Reads the stored cases first, then adds the held ones. A database error is logged and not passed
// on: the rows read before it are kept, and the held cases are still added.
std::vector<CaseLists::ListedCase> CaseLists::listedCases(qint16 status, qint16 alertType)
{
    std::vector<ListedCase> rows;
    try {
        Query q(m_access, Db::Message,
                "SELECT open_date, asset_id, alert_type, case_id FROM alertcase WHERE case_status = ? AND "
                "alert_type = ? ORDER BY open_date, case_id");
        q.bind(1, int(status)).bind(2, int(alertType));
        // The query's column order differs from the struct's: column 3 is the case id and column 2
        // the alert type.
        while (q.next())
            rows.push_back({message_date_general(stored_date_text(localdb::textOrEmpty(q.column(0)))),
                            localdb::textOrEmpty(q.column(1)), localdb::textOrEmpty(q.column(3)),
                            qint16(q.column(2).getInt())});
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("load_cases_grid() error - ") + QString::fromUtf8(e.what()));
    }
    for (const CaseStore::HeldCase& held : m_cases.heldCases(status, alertType))
        rows.push_back({held.openDate, held.row.asset_id, held.row.case_id, held.row.alert_type});
    return rows;
}

// Works in three passes: read the cases, read the names, fill the grids. No grid is cleared until
// the reading is over, so an emptied list never waits on the database.
void CaseLists::load_case_grids()
{
    // The earlier value is put back at the end instead of false, so a reload inside another
    // loading step does not end that step's flag.
    const bool saved = m_state.grid_loading;
    m_state.grid_loading = true;
    struct Fill
    {
        int tab;
        std::vector<ListedCase> cases;
    };
    std::vector<Fill> fills;
    // The statuses are appended in the order given, so amber and white list their open cases, held
    // ones included, before the managed ones.
    const auto read = [&](int tab, qint16 alertType, std::initializer_list<qint16> statuses) {
        Fill fill{tab, {}};
        for (qint16 status : statuses) {
            std::vector<ListedCase> cases = listedCases(status, alertType);
            fill.cases.insert(fill.cases.end(), cases.begin(), cases.end());
        }
        fills.push_back(std::move(fill));
    };
    read(RedOpen, ALERT_RED, {CASE_OPEN});
    read(RedManaged, ALERT_RED, {CASE_MANAGED});
    // A hidden list gets no Fill, so its grid and caption are left untouched by the reload.
    if (!m_state.appSettings.dv_hide_amber)
        read(Amber, ALERT_AMBER, {CASE_OPEN, CASE_MANAGED});
    if (!m_state.appSettings.dv_hide_white)
        read(White, ALERT_WHITE, {CASE_OPEN, CASE_MANAGED});

    QHash<QString, QString> names;
    bool namesRead = true;
    try {
        QSet<QString> assetIds;
        for (const Fill& fill : fills)
            for (const ListedCase& c : fill.cases)
                assetIds.insert(c.assetId);
        names = accountNames(assetIds);
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("load_cases_grid() error - ") + QString::fromUtf8(e.what()));
        namesRead = false;
    }
    // The captions change without the tab: a reload leaves the operator where they were.
    for (const Fill& fill : fills) {
        GridModel& grid = caseGrid(fill.tab);
        // The current case has to be remembered by id before clearRows(), as its row number may
        // belong to another case afterwards.
        const int current = grid.currentRow();
        const QString currentCase = current >= 0 ? grid.caseId(current) : QString();
        grid.clearRows();
        std::vector<GridModel::RowData> rows;
        rows.reserve(fill.cases.size());
        for (const ListedCase& c : fill.cases) {
            // A lookup that failed says nothing of the workers: the error line tells why the
            // cases are listed by their ids.
            const QString name = namesRead ? listedName(names, c.assetId, c.caseId) : c.assetId;
            rows.push_back({{c.openDate, name, QString::number(c.alertType), c.caseId}, {}, {}, nullptr});
        }
        grid.appendRows(std::move(rows));
        // The case that was current stays so, where it is still listed: the operator stays on it.
        // Otherwise the last row ends current, as filling the grid row by row would leave it.
        if (grid.entries() > 0) {
            const int kept = currentCase.isEmpty() ? -1 : grid.findCase(currentCase);
            grid.setCurrentRow(kept >= 0 ? kept : grid.entries() - 1);
        }
        recountCaption(fill.tab);
    }
    // The flag is restored before the signal, so slots of reloaded() run with the loading state
    // the caller had.
    m_state.grid_loading = saved;
    emit reloaded();
}

// Returns the number of cases purged.
int CaseLists::purge(const QDate& cutoff)
{
    const QStringList purged = purge_data(m_state, m_access, cutoff);
    for (const QString& caseId : purged)
        m_unstored.forgetCase(caseId);
    // Only lists on show are reloaded. The start-up purge runs before the system file that names
    // the workers is open, and the console's load fills the lists later anyway.
    if (!purged.isEmpty() && m_state.console_loaded)
        load_case_grids();
    return int(purged.size());
}

// The store hands back the row as it stood before the close, which tells the list the case was in.
// For an unknown case it returns nothing and no list changes.
void CaseLists::case_close(const QString& caseId, const QString& comment)
{
    if (const auto before = m_cases.close_case_row(caseId, comment))
        remove_closed_case(caseId, *before);
}

void CaseLists::remove_closed_case(const QString& caseId, const CaseStore::CaseRow& before)
{
    m_unstored.forgetCase(caseId);
    takeOffList(caseId, before);
}

// Picks the list from the alert type and, for red, the status before the change: a managed red
// case is taken off tab 1, any other red one off tab 0. A case of a hidden list returns early,
// with no tab turned and casesChanged() not called.
void CaseLists::takeOffList(const QString& caseId, const CaseStore::CaseRow& before)
{
    int tab = RedOpen;
    bool withGrid = true;
    if (before.alert_type == ALERT_RED) {
        tab = before.case_status == CASE_MANAGED ? RedManaged : RedOpen;
    } else if (before.alert_type == ALERT_AMBER) {
        if (m_state.appSettings.dv_hide_amber)
            return;
        tab = Amber;
    } else if (before.alert_type == ALERT_WHITE) {
        if (m_state.appSettings.dv_hide_white)
            return;
        tab = White;
    } else {
        // An alert type outside the three has no list of its own. No grid or caption is touched,
        // but tab stays RedOpen, and that tab is shown if the case was the selected one.
        withGrid = false;
    }
    const bool onShow = caseId == m_state.appSettings.selected_case.case_id;
    if (withGrid) {
        GridModel& grid = caseGrid(tab);
        const int row = grid.findCase(caseId);
        // The case may not be listed, so a missing row is passed over and the remaining steps
        // still run.
        if (row >= 0)
            grid.removeDataRow(row);
        // A list's alerts of a case that is gone go with it, whichever case is on show.
        GridModel& alerts = alertGrid(tab);
        // An alert list holds the alerts of one case, so its first row tells whose they are.
        if (onShow || (alerts.entries() > 0 && alerts.caseId(0) == caseId))
            alerts.clearRows();
    }
    if (onShow)
        showTab(tab);
    if (withGrid)
        recountCaption(tab);
    // Told last, when the row, the alerts, the tab and the caption already agree.
    m_console.casesChanged();
}
