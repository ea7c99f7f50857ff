#pragma once

#include "common/cshold.h"
#include "connection/hostcontext.h"
#include "protocol/rawmodes.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PacketFramer;

// The two raw receive modes: a database delta block announced by "DBS" and a delivered file
// announced by "EXE". While one runs the bytes that arrive are its data, not packets. Each has
// a cap; a transfer that breaks off is dropped whole.
class IncomingTransfers
{
public:
    // closeConnection closes the connection like a peer close.
    IncomingTransfers(HostContext& context, std::function<void()> closeConnection);
    ~IncomingTransfers();

    bool rawMode() const;
    // The acknowledgements of one pass start empty.
    void beginPass();
    // Queues what the pass owes the server: "SAK", "SAF" and "ACK".
    void endOfPass();

    void startDelta(const QStringList& fields, PacketFramer& framer);
    void startFile(const QString& packet, const QStringList& fields, PacketFramer& framer);
    // Bytes that arrived while a raw mode runs; what follows a finished delta block goes back
    // to the framer.
    void rawContinuation(const QByteArray& piece, PacketFramer& framer);
    // The connection is gone or starts again: what it left unfinished is dropped.
    void abort();

private:
    void finishDelta(const QByteArray& lastPiece, PacketFramer& framer);
    bool closedOverCap();
    void dropDeltaBlock();
    bool fileAllowed(qint64 fileSize);
    void openFile();
    void fileContinuation(const QByteArray& piece);
    void fileComplete(bool written);
    void log(const QString& text) const { m_ctx.log(text); }

    HostContext& m_ctx;
    std::function<void()> m_closeConnection;

    DeltaBlock m_delta;
    // The data version in force before "DBS" announced the block's: a block that never
    // arrives whole must not be claimed in the next "LGR".
    double m_versionBeforeDelta = 0;
    // Every byte received for the block so far, the part that came with "DBS" included.
    qsizetype m_deltaBytes = 0;
    qint32 m_rawCount = 0;
    qint32 m_rawExpected = 0;
    std::unique_ptr<QFile> m_swdFile;
    std::optional<FileTransfer> m_fileTransfer;
    QString m_swdCurrentFile;
    qint32 m_swdCurrentSeq = 0;
    qint32 m_swdCurrentSeqEnd = 0;
    QString m_swdCurrentCrc;
    // A file on its way holds back deltas, deliveries and stored messages.
    CsHold m_fileCS;

    // What the current pass owes the server.
    bool m_queueAck = false;
    bool m_sak = false;
    bool m_saf = false;
};
