#pragma once

#include "connection/hostcontext.h"
#include "protocol/framing.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class IncomingTransfers;
class ServerLink;

// The packet receiver: takes the socket's bytes through the framer, or into a raw transfer
// while one runs, and hands each packet to the handler of its code. A packet that fails is
// logged and the next one is handled. Nothing here runs a nested event loop: "LGB" suspends
// the passes until the operator answers, "LGF", "LNP" and "RSD" stop them.
//
// The passes run in slices: once a slice has used its budget, the event loop gets a turn (the
// window paints, timers run, the alarm request goes out) and the rest follows from a queued
// call. Bytes received meanwhile wait behind those already received, and so does the end of the
// connection they came on: whole packets are handled in the order they came, whatever happens
// to the connection after them.
class PacketDispatcher
{
public:
    // Received bytes are shown in the log up to this many: a packet or an unfinished buffer of
    // many megabytes, logged whole on every read, would rotate the log and lose its history.
    static constexpr qsizetype kPacketLogLimit = 1024;
    // The longest a slice of passes keeps the event loop waiting, unless one pass takes longer:
    // well inside the 100 ms in which a window still feels alive.
    static constexpr qint64 kSliceBudgetMs = 30;
    // A turn of the event loop between two slices that takes longer than that (the window waiting
    // as it paints for a display far away or held up by another client) gives the next slice this
    // many times its length, up to kLongestSliceMs: a burst is handled at two thirds of its pace at
    // least, whatever the display does, and the window paints less often where the display is slow.
    static constexpr qint64 kSlicesPerTurn = 2;
    static constexpr qint64 kLongestSliceMs = 1000;

    struct Hooks
    {
        // "RSD": the host window unloads.
        std::function<void()> unload;
        // "LGF"/"LNP": the tick and every connect attempt stop for good.
        std::function<void()> endSession;
    };

    PacketDispatcher(HostContext& context, ServerLink& link, IncomingTransfers& transfers, Hooks hooks);

    void ws_core_DataArrival();
    // "Re-Connect" after "LGB": the suspended passes go on.
    void resume();
    bool passSuspended() const { return m_suspended; }

    // A slice yields once it has run this long, or longer after a long turn of the event loop; 0
    // yields after every pass, a negative budget never yields.
    void setSliceBudgetMs(qint64 ms) { m_sliceBudgetMs = ms; }
    // Received bytes, or the end of their connection, wait to be handled.
    bool receivedWaiting() const;
    // Handles everything received at once, without yielding: before the program ends.
    void handleReceived();
    // The messages handed to the message handler so far.
    qsizetype messagesHandled() const { return m_messagesHandled; }
    // Runs the event now, or once what was received before it is handled (the socket's close
    // and error).
    void afterReceived(std::function<void()> event);
    // The connection's data ends (lost, or a new connection starts): the half-received packet
    // and an unfinished raw transfer are dropped once the whole packets before them are handled.
    void connectionEnded();
    // Drops, at once, what the connection sent that is not handled yet: its data no longer
    // makes sense (a delta block over its cap).
    void dropConnection();
    // Drops everything received: the host window goes away.
    void dropReceived();

private:
    enum class PassEnd
    {
        Continue,
        Suspend,
        Stop
    };
    using Handler = PassEnd (PacketDispatcher::*)(const QString& packet, const QStringList& fields);

    // What the socket gave, in order: a piece of bytes, or an event of its connection.
    struct Received
    {
        QByteArray bytes;
        std::function<void()> event;
    };

    void takeSocketBytes();
    // Runs the event now, or in its turn behind what was received before it.
    void inTurn(std::function<void()> event);
    // Runs passes until nothing received waits, the budget is used or the passes suspend.
    void runSlice(qint64 budgetMs);
    void scheduleSlice();
    // The budget of a slice that follows a turn of the event loop this long.
    qint64 budgetAfterTurn(qint64 turnMs) const;
    // Takes the next piece; runs the connection events before it. False when nothing waits.
    bool startPiece();
    // One pass of the current piece; false when the piece has no further pass.
    bool pass();
    void endPiece();
    void dropConnectionNow();
    void rawPass(const QByteArray& raw);
    // Runs one pass; its failure, of whatever kind, is logged with the packet as shown.
    void guarded(const std::function<void()>& pass, const QString& shown);
    // False when the framer holds no whole packet.
    bool packetPass(PassEnd* end);
    PassEnd dispatch(const QString& packet);
    void sendDirect(const QString& text);
    void touchConnection();

    PassEnd onRSD(const QString& packet, const QStringList& fields);
    PassEnd onEXE(const QString& packet, const QStringList& fields);
    PassEnd onLTS(const QString& packet, const QStringList& fields);
    PassEnd onRLT(const QString& packet, const QStringList& fields);
    PassEnd onALU(const QString& packet, const QStringList& fields);
    PassEnd onUOL(const QString& packet, const QStringList& fields);
    PassEnd onUOF(const QString& packet, const QStringList& fields);
    PassEnd onACK(const QString& packet, const QStringList& fields);
    PassEnd onHLO(const QString& packet, const QStringList& fields);
    PassEnd onLFA(const QString& packet, const QStringList& fields);
    PassEnd onLNP(const QString& packet, const QStringList& fields);
    PassEnd onLGT(const QString& packet, const QStringList& fields);
    PassEnd onLGS(const QString& packet, const QStringList& fields);
    PassEnd onLTA(const QString& packet, const QStringList& fields);
    PassEnd onLGF(const QString& packet, const QStringList& fields);
    PassEnd onLGB(const QString& packet, const QStringList& fields);
    PassEnd onMSG(const QString& packet, const QStringList& fields);
    PassEnd onHLT(const QString& packet, const QStringList& fields);
    PassEnd onRES(const QString& packet, const QStringList& fields);
    PassEnd onDBS(const QString& packet, const QStringList& fields);

    static QHash<QString, Handler> buildTable();
    PassEnd refuseLogin(const QString& reason);
    void handleLoginAnswer(const QStringList& fields, bool isLgs);
    void takeServerSettings(const QStringList& fields, bool isLgs);
    void setClockFromServer(const QStringList& fields);
    QString decodeCredential(const QString& field) const;

    HostContext& m_ctx;
    ServerLink& m_link;
    IncomingTransfers& m_transfers;
    Hooks m_hooks;
    const QHash<QString, Handler> m_handlers;
    PacketFramer m_framer;

    std::deque<Received> m_received;
    // The piece whose passes run: its bytes until the first pass takes them.
    QByteArray m_piece;
    bool m_inPiece = false;
    // "LGB" suspended the pass before its end.
    bool m_endOfPassDue = false;
    bool m_running = false;
    bool m_sliceQueued = false;
    // Counts the connections ended, so that a close waiting its turn never ends a newer one.
    quint64 m_connectionEnds = 0;
    qint64 m_sliceBudgetMs;
    // Runs from the end of a slice that left packets waiting.
    QElapsedTimer m_sinceSlice;
    // The receiver of the queued slice; it goes with the dispatcher.
    QObject m_turn;

    bool m_msgHandled = false;
    qsizetype m_messagesHandled = 0;
    bool m_suspended = false;
};
