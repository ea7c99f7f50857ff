#include "console/caseselection.h"

#include "cases/caselists.h"
#include "cases/gridmodel.h"
#include "cases/responders.h"
#include "cases/services.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "console/casedetailsview.h"
#include "console/gridloadinghold.h"
#include "console/messageview.h"
#include "localdb/dataaccess.h"
#include "localdb/lookups.h"
#include "localdb/userlookups.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "schema/dbfile.h"
#include "schema/rules.h"

#include <exception>
#include <string>
#include <utility>

using localdb::Db;
using localdb::Query;

namespace {

constexpr char kDateText[] = "yyyy/MM/dd hh:mm:ss";

const char* caseGridName(int tab)
{
    switch (tab) {
    case CaseLists::RedManaged:
        return "grid_managedcases";
    case CaseLists::Amber:
        return "grid_opencases_amber";
    case CaseLists::White:
        return "grid_opencases_white";
    case CaseLists::History:
        return "grid_historycases";
    default:
        return nullptr;
    }
}

const char* alertGridName(int tab)
{
    switch (tab) {
    case CaseLists::RedOpen:
        return "grid_opencases_alerts";
    case CaseLists::RedManaged:
        return "grid_managedcases_alerts";
    default:
        return nullptr;
    }
}

// The message of an alert row; a row written without one reads as its text and media type.
msg_record rowRecord(const GridModel& grid, int row)
{
    if (const msg_record* stored = grid.record(row))
        return *stored;
    msg_record m;
    m.message_text = grid.cell(row, 5);
    m.media_type = qint16(grid.cell(row, 6).toInt());
    m.message_source_id = grid.caseId(row);
    return m;
}

} // namespace

CaseSelection::CaseSelection(AppState& state, localdb::DataAccess& access, CaseLists& lists,
                             Responders& responders, CallRegister& calls, ConsoleHooks& console,
                             CaseDetailsView& view, QObject* parent)
    : QObject(parent), m_state(state), m_access(access), m_lists(lists), m_responders(responders),
      m_calls(calls), m_console(console), m_view(view)
{
    connect(&lists.tmrClickOpenCase(), &QTimer::timeout, this, &CaseSelection::tmrClickOpenCase_Timer);
    connect(&lists.tmrClickManagedCase(), &QTimer::timeout, this, &CaseSelection::tmrClickManagedCase_Timer);
    connect(&lists.tmrClickClosedCase(), &QTimer::timeout, this, &CaseSelection::tmrClickClosedCase_Timer);
    m_reselectPoll.setInterval(kReselectPollMs);
    connect(&m_reselectPoll, &QTimer::timeout, this, &CaseSelection::reselectWhenFree);
    m_backlogStale.setSingleShot(true);
    m_backlogStale.setInterval(kBacklogStaleMs);
    connect(&m_backlogStale, &QTimer::timeout, this, [this] { sliceHandled(false); });
    m_operatorWait.setInterval(kOperatorWaitMs);
    connect(&m_operatorWait, &QTimer::timeout, this, &CaseSelection::operatorDone);
    // Queued: whoever reloaded may still move the current rows (the console's load does), and
    // the case shown must be the one left current. Until then the screen keeps what it showed: the
    // rows come back without their highlight, a new current row without its case. Nothing the
    // operator did lets that be painted: what it changed is painted with the reload, at once.
    connect(&lists, &CaseLists::reloaded, this, [this] {
        m_reloadToShow = true;
        m_view.holdPaintsFirmly();
    });
    connect(&lists, &CaseLists::reloaded, this, &CaseSelection::showReload, Qt::QueuedConnection);
    // Whoever brings a tab up may still choose its row; the operator's own turn comes as tabTurned().
    connect(&lists, &CaseLists::tabShown, this, &CaseSelection::casesChanged);
}

GridModel* CaseSelection::caseGridOf(int tab)
{
    if (tab >= 0 && tab < CaseLists::kCaseTabs)
        return &m_lists.caseGrid(tab);
    return tab == CaseLists::History ? &m_lists.historyCases() : nullptr;
}

GridModel* CaseSelection::alertGridOf(int tab)
{
    if (tab >= 0 && tab < CaseLists::kCaseTabs)
        return &m_lists.alertGrid(tab);
    return tab == CaseLists::History ? &m_lists.historyAlerts() : nullptr;
}

void CaseSelection::get_case_alerts(int tab)
{
    GridModel* cases = caseGridOf(tab);
    if (!cases || !alertGridOf(tab) || tab != m_lists.currentTab())
        return;
    if (cases->entries() == 0)
        m_state.log->Writelog(QStringLiteral("get_case_alerts() No Cases Available"));
    showTabCase(Choice::Select);
}

void CaseSelection::casesChanged()
{
    m_followDue = true;
    if (m_backlog || std::exchange(m_followQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_followQueued = false;
            if (m_followDue && !m_backlog)
                follow();
        },
        Qt::QueuedConnection);
}

void CaseSelection::sliceHandled(bool backlogWaits)
{
    // A slice handled before the reload's own turn, its reloader done, shows it before it paints.
    showReload();
    m_backlog = backlogWaits;
    if (backlogWaits)
        m_backlogStale.start();
    else
        m_backlogStale.stop();
    // While a backlog waits, the console is brought up to date and painted a few times a second;
    // doing so after every slice would cost a starved machine more than the packets themselves.
    const qint64 now = m_state.clock->monotonicMs();
    const bool upToDate = !backlogWaits || now - m_lastUpToDateMs >= kForwardIntervalMs;
    if (upToDate)
        m_lastUpToDateMs = now;
    if (m_followDue) {
        if (upToDate)
            follow();
        else
            // Rows that came or went keep their highlight where it was; a case on show that has
            // left its list leaves nothing on show.
            showTabCase(Choice::Follow);
    }
    m_view.holdPaints(!upToDate);
    // The next slice is queued already, ahead of the window's own request to paint.
    if (upToDate && backlogWaits)
        m_view.paintNow();
}

void CaseSelection::follow()
{
    m_followDue = false;
    bool brought = false;
    if (!m_view.operatorActing())
        brought = m_lists.applyForward();
    else if (m_lists.forwardWaiting())
        m_operatorWait.start();
    showTabCase(Choice::Follow);
    // A case brought on show is on the screen before the operator can act on it.
    if (brought)
        paintUpToDate();
}

void CaseSelection::showReload()
{
    if (!std::exchange(m_reloadToShow, false))
        return;
    showTabCase(Choice::Turn);
    paintUpToDate();
}

void CaseSelection::followForward()
{
    if (m_lists.forwardWaiting())
        follow();
}

void CaseSelection::operatorDone()
{
    if (m_view.operatorActing())
        return;
    m_operatorWait.stop();
    followForward();
}

void CaseSelection::putBack(int tab, const QString& caseId)
{
    GridModel* cases = caseGridOf(tab);
    if (!cases)
        return;
    const int tabNow = m_lists.currentTab();
    const GridModel* casesNow = caseGridOf(tabNow);
    const int rowNow = casesNow ? casesNow->currentRow() : -1;
    const QString caseNow = rowNow >= 0 ? casesNow->caseId(rowNow) : QString();
    m_lists.showTab(tab);
    cases->setCurrentRow(caseId.isEmpty() ? -1 : cases->findCase(caseId));
    if (!caseNow.isEmpty())
        m_lists.bringBack(tabNow, caseNow, tabNow != tab);
    showTabCase(Choice::Follow);
    paintUpToDate();
}

void CaseSelection::caseRowChosen(int tab)
{
    m_lists.dropForward();
    caseGrid_EnterCell(tab);
    paintUpToDate();
}

void CaseSelection::alertRowChosen(int tab)
{
    m_lists.dropForward();
    alertGrid_EnterCell(tab);
    paintUpToDate();
}

// What is on show is on the screen at once, and a while before anything else comes on show: the
// operator's choice, a case brought forward, what a reload left.
void CaseSelection::paintUpToDate()
{
    m_lastUpToDateMs = m_state.clock->monotonicMs();
    m_view.holdPaints(false);
    m_view.paintNow();
}

void CaseSelection::tabTurned()
{
    m_lists.dropForward();
    showTabCase(Choice::Turn);
    paintUpToDate();
}

void CaseSelection::showTabCase(Choice choice)
{
    const int tab = m_lists.currentTab();
    GridModel* cases = caseGridOf(tab);
    GridModel* alerts = alertGridOf(tab);
    const int row = cases ? cases->currentRow() : -1;
    if (!alerts || row < 0) {
        showNothing(cases, alerts);
        return;
    }
    const GridLoadingHold loading(m_state);
    const QString caseId = cases->caseId(row);
    const bool onShow =
        tab == m_tabOnShow && caseId == m_caseOnShow && caseId == m_state.appSettings.selected_case.case_id;
    m_tabOnShow = tab;
    if (choice == Choice::Select || (choice == Choice::Turn && !onShow)) {
        putOnShow(*cases, *alerts, row);
        m_calls.stop_audio_stream();
        showCurrentAlert(*alerts);
        startLiveCall(caseId);
        logLoaded(*alerts, caseId);
    } else if (!onShow) {
        // A case the program put in front of the operator (one that has just arrived, one moved to
        // the managed list): its timer starts its live call.
        putOnShow(*cases, *alerts, row);
        showCurrentAlert(*alerts);
        logLoaded(*alerts, caseId);
    } else {
        // Rows drawn again (a reload) come without the highlight; an alert listed for the case
        // has become the current alert row.
        if (cases->highlightedRow() != row)
            cases->moveHighlight(row, 0);
        if (alerts->rowSerial(alerts->currentRow()) != m_alertOnShow)
            showCurrentAlert(*alerts);
    }
    m_view.setCaseChosen(true);
}

void CaseSelection::showNothing(GridModel* cases, GridModel* alerts)
{
    const GridLoadingHold loading(m_state);
    m_playWhenCleared.clear();
    m_state.appSettings.selected_case.case_id.clear();
    if (cases)
        cases->moveHighlight(-1, 0);
    if (alerts)
        alerts->clearRows();
    m_tabOnShow = m_lists.currentTab();
    m_alertOnShow = 0;
    if (!std::exchange(m_caseOnShow, QString()).isEmpty())
        m_view.clear_case_details();
    m_view.setCaseChosen(false);
}

void CaseSelection::putOnShow(GridModel& cases, GridModel& alerts, int row)
{
    // A live call still waiting for the one before it belongs to the case left behind.
    m_playWhenCleared.clear();
    selected_case_record& selected = m_state.appSettings.selected_case;
    selected.case_id = cases.caseId(row);
    selected.alert_type = qint16(cases.cell(row, cases.columnCount() - 2).toInt());
    cases.moveHighlight(row, 0);
    alerts.clearRows();
    draw_case_history(alerts, selected.case_id);
    if (alerts.entries() > 0)
        alerts.setCurrentRow(0);
    showCaseDetails(selected.case_id);
}

void CaseSelection::showCurrentAlert(GridModel& alerts)
{
    const int row = alerts.currentRow();
    m_alertOnShow = alerts.rowSerial(row);
    const MessageViewDecision decision =
        row < 0 ? show_case_message(0, msg_record()) : show_case_message(row + 1, rowRecord(alerts, row));
    m_view.applyMessageView(decision);
    if (decision.loadLiveCall)
        m_calls.load_live_call(m_state.appSettings.selected_case.case_id);
}

void CaseSelection::logLoaded(const GridModel& alerts, const QString& caseId)
{
    m_state.log->Writelog(
        alerts.entries() == 0
            ? QStringLiteral("get_case_alerts() no case records found")
            : QStringLiteral("get_case_alerts() Case %1 loaded successfully").arg(cutForLog(caseId)));
}

// Incoming messages first, then outgoing ones, drawn alike. The alerts the inbox refused come
// with the incoming ones, as the newest of them.
void CaseSelection::draw_case_history(GridModel& grid, const QString& caseId)
{
    std::vector<msg_record> incoming = caseMessages("inbox", caseId);
    std::vector<msg_record> unstored = m_lists.unstored().ofCase(caseId);
    if (m_state.appSettings.lw_sort_descending)
        incoming.insert(incoming.begin(), std::make_move_iterator(unstored.rbegin()),
                        std::make_move_iterator(unstored.rend()));
    else
        incoming.insert(incoming.end(), std::make_move_iterator(unstored.begin()),
                        std::make_move_iterator(unstored.end()));
    draw_history(grid, incoming);
    draw_history(grid, caseMessages("outbox", caseId));
}

std::vector<msg_record> CaseSelection::caseMessages(const char* table, const QString& caseId)
{
    std::vector<msg_record> messages;
    const std::string sql =
        std::string(
            "SELECT server_id, message_id, message_text, message_date, message_from, message_from_name, "
            "message_to, message_to_name, message_type, message_type_text, message_source_id, "
            "message_source_pid, message_status, message_response, message_style, "
            "message_mobile_address, asset_id, wemb_id, brell_id, zrv_team_id, tessary_team_id, "
            "zrv_server_id, alert_type, media_type, broadcast_response, rt_status, mirrored_connection "
            "FROM ") +
        table + " WHERE message_source_id = ? ORDER BY seq_num " +
        (m_state.appSettings.lw_sort_descending ? "DESC" : "ASC");
    try {
        Query q(m_access, Db::Message, sql.c_str());
        q.bind(1, caseId);
        while (q.next()) {
            // A message without an alert type has no row in the list.
            if (q.column("alert_type").isNull())
                continue;
            const auto text = [&](const char* column) { return localdb::textOrEmpty(q.column(column)); };
            msg_record m;
            m.packet_code = QStringLiteral("MSG");
            m.server_id = text("server_id");
            m.message_id = text("message_id");
            m.message_text = text("message_text");
            m.message_date = stored_date_text(text("message_date"));
            m.message_from = text("message_from");
            m.message_from_name = text("message_from_name");
            m.message_to = text("message_to");
            m.message_to_name = text("message_to_name");
            m.message_type = text("message_type");
            m.message_type_text = text("message_type_text");
            m.message_source_id = text("message_source_id");
            m.message_source_pid = text("message_source_pid");
            m.message_status = qint16(q.column("message_status").getInt());
            m.message_response = localdb::flag(q.column("message_response"));
            m.message_style = text("message_style");
            m.message_mobile_address = text("message_mobile_address");
            m.asset_id = text("asset_id");
            m.wemb_id = text("wemb_id");
            m.brell_id = text("brell_id");
            m.zrv_team_id = text("zrv_team_id");
            m.tessary_team_id = text("tessary_team_id");
            m.zrv_server_id = text("zrv_server_id");
            m.alert_type = qint16(q.column("alert_type").getInt());
            m.media_type = qint16(q.column("media_type").getInt());
            m.broadcast_response = localdb::flag(q.column("broadcast_response"));
            m.rt_status = q.column("rt_status").getInt();
            m.mirrored_connection = localdb::flag(q.column("mirrored_connection"));
            m.parse_ok = true;
            messages.push_back(std::move(m));
        }
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("get_case_alerts() error - ") + QString::fromUtf8(e.what()));
    }
    return messages;
}

void CaseSelection::draw_history(GridModel& grid, const std::vector<msg_record>& messages)
{
    if (messages.empty())
        return;
    user_profile worker;
    try {
        localdb::db_get_user_profile(m_access, messages.front().asset_id, 0, worker);
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("draw_history() error ") + QString::fromUtf8(e.what()));
        return;
    }
    const QString name = worker.found ? worker.account_name : QString();
    const QString publicId = worker.found ? worker.public_id : QString();
    std::vector<GridModel::RowData> rows;
    rows.reserve(messages.size());
    for (const msg_record& m : messages)
        rows.push_back(
            {{message_date_general(m.message_date),
              QStringLiteral("From: %1\rTo: %2\rAbout: %3").arg(m.message_from_name, m.message_to_name, name),
              publicId, QString(), QString(), m.message_text, QString::number(m.media_type),
              m.message_source_id},
             {QString(), QString(), QString(), image_list_key(get_alert_type_name(m.alert_type)),
              image_list_key(get_media_type_name(m.media_type))},
             {GridModel::Background::Light},
             std::make_unique<msg_record>(m)});
    grid.appendRows(std::move(rows));
    // The last row drawn is the current one, as drawing row by row leaves it.
    grid.setCurrentRow(grid.entries() - 1);
}

// Nothing of the case shown before may stay beside this one: a case whose lone worker is not in
// the users table shows the worker's id, as its list does, and no other worker's name or numbers.
void CaseSelection::showCaseDetails(const QString& caseId)
{
    m_caseOnShow = caseId;
    m_lists.responders().clearRows();
    try {
        // A case held without its row has its lone worker all the same.
        const QString assetId = m_lists.cases().read_case(caseId).value_or(CaseStore::CaseRow{}).asset_id;
        user_profile worker;
        if (!assetId.isEmpty()) {
            load_case_responders(caseId);
            localdb::db_get_user_profile(m_access, assetId, 0, worker);
        }
        if (!worker.found) {
            for (int box = 0; box < 5; ++box)
                m_view.setProfileText(box, box == 0 || box == 3 ? assetId : QString());
            return;
        }
        m_view.setProfileText(0, worker.account_name);
        m_view.setProfileText(1, worker.phone_1);
        m_view.setProfileText(2, worker.phone_2);
        m_view.setProfileText(3, worker.public_id);
        m_view.setProfileText(4, worker.account_info);
        // The account information as it stood when the case was opened.
        Query q(m_access, Db::Message, "SELECT account_info FROM alertcase_extended WHERE case_id = ?");
        q.bind(1, caseId);
        if (q.next())
            m_view.setProfileText(4, localdb::textOrEmpty(q.column(0)));
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("get_case_alerts() error - ") + QString::fromUtf8(e.what()));
    }
}

void CaseSelection::load_case_responders(const QString& caseId)
{
    struct Responder
    {
        qint16 type;
        QString teamId, publicId, accountName, phone;
    };
    GridModel& grid = m_lists.responders();
    try {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::vector<Responder> shown;
            {
                Query q(m_access, Db::Message,
                        "SELECT responder_type, team_id, public_id, account_name, phone_1 FROM "
                        "alertcase_responders WHERE case_id = ? AND responder_type IN (23, 32, 25) ORDER BY "
                        "account_name");
                q.bind(1, caseId);
                while (q.next())
                    shown.push_back({qint16(q.column(0).getInt()), localdb::textOrEmpty(q.column(1)),
                                     localdb::textOrEmpty(q.column(2)), localdb::textOrEmpty(q.column(3)),
                                     localdb::textOrEmpty(q.column(4))});
            }
            if (shown.empty()) {
                if (attempt == 0)
                    rebuild_responders(caseId);
                continue;
            }
            for (const Responder& r : shown) {
                const QString team = localdb::db_get_team_name(m_access, r.teamId);
                const bool member = localdb::db_is_team_member(m_access, r.publicId, r.teamId);
                const int row = grid.appendRow(
                    {QStringLiteral(" "), r.accountName, r.phone, r.publicId, QString(), team});
                grid.setCurrentRow(row);
                grid.setIconKey(row, 0, image_list_key(get_media_type_name(r.type)));
                grid.setIconKey(
                    row, 4, member ? QStringLiteral("teammembervalid") : QStringLiteral("teammemberinvalid"));
            }
            return;
        }
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("load_case_responders() error - ") + QString::fromUtf8(e.what()));
    }
}

void CaseSelection::rebuild_responders(const QString& caseId)
{
    m_state.log->Writelog(QLatin1String("rebuild_responders() CASE ID = ") + cutForLog(caseId));
    struct Team
    {
        const char* column;
        qint16 type;
    };
    static const Team teams[] = {
        {"ormic_team", MEDIA_ORMIC_ALERTTEAM},         {"tessary_team_id", MEDIA_TESSARY_TEAM},
        {"pre_record_team", MEDIA_PRE_RECORD_TEAM},    {"post_record_team", MEDIA_POST_RECORD_TEAM},
        {"ra_nr_team", MEDIA_OPERATORNORESPONSE_TEAM}, {"tpa_esc_team", MEDIA_TPA_ESC_TEAM},
    };
    QStringList teamIds;
    QString mainTeam;
    {
        Query q(m_access, Db::Message,
                "SELECT ormic_team, tessary_team_id, pre_record_team, post_record_team, ra_nr_team, "
                "tpa_esc_team, zrv_team_id FROM alertcase WHERE case_id = ?");
        q.bind(1, caseId);
        if (!q.next())
            return;
        for (int i = 0; i < 6; ++i)
            teamIds << localdb::textOrEmpty(q.column(i));
        mainTeam = localdb::textOrEmpty(q.column(6));
    }
    // The case's new alert was committed on its own; its responders need no commit of each row.
    schema::RebuildTransaction rebuild(m_access.database(Db::Message));
    QString joined;
    for (int i = 0; i < 6; ++i) {
        m_responders.db_store_case_responders(caseId, teamIds[i], teams[i].type);
        joined += teamIds[i] + QLatin1Char(',');
    }
    // A plain text search: a main team inside a longer team id counts as stored.
    if (!joined.contains(mainTeam))
        m_responders.db_store_case_responders(caseId, mainTeam, MEDIA_POST_RECORD_TEAM);
    rebuild.commit();
}

void CaseSelection::startLiveCall(const QString& caseId)
{
    if (!m_calls.select_call(caseId) || m_state.appSettings.silentmodeActive)
        return;
    // The Stop has hung up a SIP call; the next one starts once telephony says it has cleared.
    if (m_state.sip_call_established != 0) {
        m_playWhenCleared = caseId;
        return;
    }
    m_calls.play_audio_stream();
}

void CaseSelection::playUnlessSilent()
{
    if (m_state.appSettings.silentmodeActive || !m_playWhenCleared.isEmpty())
        return;
    m_calls.play_audio_stream();
}

void CaseSelection::sipCallCleared()
{
    const QString caseId = std::exchange(m_playWhenCleared, QString());
    if (caseId.isEmpty() || caseId != m_state.appSettings.selected_case.case_id ||
        m_state.appSettings.silentmodeActive)
        return;
    m_calls.play_audio_stream();
}

void CaseSelection::caseGrid_EnterCell(int tab)
{
    if (m_state.grid_loading)
        return;
    const GridLoadingHold loading(m_state);
    get_case_alerts(tab);
    const char* grid = caseGridName(tab);
    const bool hiddenManaged = tab == CaseLists::RedManaged && !m_console.consoleVisible();
    if (grid && !m_consoleLoading && !hiddenManaged)
        m_view.focusControl(QLatin1String(grid));
}

void CaseSelection::alertGrid_EnterCell(int tab)
{
    GridModel* alerts = alertGridOf(tab);
    if (!alerts || alerts->entries() == 0 || m_state.grid_loading)
        return;
    const GridLoadingHold loading(m_state);
    const int row = alerts->currentRow();
    if (row >= 0) {
        alerts->moveHighlight(row, 1);
        MessageViewDecision decision = show_alert_message(row + 1, rowRecord(*alerts, row));
        decision.disableOpenMedia = true;
        m_view.applyMessageView(decision);
        if (tab == m_tabOnShow)
            m_alertOnShow = alerts->rowSerial(row);
    }
    if (const char* grid = alertGridName(tab); grid && !m_consoleLoading)
        m_view.focusControl(QLatin1String(grid));
}

// The amber step, for a new amber case, runs only while the amber list is on show; on any other
// list the operator has chosen a case of their own meanwhile, and that choice stands.
void CaseSelection::tmrClickOpenCase_Timer()
{
    m_lists.tmrClickOpenCase().stop();
    m_reselectPoll.stop();
    // The timer's case may still wait to come forward.
    followForward();
    const int tab = m_lists.currentTab();
    if (tab == CaseLists::Amber) {
        caseGrid_EnterCell(CaseLists::Amber);
        playUnlessSilent();
        return;
    }
    if (tab != CaseLists::RedOpen)
        return;
    const bool blocked = m_state.grid_loading;
    selectUnlessOnShow(CaseLists::RedOpen);
    if (m_lists.alertGrid(CaseLists::RedOpen).entries() == 0)
        m_state.log->Writelog(QStringLiteral("get_case_alerts() reloading console, case ID %1 (MEM)")
                                  .arg(cutForLog(m_state.appSettings.selected_case.case_id)));
    // The lists were held by a question: the case is selected once they are free.
    if (blocked) {
        m_reselectDeadline = m_state.clock->monotonicMs() + kReselectLimitMs;
        m_reselectPoll.start();
        return;
    }
    playUnlessSilent();
}

void CaseSelection::reselectWhenFree()
{
    if (m_state.grid_loading) {
        if (m_state.clock->monotonicMs() < m_reselectDeadline)
            return;
        m_reselectPoll.stop();
        m_state.log->Writelog(
            QStringLiteral("tmrClickOpenCase_Timer() case lists busy for 30 s, case ID %1 not selected")
                .arg(cutForLog(m_state.appSettings.selected_case.case_id)));
        return;
    }
    m_reselectPoll.stop();
    followForward();
    // The operator has moved on to another tab meanwhile: that choice stands.
    if (m_lists.currentTab() != CaseLists::RedOpen)
        return;
    selectUnlessOnShow(CaseLists::RedOpen);
    playUnlessSilent();
}

// A timer's case is on show already when it was put there as it arrived or moved: drawn again,
// it would only lose the operator's place in its alerts. What is left of its selection is its
// live call.
void CaseSelection::selectUnlessOnShow(int tab)
{
    GridModel& cases = m_lists.caseGrid(tab);
    const int row = cases.currentRow();
    const bool onShow = !m_state.grid_loading && row >= 0 && m_tabOnShow == tab && !m_caseOnShow.isEmpty() &&
                        cases.caseId(row) == m_caseOnShow &&
                        m_caseOnShow == m_state.appSettings.selected_case.case_id;
    if (!onShow) {
        caseGrid_EnterCell(tab);
        return;
    }
    m_playWhenCleared.clear();
    m_calls.stop_audio_stream();
    startLiveCall(m_caseOnShow);
}

void CaseSelection::tmrClickManagedCase_Timer()
{
    m_lists.tmrClickManagedCase().stop();
    followForward();
    if (m_lists.currentTab() == CaseLists::RedManaged)
        selectUnlessOnShow(CaseLists::RedManaged);
}

void CaseSelection::tmrClickClosedCase_Timer()
{
    m_lists.tmrClickClosedCase().stop();
}
