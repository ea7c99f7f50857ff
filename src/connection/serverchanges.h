#pragma once

#include "connection/hostservices.h"

struct AppState;
class LocalDatabases;

// What the host window hands over of a delta block: the dispatcher stores the complete block
// and its version, the supervisor tick applies it.
class DeltaService final : public DeltaSink
{
public:
    DeltaService(AppState& state, LocalDatabases& databases);

    // The block's bytes are Windows-1252 text; they become delta_text and its stored row.
    void store_delta_blockdata(const QByteArray& block) override;
    void update_db_version(double version) override;
    void db_process_delta() override;

private:
    AppState& m_state;
    LocalDatabases& m_databases;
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
