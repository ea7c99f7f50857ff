#pragma once

#include <QString>

struct AppState;
class LocalDatabases;

// The server's changes to the core client database: delta blocks and the delivery catalogue.
// Keeps no state of its own; the block waiting to be applied is AppState::delta_text.
class cls_admin
{
public:
    // More records than a block may hold; the record after the last allowed one stops the run.
    static constexpr int kMaxDeltaRecords = 32767;

    cls_admin(AppState& state, LocalDatabases& databases);

    // Applies delta_text, record by record, in one transaction on a connection of its own. A
    // statement that fails is reported (a box showing the statement, then a line in the client
    // error file) once the transaction has been committed, so that no write lock is held while
    // the operator reads the box; the next record runs all the same. A record without a
    // statement, or the record past the limit, stops the run: what ran is committed, the block
    // stays in delta_text and in its stored row, and one line goes to the client error file.
    void db_process_delta();
    // Stores the block as the one row of delta_datablock.
    void store_delta_blockdata(const QString& xData);
    // Writes lUser.db_version as the one row of db_version.
    void update_db_version();
    // The block of the stored row; xBuffer stays as it was when there is none.
    void get_delta_blockdata(QString& xBuffer);
    // Records an announced file ("EXE" packet text) in the delivery catalogue unless the same
    // file of the same user is already there. Never fails: what cannot be written is left empty.
    void create_swfile(const QString& packet);

private:
    struct Failure
    {
        QString statement;
        QString description;
    };

    // A table the block created anew (or altered) gets the validation triggers of the
    // catalogue again; the block itself may not touch them.
    void restoreValidationTriggers();
    QString errorLine(const char* function, const QString& description, const QString& statement) const;

    AppState& m_state;
    LocalDatabases& m_databases;
};
