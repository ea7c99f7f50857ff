#pragma once

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

struct AppState;
struct msg_record;
struct user_profile;
class CaseStore;

namespace localdb {
class DataAccess;
}

// The timed personal alert register (tpa) and the on-duty register (onduty). A statement that
// fails is skipped and the operation goes on; a value that does not fit its column is left out
// of its row, which is still added.
class Registers
{
public:
    Registers(AppState& state, localdb::DataAccess& access, CaseStore& cases);

    void db_open_tpa(const msg_record& message, const user_profile& profile);
    void db_close_tpa(const QString& publicId);
    void db_set_tpa_note(const msg_record& message);
    // The console's minute timer: every active alert whose expiry has come (this second
    // included) ends, with today's date as its closing date.
    void db_expire_tpa();

    void db_open_onduty(const msg_record& message, const user_profile& profile);
    void db_set_offduty_note(const QString& publicId, const QString& text);
    void db_close_onduty(const QString& publicId);

private:
    void run(const char* procedure, const char* sql, const QVariantList& values);
    void add(const char* procedure, const char* table,
             const std::vector<std::pair<QString, QVariant>>& fields);

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseStore& m_cases;
};
