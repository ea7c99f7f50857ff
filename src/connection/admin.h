#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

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

    struct Failure
    {
        QString statement;
        QString description;
    };
    // What a run of a block did, to be reported where the boxes may be shown.
    struct DeltaOutcome
    {
        std::vector<Failure> failed;
        // The run stopped: the block stays in delta_text and in its stored row.
        std::optional<Failure> stop;
        // Some statement's change was committed.
        bool applied = false;
        bool schemaChanged = false;
        // Why the version in force could not be put back, when it could not.
        QString versionError;
    };
    // How a run is made. A run that stops having applied nothing writes inForce back as the one
    // row of db_version, on its own connection, so the version that the next login announces
    // is the one the file holds.
    struct DeltaRun
    {
        QString coreFile;
        QString block;
        std::optional<double> inForce;
        QDateTime now;
        const std::atomic<bool>* cancel = nullptr;
    };

    // Applies delta_text on this thread: run_delta, then report_delta.
    void db_process_delta();
    // Applies the block, record by record, in one transaction on a connection of its own; reads
    // nothing shared, so it may run on a worker thread. A failing statement is collected and the
    // next record runs all the same. A record without a statement, the record past the limit,
    // a failure that undoes the transaction or a cancel stops the run: what ran is committed
    // (nothing, after a cancel).
    static DeltaOutcome run_delta(const DeltaRun& run);
    // Reports a run once its transaction has ended, so that no write lock is held while the
    // operator reads a box: for each failing statement a box showing it (when boxes are wanted),
    // then a line in the client error file; then the line of a stop.
    void report_delta(const DeltaOutcome& outcome, bool boxes = true);
    // The published_version of the stored row, if there is one.
    std::optional<double> get_db_version();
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
    // A table the block created anew (or altered) gets the validation triggers of the
    // catalogue again; the block itself may not touch them.
    void restoreValidationTriggers();
    QString errorLine(const char* function, const QString& description, const QString& statement) const;

    AppState& m_state;
    LocalDatabases& m_databases;
};
