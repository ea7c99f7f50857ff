#pragma once

#include "settings/hotsettings.h"

#include <QObject>

// The settings dialog's SQL test over cls_remote_ado. The connect may wait for the login
// time-out, so it runs on a thread of its own and the outcome comes back on this object's
// thread; an outcome that arrives after this object has gone is dropped.
class RemoteAdoTestLink final : public QObject, public SqlTestLink
{
    Q_OBJECT
public:
    using QObject::QObject;

    QStringList list_odbc_drivers() override;
    void test_connection(const sql_connection& record, std::function<void(const Outcome&)> done) override;
};
