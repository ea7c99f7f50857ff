/*
 * Takes message lines one at a time, stores what each means for the cases, the registers and the
 * inbox, and then shows and sounds it. handle() parses a line into m_msg and runs process() inside
 * one transaction on the message database; process() picks the route and leaves its findings in a
 * Work. After the commit, show() and alarmRequests() read that Work and m_msg to change the grids,
 * open maps and drive the alarm. On a failure the error is logged, an inbox row still owed is
 * written, and what was already written is committed. Contact number messages take a short path of
 * their own, outside that transaction.
 */
#include "cases/storemessage.h"

#include "cases/caselists.h"
#include "cases/casestore.h"
#include "cases/housekeeping.h"
#include "cases/registers.h"
#include "cases/responders.h"
#include "cases/services.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/fileexists.h"
#include "localdb/dataaccess.h"
#include "localdb/userlookups.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "messages/recipients.h"
#include "schema/rules.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <exception>
#include <optional>

using localdb::Db;

namespace {

// Without an AM/PM mark Qt reads hh as the 24-hour clock, so seven minutes past two in the
// afternoon is written 14:07:00, and the times sort correctly as text.
constexpr char kArrivalFormat[] = "yyyy/MM/dd hh:mm:ss";

// Besides giving the name for the log, a non-null answer is what tells process() that the message
// names a team and ends there.
const char* teamConstant(qint16 media)
{
    switch (media) {
    case MEDIA_PRE_RECORD_TEAM:
        return "MEDIA_PRE_RECORD_TEAM";
    case MEDIA_POST_RECORD_TEAM:
        return "MEDIA_POST_RECORD_TEAM";
    case MEDIA_TESSARY_TEAM:
        return "MEDIA_TESSARY_TEAM";
    case MEDIA_TPA_ESC_TEAM:
        return "MEDIA_TPA_ESC_TEAM";
    case MEDIA_ORMIC_ALERTTEAM:
        return "MEDIA_ORMIC_ALERTTEAM";
    case MEDIA_OPERATORNORESPONSE_TEAM:
        return "MEDIA_OPERATORNORESPONSE_TEAM";
    default:
        return nullptr;
    }
}

// The list a case is in by its alert type and status, as the lists are loaded; -1 for none.
int caseListOf(const AppSettings& s, qint16 caseAlertType, qint16 status)
{
    // A red case is in the managed list only with status CASE_MANAGED; any other status, closed
    // included, gives the open list. Hidden amber and white lists give -1, which callers must test
    // before asking for a grid.
    switch (caseAlertType) {
    case ALERT_RED:
        return status == CASE_MANAGED ? CaseLists::RedManaged : CaseLists::RedOpen;
    case ALERT_AMBER:
        return s.dv_hide_amber ? -1 : CaseLists::Amber;
    case ALERT_WHITE:
        return s.dv_hide_white ? -1 : CaseLists::White;
    default:
        return -1;
    }
}

bool isMapMedia(qint16 media)
{
    for (qint16 m : {MEDIA_INTERNET, MEDIA_IMAGE, MEDIA_MAP, MEDIA_MAP_ONLINE, MEDIA_MAP_OFFLINE,
                     MEDIA_MAP_OFFLINE_2, MEDIA_MAP_OFFLINE_3, MEDIA_MAP_OFFLINE_4, MEDIA_MAP_OFFLINE_5})
        if (media == m)
            return true;
    return false;
}

} // namespace

// The working values of one message.
struct MessageHandler::Work
{
    explicit Work(msg_record& message) : m(message) {}

    // Refers to the handler's m_msg, so changes made on the route, such as a corrected alert type,
    // are seen by every later step.
    msg_record& m;
    // zrv means nothing until this is true; process() looks the connection up at most once for a
    // message.
    bool zrvKnown = false;
    bool zrv = false;
    bool newCase = false;
    // Set only on the route that promises a row before it is written, so that keepInboxRow() knows
    // after a failure that one is still owed.
    bool inboxDue = false;
    // True once the write was tried and answered, even if the inbox refused the row; a refused row
    // is not tried again.
    bool inboxWritten = false;
    // The inbox held the message already: an earlier delivery listed it.
    bool alreadyStored = false;
    // The inbox refused it, and why.
    bool refused = false;
    QString refusal;
    // An earlier delivery listed it, stored or refused.
    bool alreadyListed = false;
    user_profile worker;
    // The type stored with the case, which may differ from the message's own alert_type: an amber
    // case can receive a red message.
    qint16 caseAlertType = 0;
    // Read after a change of ownership but before a closing, so for a message that closes an open
    // case it still says open.
    qint16 status = 0;
    // The list a new case goes to, by the message's alert type.
    int chosenTab = -1;
    // The list the case is in, by its own alert type and status: its alerts are listed there,
    // whatever alert type each has.
    int caseTab = -1;
    // Header text and lone worker id with a tab between them; alertRow() splits it into two cells.
    QString about;
    // What is shown once the stored part is committed.
    enum class View
    {
        None,
        Plain,
        Console
    } view = View::None;
    bool tookOwnership = false;
    // The case's row as it stood before this message closed it.
    std::optional<CaseStore::CaseRow> closed;
};

MessageHandler::MessageHandler(AppState& state, localdb::DataAccess& access, CaseStore& cases,
                               CaseLists& lists, Responders& responders, Registers& registers,
                               Neighbours neighbours)
    : m_state(state), m_access(access), m_cases(cases), m_lists(lists), m_responders(responders),
      m_registers(registers), m_n(neighbours)
{
}

// Only the outermost call works through the queue. If a step of handle() leads back here, for
// example through a nested event loop, the new line is queued and the call returns, which keeps
// the order of arrival and stops a second message from overwriting m_msg while a Work still refers
// to it.
void MessageHandler::store_message(qint16 index, const QString& line)
{
    (void)index;
    m_waiting.push_back(line);
    if (m_busy)
        return;
    m_busy = true;
    while (!m_waiting.empty()) {
        // The line is moved out and its place removed before handle() runs, since handle() may
        // cause further lines to be added to the queue.
        QString next = std::move(m_waiting.front());
        m_waiting.pop_front();
        handle(std::move(next));
    }
    m_busy = false;
}

void MessageHandler::handle(QString line)
{
    // process() may rewrite line, so the text as it arrived is kept for liveAudio().
    const QString received = line;
    m_msg = parse_message_line(line);
    msg_record& m = m_msg;
    // This goes first because it writes to the users table of the system database, whereas the
    // transaction below covers only the message database.
    if (m.media_type == MEDIA_LONEWORKER_CONTACT_NUMBER) {
        contactNumber(m, line);
        return;
    }
    const bool savedLoading = m_state.grid_loading;
    // Set while the message is stored and shown. Each way out, normal or by exception, puts the
    // earlier value back rather than false, so a load already under way keeps its mark.
    m_state.grid_loading = true;
    std::optional<SQLite::Transaction> transaction;
    Work w(m);
    try {
        transaction.emplace(m_access.database(Db::Message));
        process(w, line);
        // Stored before anything is shown, opened or sounded: a console killed or hung in one
        // of those steps keeps the alert.
        commit(transaction);
        show(w, line);
        if (m.media_type == MEDIA_LIVEAUDIO_FEED)
            liveAudio(received);
        m_state.grid_loading = savedLoading;
        // The alarm comes last, because its rules count the unmanaged red cases after show() has
        // added, moved or removed this one.
        alarmRequests(m);
    } catch (const SQLite::Exception& e) {
        m_state.grid_loading = savedLoading;
        keepInboxRow(w);
        failureExit(QString::number(e.getErrorCode()), QString::fromUtf8(e.what()), line);
    } catch (const std::exception& e) {
        m_state.grid_loading = savedLoading;
        keepInboxRow(w);
        failureExit(QStringLiteral("0"), QString::fromUtf8(e.what()), line);
    }
    // What was written before a failure stays, as it always has; only a crash undoes it all.
    commit(transaction);
}

// A commit that fails is logged and not thrown, so the message is still shown. Emptying the
// optional then destroys the transaction, which rolls back if it was not committed, and makes the
// second call at the end of handle() do nothing after a normal run.
void MessageHandler::commit(std::optional<SQLite::Transaction>& transaction)
{
    if (!transaction)
        return;
    try {
        transaction->commit();
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("store_message() error ") + QString::fromUtf8(e.what()));
    }
    transaction.reset();
}

void MessageHandler::show(Work& w, const QString& line)
{
    switch (w.view) {
    case Work::View::Plain:
        plainMessage(w.m, line);
        break;
    case Work::View::Console:
        consoleView(w);
        break;
    case Work::View::None:
        break;
    }
}

// The statement in the log is only a description; the update itself goes through the table writer
// with the message text as a value. The lone worker tree is rebuilt even when the phone number was
// refused, but not after an error.
void MessageHandler::contactNumber(const msg_record& m, QString& line)
{
    m_state.log->Writelog(
        QStringLiteral("MEDIA_LONEWORKER_CONTACT_NUMBER - UPDATE c_users SET phone_1 = '%1' WHERE "
                       "public_id = '%2'")
            .arg(sql_quoted(cutForLog(m.message_text)), sql_quoted(cutForLog(m.asset_id))));
    try {
        schema::TableWriter users(m_access.database(Db::System), QStringLiteral("c_users"));
        const auto result =
            users.update({{"phone_1", m.message_text}}, QStringLiteral("public_id"), m.asset_id);
        for (const QString& refused : result.refused)
            m_state.log->Writelog(QLatin1String("MEDIA_LONEWORKER_CONTACT_NUMBER refused ") + refused);
        if (!result.error.isEmpty())
            throw std::runtime_error(result.error.toStdString());
        m_n.console.rebuildLoneWorkerTree();
    } catch (const std::exception& e) {
        const bool saved = m_state.grid_loading;
        failureExit(QStringLiteral("0"), QString::fromUtf8(e.what()), line);
        m_state.grid_loading = saved;
    }
}

// Chooses among four ends: nothing more to do, the alert route, a plain message, or the inbox
// alone. It also corrects fields of the message on the way, so the order of its steps decides what
// is stored. Nothing is put on a grid here; w.view tells show() what remains to be done.
void MessageHandler::process(Work& w, QString& line)
{
    msg_record& m = w.m;
    // The answer is looked up only when a route needs it and then kept in w, so messages that
    // return early skip the database read.
    const auto fromAlertConnection = [&] {
        if (!w.zrvKnown) {
            w.zrv = is_zrv_connection(m_state, m_access, m.brell_id);
            w.zrvKnown = true;
        }
        return w.zrv;
    };

    // A sender name that is just a number is taken as a phone number and replaced by the contact's
    // name before the inbox row and the list cells are made from it.
    if (is_numeric(m.message_from_name)) {
        QString number = m.message_from_name;
        m.message_from_name = localdb::db_get_external_contact_name(m_access, number, QString(), 0);
    }
    m.mirrored_connection = false;
    if (m.media_type == MEDIA_CASE_OPENED) {
        m_state.log->Writelog(QLatin1String("store_message() before update_user_info() Account Info for ") +
                              cutForLog(m.asset_id));
        m_n.accountInfo.update_user_info(m.asset_id, m.message_source_id);
        m_state.log->Writelog(QLatin1String("store_message() After update_user_info() Account Info for ") +
                              cutForLog(m.asset_id));
    }

    if (m.media_type != MEDIA_PLAIN) {
        switch (m.media_type) {
        case MEDIA_ORIGINAL_DOCUMENT:
            return;
        // These three skip the default branch, so they never create a case, but they do go on to
        // the routes below.
        case MEDIA_ON_DUTY:
        case MEDIA_OFF_DUTY:
        case MEDIA_NO_CASE:
            break;
        case MEDIA_LIVEAUDIO_FEED:
            m_state.log->Writelog(
                QStringLiteral("MEDIA_LIVEAUDIO_FEED => %1<=").arg(cutForLog(m.message_text)));
            m_n.calls.add_live_feed(m.message_text);
            return;
        default:
            // The case is created ahead of the team step, so that a team message arriving first
            // finds a row in which to name its team.
            if (fromAlertConnection())
                w.newCase = m_cases.db_create_alert_case(m);
            if (const char* constant = teamConstant(m.media_type)) {
                m_state.log->Writelog(QStringLiteral("store_message() %1 - %2, %3")
                                          .arg(QLatin1String(constant), cutForLog(m.message_source_id),
                                               cutForLog(m.message_text)));
                m_responders.set_case_team(m.media_type, m.message_source_id, m.message_text);
                // Team messages end here: no inbox row, no view.
                return;
            }
        }
    }

    // The status is set before the packet is built, so that the line passed on to the views is
    // made from the finished message.
    m.message_status = STATUS_DONE;
    msg_to_packet(m, line);

    const bool zrv = fromAlertConnection();
    // An alert type on an alert connection wins over the silent style: such a message takes the
    // alert route even when it is marked silent.
    if (m.alert_type != ALERT_NONE && zrv) {
        alertRoute(w);
        return;
    }
    const bool silent = m.message_style == QLatin1String(STYLE_SILENT);
    if (!silent && zrv && m.media_type != MEDIA_PLAIN && m.media_type != MEDIA_NO_CASE) {
        // The one inbox row is written on the route, once the case's alert type is known: a
        // take-ownership message about a red case is stored red, as the route's row would be.
        w.inboxDue = true;
        alertRoute(w);
        // Does nothing if consoleStore() has written the row already. It is needed for messages
        // that end in registerStep(), such as an on-duty message without an alert type.
        writeInboxOnce(w);
        return;
    }
    // What is left is stored in every case; a silent message differs only in that it is not shown.
    writeInboxOnce(w);
    if (!silent)
        w.view = Work::View::Plain;
}

void MessageHandler::writeInboxOnce(Work& w)
{
    if (writeInboxRow(w) && w.refused)
        logRefused(w);
}

// Answers true only for the call that made the write. inboxWritten is set after db_write_message()
// returns, so if that call throws, the row still counts as unwritten and keepInboxRow() can try
// once more.
bool MessageHandler::writeInboxRow(Work& w)
{
    if (w.inboxWritten)
        return false;
    const MessageWrite write =
        db_write_message(m_state, m_access.database(Db::Message), m_cases.writer("inbox"), w.m);
    w.alreadyStored = write.outcome == MessageWrite::Outcome::StoredAlready;
    w.refused = write.outcome == MessageWrite::Outcome::NotWritten;
    w.refusal = write.failure;
    w.inboxWritten = true;
    return true;
}

// Not kept, but shown all the same: the operator sees every alert that arrives.
void MessageHandler::logRefused(const Work& w)
{
    m_state.log->Writelog(
        QStringLiteral("store_message() Message %1 of case %2 not stored, listed all the same: %3")
            .arg(cutForLog(w.m.message_id), cutForLog(w.m.message_source_id), cutForLog(w.refusal)));
}

// Called from the failure paths of handle(). It catches its own errors, so that a second failure
// cannot keep failureExit() from running.
void MessageHandler::keepInboxRow(Work& w)
{
    if (!w.inboxDue)
        return;
    try {
        writeInboxOnce(w);
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("store_message() error ") + QString::fromUtf8(e.what()));
    }
}

void MessageHandler::plainMessage(const msg_record& m, const QString& line)
{
    QString stacked = line;
    // Tabs are taken out of the stacked copy: "a", tab, "b" becomes "a", full stop, carriage
    // return, full stop, "b".
    stacked.replace(QLatin1Char('\t'), QLatin1String(".\r."));
    m_state.msgStackQueued.push_back({m.message_from_name, m.message_type_text, m.message_from, m.message_id,
                                      m.message_text, m.message_date, stacked});
    const AppSettings& s = m_state.appSettings;
    if (!s.audioNotifyFile.isEmpty() && s.playaudionotify && is_file(*m_state.log, s.audioNotifyFile))
        m_n.console.playNotifySound(s.audioNotifyFile);
    // Raised last, when the message is already in the queue for whoever reacts to the flag.
    m_state.queued_message_waiting = true;
}

void MessageHandler::alertRoute(Work& w)
{
    msg_record& m = w.m;
    localdb::db_get_user_profile(m_access, m.asset_id, 0, w.worker);
    if (!w.worker.found) {
        // A red alarm must never be invisible: the case goes on under its lone worker's id.
        m_state.log->Writelog(
            QStringLiteral("WARNING - store_message() Lone worker %1 of case %2 is not in c_users, "
                           "stored and listed by its id")
                .arg(cutForLog(m.asset_id), cutForLog(m.message_source_id)));
        localdb::clear_user_profile(w.worker);
        w.worker.account_name = m.asset_id;
        w.worker.public_id = m.asset_id;
    }
    if (registerStep(w))
        return;
    consoleStore(w);
}

// Answers true when the message ends at the registers, which holds for an opened tpa and for going
// on or off duty. A tpa closed by its owner, expired or given a note updates the register and then
// goes on to the console as well.
bool MessageHandler::registerStep(Work& w)
{
    msg_record& m = w.m;
    const qint16 media = m.media_type;
    const bool endsHere = media == MEDIA_TPA_OPENED || media == MEDIA_ON_DUTY || media == MEDIA_OFF_DUTY;
    if (!endsHere && media != MEDIA_TPA_CLOSED_BY_OWNER && media != MEDIA_TPA_EXPIRED &&
        media != MEDIA_TPA_NOTE)
        return false;
    // The registers list only lone workers of the users table.
    if (!w.worker.found) {
        m_state.log->Writelog(
            QStringLiteral("store_message() register step skipped for media %1 of case %2, "
                           "lone worker %3 is not in c_users")
                .arg(QString::number(media), cutForLog(m.message_source_id), cutForLog(m.asset_id)));
        // An unknown lone worker changes only the register step; the message goes on, or stops,
        // just as it would for a known one.
        return endsHere;
    }
    switch (media) {
    case MEDIA_TPA_CLOSED_BY_OWNER:
    case MEDIA_TPA_EXPIRED:
        m_registers.db_close_tpa(m.asset_id);
        break;
    case MEDIA_TPA_OPENED:
        m_registers.db_open_tpa(m, w.worker);
        break;
    case MEDIA_TPA_NOTE:
        m_registers.db_set_tpa_note(m);
        break;
    case MEDIA_ON_DUTY:
        m_registers.db_open_onduty(m, w.worker);
        break;
    case MEDIA_OFF_DUTY:
        // The note is written while the duty entry is still open, and the entry is closed after
        // it.
        m_registers.db_set_offduty_note(w.worker.public_id, m.message_text);
        m_registers.db_close_onduty(w.worker.public_id);
        break;
    }
    return endsHere;
}

// Gives a message without an alert type that of its case, and keeps it in m even when the answer
// is false. Only a red case that is still open becomes managed; taking over a case a second time
// changes nothing and answers false. The move between the lists waits for moveToManaged(), after
// the commit.
bool MessageHandler::takeOwnership(msg_record& m)
{
    if (m.alert_type == ALERT_NONE)
        m.alert_type = m_cases.db_get_case_alert_type(m.message_source_id);
    if (m.alert_type != ALERT_RED || m_cases.db_get_case_status(m.message_source_id) != CASE_OPEN)
        return false;
    m_cases.db_set_case_status(m.message_source_id, CASE_MANAGED);
    return true;
}

void MessageHandler::moveToManaged(const msg_record& m)
{
    GridModel& open = m_lists.caseGrid(CaseLists::RedOpen);
    // A case that is not in the open list has no cells to carry over, so the managed list is left
    // alone too.
    const int row = open.findCase(m.message_source_id);
    if (row < 0)
        return;
    // The cells are copied out before the row is removed, as the managed list gets its row from
    // them and not from the database.
    QStringList kept;
    for (int c = 0; c < open.columnCount(); ++c)
        kept << open.cell(row, c);
    // If the moved case is the selected one, its alerts would otherwise stay in the open list's
    // alert grid without their case.
    if (m_state.appSettings.selected_case.case_id == m.message_source_id)
        m_lists.alertGrid(CaseLists::RedOpen).clearRows();
    open.removeDataRow(row);
    m_lists.recountCaption(CaseLists::RedOpen);
    GridModel& managed = m_lists.caseGrid(CaseLists::RedManaged);
    if (m_state.appSettings.lw_sort_descending)
        managed.insertRowAt(0, kept);
    else
        managed.appendRow(kept);
    m_lists.bringForward(CaseLists::RedManaged, m.message_source_id, true);
    m_lists.recountCaption(CaseLists::RedManaged);
    m_lists.tmrClickManagedCase().start();
}

// Cuts w.about at its first tab: a text ending in "About: Smith", tab, "17" gives the header up to
// "Smith" in the second cell and "17" in the third. The first cell is the time of handling by the
// console's clock, not the message's own date. The two empty cells are columns 3 and 4, where
// formatAlertRow() sets the icons.
QStringList MessageHandler::alertRow(const Work& w) const
{
    const msg_record& m = w.m;
    return {m_state.clock->now().toString(QLatin1String(kArrivalFormat)) + QLatin1Char(' '),
            w.about.section(QLatin1Char('\t'), 0, 0),
            w.about.section(QLatin1Char('\t'), 1),
            QString(),
            QString(),
            m.message_text,
            QString::number(m.media_type),
            m.message_source_id};
}

// The row carries its message, so that the message view and the commands read the message
// itself rather than the cells.
void MessageHandler::formatAlertRow(GridModel& grid, int row, const msg_record& m)
{
    grid.setBackground(row, 0, 0, GridModel::Background::Light);
    grid.setIconKey(row, 3, image_list_key(get_alert_type_name(m.alert_type)));
    grid.setIconKey(row, 4, image_list_key(get_media_type_name(m.media_type)));
    grid.setRecord(row, m);
}

// The order matters throughout: ownership first, then the case's alert type, then the inbox row,
// the status, and the closing last. Each step stores or reads something a later one relies on, and
// consoleView() works from the values left in w rather than asking the database again.
void MessageHandler::consoleStore(Work& w)
{
    msg_record& m = w.m;
    const AppSettings& s = m_state.appSettings;
    const QString& caseId = m.message_source_id;

    if (m.media_type == MEDIA_TAKE_OWNERSHIP || m.media_type == MEDIA_TAKE_OWNERSHIP_SMS)
        w.tookOwnership = takeOwnership(m);

    w.about = QStringLiteral("From: %1\r\nTo: %2\r\nAbout: %3\t%4")
                  .arg(m.message_from_name, m.message_to_name, w.worker.account_name, w.worker.public_id);
    w.caseAlertType = m_cases.db_get_case_alert_type(caseId);
    // A case with no type or a white one imposes its type on the message, so a red message about a
    // white case is stored and listed as white. Amber and red cases leave the message's type as it
    // came.
    if (w.caseAlertType == ALERT_NONE || w.caseAlertType == ALERT_WHITE)
        m.alert_type = w.caseAlertType;
    // A hidden amber or white list, or no alert type, leaves chosenTab at -1, and a new case then
    // gets no row in a case list.
    if (m.alert_type == ALERT_RED)
        w.chosenTab = CaseLists::RedOpen;
    else if (m.alert_type == ALERT_AMBER && !s.dv_hide_amber)
        w.chosenTab = CaseLists::Amber;
    else if (m.alert_type == ALERT_WHITE && !s.dv_hide_white)
        w.chosenTab = CaseLists::White;
    // Every message keeps its inbox row, whatever its alert type turned out to be.
    const bool writtenHere = writeInboxRow(w);
    // A refused alert, and any alert of a case held without its row (its inbox row cannot name
    // the case), is kept for this run: each listing of its case shows it, and the same alert
    // sent again is listed once.
    const bool ofHeldCase = m_cases.held(caseId);
    // keep() is reached only for a refused alert or one of a held case, and its false answer is
    // read as "kept before", which is how a repeated delivery is recognised when the inbox cannot
    // tell.
    const bool listedUnstored = (w.refused || ofHeldCase) && !m_lists.unstored().keep(m, *m_state.log);
    // An earlier delivery listed the message. A case that is new all the same (its row gone, the
    // message kept) is still listed below: no open case may go unseen.
    if (w.alreadyStored)
        m_state.log->Writelog(
            QStringLiteral("store_message() Message %1 of case %2 is stored already, not listed again")
                .arg(cutForLog(m.message_id), cutForLog(caseId)));
    else if (listedUnstored)
        m_state.log->Writelog(
            QStringLiteral("store_message() Message %1 of case %2 is listed already, not listed again")
                .arg(cutForLog(m.message_id), cutForLog(caseId)));
    else if (writtenHere && w.refused)
        logRefused(w);
    else if (writtenHere && ofHeldCase)
        m_state.log->Writelog(
            QStringLiteral("store_message() Message %1 of case %2 stored without its case, listed with it "
                           "until the console ends")
                .arg(cutForLog(m.message_id), cutForLog(caseId)));
    w.alreadyListed = w.alreadyStored || listedUnstored;
    // Read after takeOwnership(), so a case just taken over is already managed here and both tabs
    // point to the managed list.
    w.status = m_cases.db_get_case_status(caseId);
    if (w.status == CASE_MANAGED)
        w.chosenTab = CaseLists::RedManaged;
    w.caseTab = caseListOf(s, w.caseAlertType, w.status);
    // Closing comes after the status was read, so a closing message can still be listed with the
    // alerts of the case on show. The earlier row is kept because remove_closed_case() needs it.
    if (m.media_type == MEDIA_CASE_CLOSED)
        w.closed = m_cases.close_case_row(
            caseId,
            QStringLiteral("Case has been closed by %1, %2")
                .arg(m.message_from_name, m_state.clock->now().toString(QLatin1String(kArrivalFormat))));
    w.view = Work::View::Console;
}

// Runs after the commit and changes only what is shown, apart from letting go of kept alerts. A
// case that changed hands moves first, so that the alert grid chosen further down belongs to the
// list the case is now in. The closing comes near the end, once the message itself has been
// listed.
void MessageHandler::consoleView(Work& w)
{
    msg_record& m = w.m;
    const AppSettings& s = m_state.appSettings;
    selected_case_record& selected = m_state.appSettings.selected_case;
    const QString& caseId = m.message_source_id;

    if (w.tookOwnership)
        moveToManaged(m);
    const bool hiddenAmber = m.alert_type == ALERT_AMBER && s.dv_hide_amber;
    const bool hiddenWhite = m.alert_type == ALERT_WHITE && s.dv_hide_white;
    // This does not look at alreadyListed: a new case gets its row even when its message was
    // delivered before.
    if (w.newCase) {
        m_state.log->Writelog(QLatin1String("store_message() New Case ") + cutForLog(caseId));
        if (!hiddenAmber && !hiddenWhite && w.chosenTab >= 0) {
            GridModel& grid = m_lists.caseGrid(w.chosenTab);
            const int row = grid.appendRow(
                {m.message_date, w.worker.account_name, QString::number(m.alert_type), caseId});
            grid.setBackground(row, 0, 0, GridModel::Background::Light);
            // A red case brings its list up; any other comes on show only while the operator is on
            // its list, so that a case being worked on elsewhere stays the one on show. The console
            // shows it, its highlight, alerts and details together.
            const bool red = w.caseAlertType == ALERT_RED;
            m_lists.bringForward(w.chosenTab, caseId, red);
            if (red)
                m_lists.tmrClickOpenCase().start();
            m_lists.recountCaption(w.chosenTab);
            if (m_n.console.consoleVisible())
                m_n.console.bringToFront();
        }
    }

    user_profile sender;
    localdb::db_get_user_profile(m_access, m.message_from, 0, sender);
    // Only messages whose sender is in the users table are added to the operator messages, and a
    // repeated delivery is not added twice.
    if (sender.found && !w.alreadyListed) {
        GridModel& wemb = m_lists.operatorMessages();
        const int row = wemb.appendRow(alertRow(w));
        wemb.setCurrentRow(row);
        formatAlertRow(wemb, row, m);
        m_lists.recountCaption(CaseLists::OperatorMessages);
    }

    // A message on a closed case leaves the case on show as it is. An alert of another type than
    // its case's is listed with the case: a list shows the alerts of its own case alone.
    m_state.log->Writelog(QStringLiteral("store_message() Append Alert Event Case ID %1(MSG), %2 (MEM)")
                              .arg(cutForLog(caseId), cutForLog(selected.case_id)));
    // The alert grid shows the selected case alone, so an alert of any other case is not added
    // here. caseTab is tested because a hidden or untyped case has no grid.
    if (selected.case_id == caseId && w.status != CASE_CLOSED && m.alert_type != ALERT_NONE && !hiddenAmber &&
        !hiddenWhite && w.caseTab >= 0 && !w.alreadyListed) {
        GridModel& alerts = m_lists.alertGrid(w.caseTab);
        const int row =
            s.lw_sort_descending ? alerts.insertRowAt(0, alertRow(w)) : alerts.appendRow(alertRow(w));
        alerts.setCurrentRow(row);
        formatAlertRow(alerts, row, m);
        if (w.caseAlertType == ALERT_RED) {
            m_lists.bringForward(w.caseTab, caseId, true);
            selected.asset_id = m.asset_id;
        }
    }

    mapLink(w);

    if (m.media_type == MEDIA_CASE_CLOSED) {
        // A case neither stored nor held lets its kept alerts go all the same.
        if (w.closed)
            m_lists.remove_closed_case(caseId, *w.closed);
        else
            m_lists.unstored().forgetCase(caseId);
        // The live stream is stopped only if it belongs to the case on show; closing another case
        // must not cut it off.
        if (selected.case_id == caseId)
            m_n.calls.stop_audio_stream();
    }
    // Sent last, when lists, selection and closing are settled, so the console does not refresh
    // from a half-changed state.
    m_n.console.casesChanged();
}

// Opens a map by itself only for a red alert on a case nobody has taken over: the setting must be
// on, silent mode off and the status open. For a managed case the map is left to the operator.
void MessageHandler::mapLink(const Work& w)
{
    const msg_record& m = w.m;
    const AppSettings& s = m_state.appSettings;
    if (!s.launchmapstobrowser || s.silentmodeActive || m.alert_type != ALERT_RED ||
        !isMapMedia(m.media_type) || w.status != CASE_OPEN)
        return;
    const MapLaunch launch = m_n.console.launchMapToBrowser(m.message_text);
    // Why it was not opened is logged already; the launch line would read as an opened map.
    const QString line =
        launch.opened             ? QStringLiteral("store_message() Launch Map to Browser %1, %2")
        : launch.openerNotStarted ? QStringLiteral("store_message() Map link not opened, the "
                                                   "opener could not start %1, %2")
        : launch.linkTooLong      ? QStringLiteral("store_message() Map link too long to open %1, %2")
                                  : QStringLiteral("store_message() Map link refused %1, %2");
    m_state.log->Writelog(line.arg(cutForLog(m.message_source_id), cutForLog(launch.link)));
}

// Parses the line as it arrived and takes the call type from the first field, with character 31 as
// the separator. Types 0 and 2 stop the stream; any other number plays it, except that an amber
// feed needs autostreamamber. A feed for a case that is not selected is ignored, as is each feed
// in silent mode.
void MessageHandler::liveAudio(const QString& originalLine)
{
    const msg_record feed = parse_message_line(originalLine);
    const QStringList fields = feed.message_text.split(QChar(31));
    m_state.log->Writelog(QStringLiteral("store_message() MEDIA_LIVEAUDIO_FEED %1, %2")
                              .arg(cutForLog(feed.message_source_id), cutForLog(fields.value(0))));
    if (m_state.appSettings.silentmodeActive ||
        m_state.appSettings.selected_case.case_id != feed.message_source_id)
        return;
    bool ok = false;
    const int callType = fields.value(0).trimmed().toInt(&ok);
    // An empty or non-numeric field would otherwise read as 0 and stop a stream that is playing.
    if (!ok) {
        m_state.log->Writelog(
            QStringLiteral("store_message() MEDIA_LIVEAUDIO_FEED call type is not a number, ignored"));
        return;
    }
    if (callType == 0 || callType == 2)
        m_n.calls.stop_audio_stream();
    else if (feed.alert_type != ALERT_AMBER || m_state.appSettings.autostreamamber)
        m_n.calls.play_audio_stream();
}

// Uses the alert type as the route left it, so a case opening that consoleStore() turned white
// sounds no red alarm. An empty file name is the stop request. Red and amber openings sound only
// with their setting on and a file that exists.
void MessageHandler::alarmRequests(const msg_record& m)
{
    const AppSettings& s = m_state.appSettings;
    const bool red = m.alert_type == ALERT_RED;
    // A second unmanaged red case keeps the alarm going after the first one is closed.
    if (red && m.media_type == MEDIA_CASE_CLOSED && m_lists.unmanagedRedCases() == 0)
        m_n.alarm.set_alarm(QString(), false, false, false);
    const bool redOpened = red && m.media_type == MEDIA_CASE_OPENED && !s.lw_red_audioNotifyFile.isEmpty() &&
                           s.lw_red_playaudionotify && is_file(*m_state.log, s.lw_red_audioNotifyFile);
    if (s.lw_red_playsilentmode && redOpened)
        m_n.alarm.set_alarm(s.lw_red_audioNotifyFile, s.lw_red_playaudionotify, s.lw_red_playunmanaged,
                            false);
    if (!s.silentmodeActive && redOpened)
        m_n.alarm.set_alarm(s.lw_red_audioNotifyFile, s.lw_red_playaudionotify, s.lw_red_playunmanaged,
                            false);
    // Amber has no setting that overrides silent mode, and its alarm is never asked to repeat,
    // while the red one repeats according to lw_red_playunmanaged.
    if (!s.silentmodeActive && m.alert_type == ALERT_AMBER && m.media_type == MEDIA_CASE_OPENED &&
        !s.lw_amber_audioNotifyFile.isEmpty() && s.lw_amber_playaudionotify &&
        is_file(*m_state.log, s.lw_amber_audioNotifyFile))
        m_n.alarm.set_alarm(s.lw_amber_audioNotifyFile, s.lw_amber_playaudionotify, false, false);
    // Placed after the play requests, so the stop has the last word. Any red message can trigger
    // it, for example one that takes over the last open red case; while one unmanaged case
    // remains, the alarm goes on.
    if (red && m_lists.unmanagedRedCases() == 0)
        m_n.alarm.set_alarm(QString(), false, false, false);
}

// Three log lines give the code, the reason and the line being handled. The alarm is stopped only
// when no unmanaged red case is left, so a message that fails does not silence the alarm of
// another case.
void MessageHandler::failureExit(const QString& number, const QString& description, const QString& line)
{
    m_state.log->Writelog(QLatin1String("store_message() error ") + number);
    m_state.log->Writelog(QLatin1String("store_message() error ") + description);
    m_state.log->Writelog(QLatin1String("store_message() error ") + cutForLog(line));
    if (m_lists.unmanagedRedCases() == 0)
        m_n.alarm.set_alarm(QString(), false, false, false);
}
