#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

struct AppState;
struct msg_record;
class GridModel;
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

    // The viewers' grids: the active rows, soonest expiry (or earliest on duty) first. A register
    // that cannot be read leaves the header row alone.
    void load_tpa_grid(GridModel& grid);
    void load_onduty_grid(GridModel& grid);

private:
    void loadGrid(GridModel& grid, const char* sql, int dateColumn);
    void run(const char* procedure, const char* sql, const QVariantList& values);
    void add(const char* procedure, const char* table,
             const std::vector<std::pair<QString, QVariant>>& fields);

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseStore& m_cases;
};

// A column of a register viewer's grid: its title and its width in twips (0 hides it).
struct RegisterColumn
{
    QString title;
    int width = 0;
};

// The columns of grid_tpa and grid_OnDuty; the last ("Note") is fitted to the window.
const std::vector<RegisterColumn>& tpa_grid_columns();
const std::vector<RegisterColumn>& onduty_grid_columns();
QStringList titlesOf(const std::vector<RegisterColumn>& columns);
