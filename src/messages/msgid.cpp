/*
 * Builds 30-character message ids from a hex stamp of the date and time, a zero-padded counter and
 * the operator's public id; the counter lives in AppState and goes on from call to call.
 */
#include "messages/msgid.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "messages/msgrecord.h"

#include <QDateTime>

namespace {

constexpr int kIdLength = 30;
// The counter starts again after this value has been used.
constexpr qint32 kCounterLimit = 100000;

QString hex(int value)
{
    return QString::number(value, 16).toUpper();
}

} // namespace

bool new_message_id(AppState& state, msg_record& record)
{
    const QDateTime now = state.clock->now();
    const QDate date = now.date();
    const QTime time = now.time();
    const QString stamp = hex(date.year()) + hex(date.month()) + hex(date.day()) + hex(time.hour()) +
                          hex(time.minute()) + hex(time.second());
    const QString& publicId = state.lUser.public_id;
    // The hex parts are not padded, so the stamp's length varies (14:05:09 adds E59, 14:20:30 adds
    // E141E); the counter's width makes up the difference to 30.
    const qsizetype counterWidth = kIdLength - (stamp.size() + publicId.size());
    if (counterWidth <= 0)
        return false;

    ++state.message_id_counter;
    const QString counter = QString(kIdLength, u'0') + hex(state.message_id_counter);
    record.message_id = stamp + counter.right(counterWidth) + publicId;
    if (state.message_id_counter > kCounterLimit)
        state.message_id_counter = 0;
    return true;
}
