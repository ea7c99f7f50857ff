#pragma once

#include "connection/hostcontext.h"
#include "connection/tickboxes.h"
#include "messages/msgrecord.h"

#include <QObject>
#include <QTimer>

class IncomingTransfers;
class ServerLink;

// The supervisor tick, four times a second: the SQL link, the hello expiry, the work the
// dispatcher leaves (directory copy, delta block, software delivery), one queued line out, one
// stored message in, the reconnection, the idle logoff and the SQL keep-alive. Each step says
// whether the tick goes on; a step that ends it leaves only the keep-alive to run.
class Supervisor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 250;
    static constexpr int kHelloExpirySeconds = 90;

    Supervisor(HostContext& context, ServerLink& link, IncomingTransfers& transfers);

    void tmrSystem_Timer();
    // tmrSystem's Enabled switch.
    void setTickEnabled(bool on);
    // The first SQL keep-alive test is due 30 s from now.
    void startSqlKeepAlive();
    void ws_send_message(qint16 index, const QString& text, bool msg_flag, msg_record& record);

private:
    enum class Step
    {
        GoOn,
        EndTick
    };
    using StepFn = Step (Supervisor::*)();

    Step deadlinesAndOptions();
    Step sqlLinks();
    Step deltaRunning();
    // The steps that wait while a raw transfer runs.
    Step connectionWork();
    Step waitForConnect();
    Step helloExpiry();
    Step idleMinutes();
    Step idleLoggedOff();
    Step peerClosed();
    Step directorySync();
    Step deltaStep();
    Step deliveryStep();
    Step refreshLists();
    Step sendOneQueuedLine();
    Step takeStoredMessage();
    Step reconnect();
    Step idleAutoLogoff();
    void sqlKeepAlive();
    void reconnectAndLogIn(const QString& reason);

    HostContext& m_ctx;
    ServerLink& m_link;
    IncomingTransfers& m_transfers;
    QTimer m_tmrSystem;
    TickBoxes m_boxes;
    bool m_tickOn = false;
    // The directory copy that "LGS" asks for.
    enum class SyncStage
    {
        None,
        WaitingForLinks,
        Copying
    };
    SyncStage m_syncStage = SyncStage::None;
    // SqlLink::finishedAttempts when "LGS" arrived.
    int m_syncAttemptsBefore = 0;
    // The console's lists are refreshed once this tick's work is done.
    bool m_refresh = false;
    qint64 m_sqlCheckDueMs = 0;
    msg_record m_msgSend;
    qsizetype m_currentEntry = -1;
};
