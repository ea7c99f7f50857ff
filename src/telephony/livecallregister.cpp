/*
 * Turns queued call announcements into rows of three parallel lists in the shared state and reads
 * those rows back as call records. The queue is worked oldest first: types 1 and 3 add a call,
 * types 0 and 2 end one, and other numbers are discarded without a row. Index i means the same
 * call in grid_CallDetail, cboCallIndex and grid_media, so adding or removing a call has to touch
 * all three. Addresses and the port are checked before the first list is changed, so a refused
 * record leaves the register as it was.
 */
#include "telephony/livecallregister.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "connection/endpoint.h"

#include <QHostAddress>

#include <exception>

namespace {

constexpr int kDetailColumns = 8;
constexpr int kCaseIdField = 4;
constexpr int kCallerIdField = 5;
constexpr qint16 kStreamCallType = 1;
constexpr qint16 kSipCallType = 3;
const QChar kFieldSeparator(31);

// The announced fields spread over the detail grid's eight columns: missing cells stay empty,
// fields beyond the eighth have no column.
QStringList detailRow(const QStringList& fields)
{
    QStringList row = fields.mid(0, kDetailColumns);
    while (row.size() < kDetailColumns)
        row.append(QString());
    return row;
}

bool isHostLabel(const QString& label)
{
    // 63 characters is the DNS limit for one label. An empty label fails here too, which refuses
    // names such as "a..b" or one with a trailing dot.
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
        label.endsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : label) {
        // QChar's isDigit() and isLetter() accept characters of all scripts, so the bound of 128
        // narrows them to ASCII.
        if (!(c.isDigit() && c.unicode() < 128) && !(c.unicode() < 128 && c.isLetter()) &&
            c != QLatin1Char('-'))
            return false;
    }
    return true;
}

bool allDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // An empty text passes the loop untouched, so it has to be ruled out here.
    return !text.isEmpty();
}

bool isDottedQuad(const QStringList& labels)
{
    if (labels.size() != 4)
        return false;
    for (const QString& label : labels) {
        // The length test comes before toInt(), so the number compared has at most three digits.
        // Leading zeros pass: "010" counts as 10.
        if (!allDigits(label) || label.size() > 3 || label.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

bool isAddressOrHostName(const QString& text)
{
    // A colon cannot occur in a host name or an IPv4 address, so such text is either an IPv6
    // literal or refused.
    if (text.contains(QLatin1Char(':')))
        return QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol;
    if (text.size() > 253)
        return false;
    const QStringList labels = text.split(QLatin1Char('.'));
    // A name whose last label is a number can only be an IPv4 address.
    if (allDigits(labels.last()))
        return isDottedQuad(labels);
    for (const QString& label : labels) {
        if (!isHostLabel(label))
            return false;
    }
    return true;
}

LiveCallRegister::LiveCallRegister(AppState& state, CallerLookup lookup)
    : m_state(state), m_lookup(std::move(lookup))
{
}

// Works through the queue until it is empty, a record is refused or an end of call has been
// handled. In each case the current record leaves the queue, so a bad one cannot block those
// behind it.
void LiveCallRegister::manage_audio_calls()
{
    QStringList& queue = m_state.msgStackWAR;
    while (!queue.isEmpty()) {
        const QString record = queue.first();
        // split() returns at least one field even for an empty record, so first() below has
        // something to read; an empty type then fails toInt() and is logged as a mismatch.
        const QStringList fields = record.split(kFieldSeparator);
        log(QStringLiteral("manage_audio_calls() Audio Stream Field Count = %1").arg(fields.size()));
        bool isNumber = false;
        const int callType = fields.first().trimmed().toInt(&isNumber);
        if (!isNumber) {
            logFailure(QStringLiteral("Type mismatch"), record, fields);
            queue.removeFirst();
            return;
        }
        if (callType != 0 && callType != 2) {
            const bool kept = registerCall(callType, record, fields);
            queue.removeFirst();
            if (!kept)
                return;
            continue;
        }
        // One end of a call per run; later records wait for the next announcement.
        log(QStringLiteral("manage_audio_calls() Received Audio Stream Terminate request %1").arg(callType));
        endCall(record, fields);
        queue.removeFirst();
        return;
    }
}

bool LiveCallRegister::registerCall(int callType, const QString& record, const QStringList& fields)
{
    // Returning true for an unknown type lets the caller drop the record and carry on with the
    // next one.
    if (callType != 1 && callType != 3)
        return true;
    if (callType == 1) {
        // Only type 1 must reach the case id field. A shorter type 3 record is registered with
        // empty cells, its case id included.
        if (fields.size() <= kCaseIdField) {
            logFailure(QStringLiteral("Subscript out of range"), record, fields);
            return false;
        }
        log(QStringLiteral("manage_audio_calls() New GSM Audio Call, ") + cutForLog(fields.at(kCaseIdField)));
    }
    const QStringList detail = detailRow(fields);
    // An empty address or port is registered: Play reports it when it is pressed.
    for (const int field : {1, 2}) {
        if (!detail.at(field).isEmpty() && !isAddressOrHostName(detail.at(field))) {
            logFailure(QStringLiteral("address is neither an IP address nor a host name: ") +
                           detail.at(field),
                       record, fields);
            return false;
        }
    }
    if (!detail.at(3).isEmpty() && !parsePort(detail.at(3))) {
        logFailure(QStringLiteral("port is not a number from 1 to 65535: ") + detail.at(3), record, fields);
        return false;
    }
    live_call_register& calls = m_state.live_calls;
    // The detail row has to be in place before add_call(), which reads it back by its index,
    // size() - 1.
    calls.grid_CallDetail.push_back(detail);
    calls.cboCallIndex.append(detail.at(kCaseIdField));
    add_call(detail.at(kCallerIdField), qint32(calls.grid_CallDetail.size() - 1), detail.at(kCaseIdField),
             QString::number(callType));
    return true;
}

void LiveCallRegister::endCall(const QString& record, const QStringList& fields)
{
    live_call_register& calls = m_state.live_calls;
    if (calls.cboCallIndex.isEmpty()) {
        log(QStringLiteral("manage_audio_calls() Audio Stream Stack is empty"));
        return;
    }
    if (fields.size() <= kCaseIdField) {
        logFailure(QStringLiteral("Subscript out of range"), record, fields);
        return;
    }
    const QString& caseId = fields.at(kCaseIdField);
    const int index = findCall(caseId);
    if (index < 0) {
        log(QStringLiteral("manage_audio_calls() Audio Stream Entry %1 not found").arg(cutForLog(caseId)));
        return;
    }
    log(QStringLiteral("manage_audio_calls() Found Audio Stream Entry for Case %1, Index %2")
            .arg(cutForLog(caseId), QString::number(index)));
    // The same index is removed from all three lists to keep them aligned. Later calls move down
    // by one, so an index obtained earlier may now name another call.
    calls.grid_media.erase(calls.grid_media.begin() + index);
    calls.cboCallIndex.removeAt(index);
    calls.grid_CallDetail.erase(calls.grid_CallDetail.begin() + index);
}

void LiveCallRegister::add_call(const QString& callerId, qint32 row, const QString& caseId,
                                const QString& callType)
{
    log(QStringLiteral("add_call() callerID=%1, pRow=%2, sessionID=%3, callType=%4")
            .arg(cutForLog(callerId), QString::number(row), cutForLog(caseId), callType));
    // A profile of its own: the look-up must not disturb the profile another window shows.
    user_profile caller;
    // A look-up that throws a std::exception is logged and the row is still added, with an empty
    // public id if no user was found. Leaving here instead would make grid_media one row shorter
    // than the other lists.
    try {
        m_lookup(callerId, caller);
    } catch (const std::exception& e) {
        log(QStringLiteral("add_call() error - ") + QString::fromUtf8(e.what()));
    }
    // Three leading cells replace the detail row's first one, so detail column n lands in media
    // column n + 2: the addresses from 1 and 2 go to 3 and 4, the port from 3 to 5, and columns 6
    // and 7 to 8 and 9. liveCall() depends on this layout.
    QStringList media{callType, caller.found ? caller.public_id : QString(), caseId};
    media += m_state.live_calls.grid_CallDetail.at(size_t(row)).mid(1);
    m_state.live_calls.grid_media.push_back(media);
}

void LiveCallRegister::clear_media_grid()
{
    m_state.live_calls = live_call_register();
}

int LiveCallRegister::findCall(const QString& caseId) const
{
    // A case registered twice has two rows; the older one is found, and so ended, first.
    return int(m_state.live_calls.cboCallIndex.indexOf(caseId));
}

// The index must belong to a registered call. A -1 from findCall() has to be filtered out
// beforehand, as the cast would turn it into a huge position.
const QStringList& LiveCallRegister::mediaRow(int index) const
{
    return m_state.live_calls.grid_media.at(size_t(index));
}

live_call LiveCallRegister::liveCall(int index, const QString& caseId) const
{
    const QStringList& row = mediaRow(index);
    live_call call;
    call.case_id = caseId;
    call.c_type = qint16(row.value(0).toInt());
    call.row = index;
    call.private_address = row.value(3);
    call.public_address = row.value(4);
    call.port = row.value(5);
    // Column 8 has a different meaning for each call type, so the type decides which member
    // receives it.
    if (call.c_type == kStreamCallType) {
        call.wave_format = row.value(8);
    } else if (call.c_type == kSipCallType) {
        call.sip_field6 = row.value(8);
        call.stun_server = row.value(9);
    }
    return call;
}

int LiveCallRegister::count() const
{
    return int(m_state.live_calls.cboCallIndex.size());
}

void LiveCallRegister::logFailure(const QString& description, const QString& record,
                                  const QStringList& fields)
{
    // The announcement comes from the server and may be of any length.
    log(QStringLiteral("manage_audio_calls() error - ") + cutForLog(description));
    log(QStringLiteral("manage_audio_calls() audio packet - ") + cutForLog(record));
    if (fields.size() > kCaseIdField)
        log(QStringLiteral("manage_audio_calls() audio reference - ") + cutForLog(fields.at(kCaseIdField)));
}

void LiveCallRegister::log(const QString& text)
{
    m_state.log->Writelog(text);
}
