#include "connection/serverchanges.h"

#include "common/appstate.h"
#include "common/cp1252.h"
#include "connection/admin.h"
#include "connection/delivery.h"

DeltaService::DeltaService(AppState& state, LocalDatabases& databases)
    : m_state(state), m_databases(databases)
{
}

void DeltaService::store_delta_blockdata(const QByteArray& block)
{
    m_state.delta_text = cp1252::toUnicode(block);
    cls_admin(m_state, m_databases).store_delta_blockdata(m_state.delta_text);
}

void DeltaService::update_db_version(double version)
{
    m_state.lUser.db_version = version;
    cls_admin(m_state, m_databases).update_db_version();
}

void DeltaService::db_process_delta()
{
    cls_admin(m_state, m_databases).db_process_delta();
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
