#pragma once

#include <QString>
#include <QStringList>

struct AppState;

// Appends the line to the send queue of that connection, sets msgSendPending and logs the line.
void store_pending_message(AppState& state, qint16 index, const QString& line);

// The position of the line the next send takes: the oldest line, or while a raw transfer
// is being received the oldest line that is not an "MSG" line; -1 when there is none.
qsizetype next_line_to_send(const QStringList& queue, bool rawTransferOn);

// Removes the line that has been sent; msgSendPending is cleared once the queue is empty.
void remove_sent_line(AppState& state, qint16 index, qsizetype position);
