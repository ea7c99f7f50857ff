#pragma once

#include <QDateTime>
#include <QString>

#include <SQLiteCpp/Database.h>

// Reads an Access (Jet 3 or 4) database file through libmdb into an SQLite file of ours.
namespace mdbimport {

// Copies every user table of the Access file into db, in one transaction: a table that the
// schema catalogue knows is created from the catalogue (plus any column the file adds), any
// other from the file's own column types. OLE and binary columns are left empty. False, with
// the reason, when the file cannot be read or a row is refused; db is then unchanged.
bool importAccessFile(const QString& mdbPath, SQLite::Database& db, QString* error);

// The engine stores a date as days since 30 December 1899 with the time of day as the fraction,
// whose sign follows the day count's (-1.25 is 29 December 1899, 06:00).
QDateTime dateFromJet(double value);

} // namespace mdbimport
