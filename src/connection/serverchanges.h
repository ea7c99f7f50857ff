#pragma once

#include "connection/admin.h"
#include "connection/hostservices.h"

#include <QObject>

#include <atomic>
#include <optional>
#include <thread>

struct AppState;
class LocalDatabases;

// What the host window hands over of a delta block: the dispatcher stores the complete block
// and its version, the supervisor tick applies it. The block runs on a worker thread with its own
// connection, so heartbeats and alerts are served meanwhile; its boxes follow on this thread.
class DeltaService final : public DeltaSink
{
public:
    DeltaService(AppState& state, LocalDatabases& databases);
    // A run still under way is cancelled: its transaction is undone and the version in force
    // before it is kept.
    ~DeltaService() override;
    DeltaService(const DeltaService&) = delete;
    DeltaService& operator=(const DeltaService&) = delete;

    // The block's bytes are Windows-1252 text; they become delta_text and its stored row.
    void store_delta_blockdata(const QByteArray& block) override;
    void update_db_version(double version) override;
    bool db_process_delta() override;
    bool delta_running() override;

private:
    enum class Run
    {
        Idle,
        Working,
        Reporting,
        Ended
    };

    void start();
    // Takes the worker's outcome on this thread; the boxes are left out at exit.
    void finish(bool boxes);

    AppState& m_state;
    LocalDatabases& m_databases;
    Run m_run = Run::Idle;
    // The version in force before the waiting block: it stays in force if the block applies
    // nothing. Empty until a block arrives.
    std::optional<double> m_inForce;
    double m_runInForce = 0;
    double m_runVersion = 0;
    // A block arrived after the run had started; it runs before the tick logs in again.
    bool m_nextBlock = false;
    // It arrived while the run held the file's write lock: its row and version wait until the
    // run has ended, so the event loop never waits for that lock.
    bool m_nextBlockUnstored = false;
    std::atomic<bool> m_cancel{false};
    // Written by the worker before it hands over to this thread.
    std::optional<cls_admin::DeltaOutcome> m_outcome;
    std::thread m_worker;
    // Carries the worker's hand-over onto this thread.
    QObject m_receiver;
};

// What the host window hands over of a software delivery: each announced file is catalogued,
// and the tick installs the delivery once its last file has arrived.
class DeliveryService final : public DeliverySink
{
public:
    DeliveryService(AppState& state, LocalDatabases& databases);

    void create_swfile(const QString& packet) override;
    bool swd_has_pending() override;
    void process_software_delivery() override;

private:
    AppState& m_state;
    LocalDatabases& m_databases;
};
