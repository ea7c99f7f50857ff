#pragma once

#include "cases/services.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>

class mod_sql;

// The account-info read through the SQL Server link, whose worker thread answers later on this
// thread's event loop.
class SqlAccountInfo final : public QObject, public AccountInfoSource
{
    Q_OBJECT

public:
    explicit SqlAccountInfo(mod_sql& sql, QObject* parent = nullptr);

    void fetchAccountInfo(const QString& publicId, std::function<void(AccountInfoAnswer)> done) override;
    // The link closes itself after a failed read; only a read given up on is closed here.
    void sql_disconnect() override;

private:
    void answered(const QString& publicId, bool found, const QString& accountInfo, const QString& error);

    mod_sql& m_sql;
    std::multimap<QString, std::function<void(AccountInfoAnswer)>> m_waiting;
    bool m_linkClosedItself = false;
};
