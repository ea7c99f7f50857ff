#pragma once

#include <QString>

struct AppState;
class LocalDatabases;

// A file name the server may give a delivered file: a plain name, without a folder, a drive, a
// wildcard, a parent reference or a control character, so that the file lands in the delivery
// folder and nowhere else.
bool is_plain_file_name(const QString& name);

// Installs what a software delivery brought: each complete file, in the order of its sequence,
// becomes the system database, which is then opened again and compacted. A file is installed
// only when it proves to be a sound system database: an SQLite file must pass its integrity
// check, an Access file (the server's own format) is read into a new SQLite file, and either must
// hold the tables the console reads from it. The file it replaces is kept as
// "kv_system.mdb.bak", and stays in use when the delivered one is refused. Nothing delivered is
// ever run.
class SoftwareDelivery
{
public:
    SoftwareDelivery(AppState& state, LocalDatabases& databases);

    // Whether the catalogue holds files not yet processed; a catalogue that cannot be read says
    // yes, so that the processing runs and the system database is opened again.
    bool swd_has_pending();
    void process_software_delivery();

    QString folder() const;

private:
    struct Pending
    {
        qint64 rowid = 0;
        QString fileName;
        qint64 fileSize = 0;
    };

    bool install(const QString& source, QString* reason);
    bool prepare(const QString& source, const QString& candidate, QString* reason);
    bool replaceSystemFile(const QString& candidate, QString* reason);

    AppState& m_state;
    LocalDatabases& m_databases;
};
