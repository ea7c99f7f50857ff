#include "messages/sendqueue.h"

#include "common/appstate.h"
#include "common/eventlog.h"

namespace {

QStringList* queueOf(AppState& state, qint16 index)
{
    // One queue per connection; before the server list is loaded there is still connection 0.
    const qsizetype connections = std::max<qsizetype>(1, qsizetype(state.wsConn.size()));
    if (index < 0 || index >= connections)
        return nullptr;
    if (qsizetype(state.msgStackOutbox.size()) < connections)
        state.msgStackOutbox.resize(connections);
    return &state.msgStackOutbox[index];
}

} // namespace

void store_pending_message(AppState& state, qint16 index, const QString& line)
{
    // Queued before it is logged: a log that cannot be written, and its box, hold no line back.
    QStringList* queue = queueOf(state, index);
    if (queue)
        queue->append(line);
    state.msgSendPending = true;
    if (!state.log)
        return;
    state.log->Writelog(QStringLiteral("store_pending_message() index = %1, DATA=> ").arg(index) +
                        cutForLog(line));
    if (!queue)
        state.log->Writelog(
            QStringLiteral("store_pending_message() error - no send queue for connection %1").arg(index));
}

qsizetype next_line_to_send(const QStringList& queue, bool rawTransferOn)
{
    if (!rawTransferOn)
        return queue.isEmpty() ? -1 : 0;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (!queue[i].startsWith(QLatin1String("MSG")))
            return i;
    }
    return -1;
}

void remove_sent_line(AppState& state, qint16 index, qsizetype position)
{
    QStringList* queue = queueOf(state, index);
    if (!queue || position < 0 || position >= queue->size())
        return;
    queue->removeAt(position);
    if (queue->isEmpty())
        state.msgSendPending = false;
}
