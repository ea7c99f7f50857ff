/*
 * Takes a delta block from arrival to report while the event loop keeps running. A block and its
 * version are stored first, then db_process_delta starts a worker for it and finish takes the
 * result back on the owner's thread. m_run moves from Idle through Working and Reporting to Ended,
 * and the next db_process_delta call returns it to Idle. Blocks that arrive during a run are
 * remembered and started by that same call. DeliveryService keeps no such state and builds its
 * helper anew for each call.
 */
#include "connection/serverchanges.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/cp1252.h"
#include "common/eventlog.h"
#include "connection/admin.h"
#include "connection/delivery.h"
#include "localdb/localdatabases.h"

#include <system_error>
#include <utility>

DeltaService::DeltaService(AppState& state, LocalDatabases& databases)
    : m_state(state), m_databases(databases)
{
}

DeltaService::~DeltaService()
{
    if (!m_worker.joinable())
        return;
    // Set before the join, so the join need not wait for the whole block to run.
    m_cancel = true;
    m_worker.join();
    // The queued finish call can no longer be delivered, so the outcome is taken here, without
    // boxes.
    if (m_run == Run::Working)
        finish(false);
}

void DeltaService::store_delta_blockdata(const QByteArray& block)
{
    m_state.delta_text = cp1252::toUnicode(block);
    if (m_run != Run::Idle)
        m_nextBlock = true;
    if (m_run == Run::Working) {
        m_nextBlockUnstored = true;
        return;
    }
    cls_admin(m_state, m_databases).store_delta_blockdata(m_state.delta_text);
}

void DeltaService::update_db_version(double version)
{
    m_state.lUser.db_version = version;
    if (m_run == Run::Working)
        return;
    cls_admin admin(m_state, m_databases);
    // Read before the new version overwrites the stored one, and only for the first waiting block:
    // with 5 stored and blocks 6 and 7 arriving, 5 remains the fallback.
    if (!m_inForce)
        m_inForce = admin.get_db_version().value_or(0);
    admin.update_db_version();
}

bool DeltaService::db_process_delta()
{
    switch (m_run) {
    case Run::Working:
    case Run::Reporting:
        return false;
    case Run::Ended:
        m_run = Run::Idle;
        if (!m_nextBlock)
            return true;
        break;
    case Run::Idle:
        break;
    }
    start();
    // True only when start found no text; otherwise the caller learns of the end from a later
    // call.
    return m_run == Run::Idle;
}

bool DeltaService::delta_running()
{
    return m_run == Run::Working || m_run == Run::Reporting;
}

void DeltaService::start()
{
    m_nextBlock = false;
    const std::optional<double> inForce = std::exchange(m_inForce, std::nullopt);
    if (m_state.delta_text.isEmpty())
        return;
    m_runVersion = m_state.lUser.db_version;
    m_runInForce = inForce.value_or(m_runVersion);
    const cls_admin::DeltaRun run{m_databases.path(LocalDatabases::Core), m_state.delta_text, m_runInForce,
                                  m_state.clock->now(), &m_cancel};
    m_run = Run::Working;
    try {
        m_worker = std::thread([this, run] {
            m_outcome = cls_admin::run_delta(run);
            QMetaObject::invokeMethod(
                &m_receiver, [this] { finish(true); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        // Without a thread the block runs here and blocks the caller, but ends in the same Ended
        // state.
        m_state.log->log_function_error(QString::fromUtf8(e.what()), QStringLiteral("db_process_delta"),
                                        QStringLiteral("worker thread"));
        m_outcome = cls_admin::run_delta(run);
        finish(true);
    }
}

void DeltaService::finish(bool boxes)
{
    if (m_worker.joinable())
        m_worker.join();
    const cls_admin::DeltaOutcome outcome = std::move(*m_outcome);
    m_outcome.reset();
    m_run = Run::Reporting;
    // A run that stopped after applying something still counts as the new version: from 5 to 6, it
    // gives 6, and only an empty stop gives 5.
    const bool nothingApplied = outcome.stop && !outcome.applied;
    const double inForce = nothingApplied ? m_runInForce : m_runVersion;
    cls_admin admin(m_state, m_databases);
    if (nothingApplied)
        m_state.log->Writelog(QStringLiteral("db_process_delta() nothing applied, version ") +
                              QString::number(inForce, 'g', 15) + QStringLiteral(" stays in force"));
    if (m_nextBlock) {
        // The waiting block inherits this run's result as its own fallback.
        m_inForce = inForce;
        if (std::exchange(m_nextBlockUnstored, false)) {
            admin.store_delta_blockdata(m_state.delta_text);
            admin.update_db_version();
        }
    } else {
        m_state.lUser.db_version = inForce;
        // After a stop the text stays, so a later call from Idle runs it again.
        if (!outcome.stop)
            m_state.delta_text.clear();
    }
    admin.report_delta(outcome, boxes);
    // Set after the report, so db_process_delta answers false while boxes are open.
    m_run = Run::Ended;
}

DeliveryService::DeliveryService(AppState& state, LocalDatabases& databases)
    : m_state(state), m_databases(databases)
{
}

void DeliveryService::create_swfile(const QString& packet)
{
    cls_admin(m_state, m_databases).create_swfile(packet);
}

bool DeliveryService::swd_has_pending()
{
    return SoftwareDelivery(m_state, m_databases).swd_has_pending();
}

void DeliveryService::process_software_delivery()
{
    SoftwareDelivery(m_state, m_databases).process_software_delivery();
}
