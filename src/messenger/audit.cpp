/*
 * Loads the messages of a conversation or a contact and lays them out as grid rows, one per
 * message. Each loader chooses two SQL statements and their keys; readMessages copies the result
 * rows into Message values, and fill writes those into the grid. All reading ends before the first
 * write, so a failing query leaves the grid as it was. The View passed to fill decides the widths,
 * the row heights and whether a failing step is passed over. deliveryPicture and alertPicture turn
 * the stored codes into the picture of column 1.
 */
#include "messenger/audit.h"

#include "cases/caseactions.h"
#include "common/records.h"
#include "localdb/gridlayouts.h"
#include "messages/codes.h"

#include <QDateTime>
#include <QLocale>

#include <array>
#include <functional>
#include <optional>
#include <vector>

using localdb::Db;
using localdb::GridCell;
using localdb::GridState;
using localdb::Query;

namespace {

const QString kDeliveryModes = QStringLiteral("imgDeliveryModes");
const QString kSystem = QStringLiteral("imgSystem");

constexpr int kEnvelopePicture = 3;
constexpr int kArrowLeftPicture = 5;
constexpr int kArrowRightPicture = 4;
constexpr int kFullHeight = 450;
constexpr int kQuickHeight = 1000;
constexpr int kMinRowHeight = 300;

// One value for each loader. History shares the 13 columns and widths of Full, but lets failures
// through and sets no row heights.
enum class View
{
    Full,
    Quick,
    History
};

// Indexed by grid column. Columns of width 0 still get their values in fill: column 0 the sort
// key, 8 to 11 the other party, the message id, the direction and the mobile address, 12 a second
// copy of the text.
constexpr std::array<int, 13> kWideWidths{0, 450, 450, 1900, 1800, 1800, 1500, 19000, 0, 0, 0, 0, 0};
// One entry fewer, because the quick view has no column 12. Column 6, the message type, gets width
// 0 here against 1500 in the wide layout.
constexpr std::array<int, 12> kQuickWidths{0, 450, 450, 1500, 1400, 1400, 0, 4050, 0, 0, 0, 0};

struct Message
{
    bool received = false;
    // Empty when the stored date is null; column 0 then holds just "A" and column 3 stays blank.
    std::optional<QDateTime> date;
    QString fromName;
    QString toName;
    QString typeText;
    QString text;
    // The other side of the exchange: the sender of a received message, the recipient of a sent
    // one.
    QString party;
    QString id;
    QString mobileAddress;
    QString style;
    QString alertType;
};

// The statements of each view; the same key binds the inbox and the outbox query.
struct Queries
{
    const char* inbox;
    const char* outbox;
};

// Appends to out, so that two calls build one list. Rows keep the order the database returns, as
// none of the statements passed in sorts.
void readMessages(localdb::DataAccess& access, Db db, const char* sql, const QVariantList& keys,
                  bool received, std::vector<Message>& out)
{
    Query q(access, db, sql);
    // Placeholders count from 1 and the list from 0, so keys must follow the order of the question
    // marks in sql.
    for (int i = 0; i < keys.size(); ++i)
        q.bind(i + 1, keys.at(i));
    while (q.next()) {
        Message m;
        m.received = received;
        const SQLite::Column date = q.column("message_date");
        if (!date.isNull())
            m.date = QDateTime::fromString(localdb::textOrEmpty(date), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        m.fromName = localdb::textOrEmpty(q.column("message_from_name"));
        m.toName = localdb::textOrEmpty(q.column("message_to_name"));
        m.typeText = localdb::textOrEmpty(q.column("message_type_text"));
        m.text = localdb::textOrEmpty(q.column("message_text"));
        m.party = localdb::textOrEmpty(q.column(received ? "message_from" : "message_to"));
        m.id = localdb::textOrEmpty(q.column("message_id"));
        m.mobileAddress = localdb::textOrEmpty(q.column("message_mobile_address"));
        m.style = localdb::textOrEmpty(q.column("message_style"));
        m.alertType = localdb::textOrEmpty(q.column("alert_type"));
        out.push_back(std::move(m));
    }
}

// The regional settings' general date: the short date and the time of day.
QString generalDate(const QDateTime& when)
{
    // The date follows the locale, while the time is fixed to 24 hours with seconds.
    return QLocale().toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           when.time().toString(QStringLiteral("HH:mm:ss"));
}

void setPicture(GridCell& cell, const QString& list, int picture)
{
    cell.picture = picture;
    cell.pictureList = list;
    cell.pictureAlignment = Qt::AlignCenter;
}

const Qt::Alignment kLeftCentre = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment kRightTop = Qt::AlignRight | Qt::AlignTop;

// Writes the messages into the grid. The full view passes over a failing step; the others let
// it end the call.
qint32 fill(GridState& grid, const std::vector<Message>& messages, View view)
{
    const bool guarded = view == View::Full;
    // Runs the action at once, which is why the lambdas may capture loop variables by reference.
    // In the full view a std::exception ends just that step: if writing column 4 throws, column 5
    // is still written.
    const auto step = [guarded](const std::function<void()>& action) {
        if (!guarded) {
            action();
            return;
        }
        try {
            action();
        } catch (const std::exception&) {
        }
    };
    const int columns = view == View::Quick ? 12 : 13;

    step([&] { grid.setRowCount(2); });
    if (view == View::Quick)
        grid.wordWrap = true;
    grid.minRowHeight = kMinRowHeight;
    step([&] { setPicture(grid.cell(0, 1), kSystem, kEnvelopePicture); });
    const char* const headers[] = {"Date", "From", "To", "Type", "Message"};
    // Columns 3 to 7 take headers[0] to headers[4]. The texts array further down uses the same
    // offset, so the two must keep the same order.
    for (int c = 3; c <= 7; ++c)
        step([&] {
            GridCell& cell = grid.cell(0, c);
            cell.text = QLatin1String(headers[c - 3]);
            cell.alignment = kLeftCentre;
        });
    step([&] { grid.cell(0, 8).text = QStringLiteral("PID"); });
    step([&] { grid.cell(0, 9).text = QStringLiteral("ID"); });
    for (int c = 0; c < columns; ++c)
        step([&] { grid.setColumnWidth(c, view == View::Quick ? kQuickWidths[c] : kWideWidths[c]); });

    int counter = 1;
    for (const Message& m : messages) {
        // counter is the row count with the header and r the index of the new row: 2 and 1 for the
        // first message, 3 and 2 for the second. The count has to grow before a cell of row r is
        // written.
        ++counter;
        const int r = counter - 1;
        step([&] { grid.setRowCount(counter); });
        // The current cell moves along with the writing and ends on the last message, in column
        // 11.
        grid.currentRow = r;
        if (view != View::History)
            step([&] { grid.setRowHeight(r, view == View::Full ? kFullHeight : kQuickHeight); });
        const auto cell = [&](int c, const std::function<void(GridCell&)>& write) {
            step([&] {
                grid.currentColumn = c;
                write(grid.cell(r, c));
            });
        };
        // Year first and zero-padded, so that text order is time order: month 3 is written 03 and
        // sorts before 11. A message without a date sorts ahead of the dated ones in ascending
        // order.
        cell(0, [&](GridCell& x) {
            x.text = QLatin1Char('A') +
                     (m.date ? m.date->toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) : QString());
            x.alignment = Qt::AlignRight | (m.received ? Qt::AlignVCenter : Qt::AlignTop);
        });
        // The delivery picture is the fallback for the alert picture: style "2" with alert type
        // "1" shows 13, with an empty alert type 2.
        cell(1, [&](GridCell& x) {
            setPicture(x, kDeliveryModes,
                       cls_audit::alertPicture(m.alertType, cls_audit::deliveryPicture(m.style, m.received)));
        });
        cell(2, [&](GridCell& x) {
            setPicture(x, kDeliveryModes, m.received ? kArrowLeftPicture : kArrowRightPicture);
        });
        const QString texts[] = {m.date ? generalDate(*m.date) : QString(), m.fromName, m.toName, m.typeText,
                                 m.text};
        for (int c = 3; c <= 7; ++c)
            cell(c, [&](GridCell& x) {
                x.text = texts[c - 3];
                x.alignment = kLeftCentre;
            });
        // Column 12 lies outside the 12 columns of the quick view, so its write is limited to the
        // other two.
        if (view != View::Quick)
            cell(12, [&](GridCell& x) { x.text = m.text; });
        cell(8, [&](GridCell& x) {
            x.text = m.party;
            x.alignment = kLeftCentre;
        });
        const QString right[] = {m.id, m.received ? QStringLiteral("I") : QStringLiteral("O"),
                                 m.mobileAddress};
        for (int c = 9; c <= 11; ++c)
            cell(c, [&](GridCell& x) {
                x.text = right[c - 9];
                x.alignment = kRightTop;
            });
    }
    return static_cast<qint32>(messages.size());
}

// Both statements get the same keys, so their placeholders must agree in number and order.
std::vector<Message> readBoth(localdb::DataAccess& access, Db db, const Queries& queries,
                              const QVariantList& keys)
{
    std::vector<Message> messages;
    readMessages(access, db, queries.inbox, keys, true, messages);
    readMessages(access, db, queries.outbox, keys, false, messages);
    return messages;
}

} // namespace

// Styles are compared as exact text. "6" has a picture just for received messages and "7" just for
// sent ones, so a received "7" gives -1.
int cls_audit::deliveryPicture(const QString& style, bool received)
{
    if (style == QLatin1String("1") || style == QLatin1String("9"))
        return 1;
    if (style == QLatin1String("2"))
        return 2;
    if (style == QLatin1String("3"))
        return 6;
    if (style == QLatin1String("4"))
        return 7;
    if (style == QLatin1String("5"))
        return 8;
    if (style == QLatin1String("0"))
        return 9;
    if (style == QLatin1String(received ? "6" : "7"))
        return 11;
    if (style == QLatin1String("D"))
        return 12;
    return -1;
}

// The type is read as a number, so "1" and "01" both give 13. Text that is no number, or a number
// other than 1 and 2, keeps the delivery picture.
int cls_audit::alertPicture(const QString& alertType, int deliveryPicture)
{
    if (alertType.isEmpty())
        return deliveryPicture;
    bool number = false;
    const int value = alertType.toInt(&number);
    if (number && value == 1)
        return 13;
    if (number && value == 2)
        return 14;
    return deliveryPicture;
}

void cls_audit::msgAudit_load_messages(Db xDB, GridState& xAudit, const QString& audit_source_id)
{
    const std::vector<Message> messages = readBoth(m_access, xDB,
                                                   {"SELECT * FROM inbox WHERE message_source_id = ?",
                                                    "SELECT * FROM outbox WHERE message_source_id = ?"},
                                                   {audit_source_id});
    // Without a match fill is not called, so whatever the grid held before the call stays there.
    if (!messages.empty())
        fill(xAudit, messages, View::Full);
}

qint32 cls_audit::quick_Audit_load_messages(GridState& xAudit, const OutgoingRecords& outgoing)
{
    const std::vector<Message> messages =
        readBoth(m_access, Db::Message,
                 {"SELECT * FROM inbox WHERE message_source_id = ? AND message_source_pid = ?",
                  "SELECT * FROM outbox WHERE message_source_id = ? AND message_source_pid = ?"},
                 {outgoing.conv_source_id, outgoing.conv_source_pid});
    return messages.empty() ? 0 : fill(xAudit, messages, View::Quick);
}

void cls_audit::load_user_message_history(Db xDB, GridState& xAudit, const user_profile& history_profile,
                                          const QString& assetId)
{
    std::vector<Message> messages;
    switch (history_profile.profile_type) {
    // Received messages are matched on their sender and sent ones on their recipient, the same
    // columns that fill the party field.
    case PROFILE_SERVER_CLIENT:
        readMessages(m_access, xDB, "SELECT * FROM inbox WHERE message_from = ?", {history_profile.public_id},
                     true, messages);
        readMessages(m_access, xDB, "SELECT * FROM outbox WHERE message_to = ?", {history_profile.public_id},
                     false, messages);
        break;
    // The connection key comes first in the list because brell_id is the first placeholder.
    case PROFILE_CONNECTION:
        messages = readBoth(m_access, xDB,
                            {"SELECT * FROM inbox WHERE brell_id = ? AND asset_id = ?",
                             "SELECT * FROM outbox WHERE brell_id = ? AND asset_id = ?"},
                            {history_profile.connection_key, assetId});
        break;
    default:
        messages = readBoth(m_access, xDB,
                            {"SELECT * FROM inbox WHERE message_mobile_address = ?",
                             "SELECT * FROM outbox WHERE message_mobile_address = ?"},
                            {history_profile.phone_1});
        break;
    }
    if (!messages.empty())
        fill(xAudit, messages, View::History);
}
