#pragma once

#include "connection/hostcontext.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class IncomingTransfers;
class ServerLink;

// The packet receiver: takes the socket's bytes through the framer, or into a raw transfer
// while one runs, and hands each packet to the handler of its code. A packet that fails is
// logged and the next one is handled. Nothing here runs a nested event loop: "LGB" suspends
// the passes until the operator answers, "LGF", "LNP" and "RSD" stop them.
class PacketDispatcher
{
public:
    // Received bytes are shown in the log up to this many: a packet or an unfinished buffer of
    // many megabytes, logged whole on every read, would rotate the log and lose its history.
    static constexpr qsizetype kPacketLogLimit = 1024;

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

private:
    enum class PassEnd
    {
        Continue,
        Suspend,
        Stop
    };
    using Handler = PassEnd (PacketDispatcher::*)(const QString& packet, const QStringList& fields);

    void runPasses(QByteArray piece, bool resumed);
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

    bool m_msgHandled = false;
    bool m_suspended = false;
};
