#pragma once

#include <QString>

#include <optional>

// The server writes its database updates in the Access engine's dialect. These are the few
// constructs of it that SQLite reads differently or not at all; anything else is passed on
// unchanged, and SQLite refuses what it does not know.
namespace accesssql {

// Rewrites, outside string literals and bracketed names:
// - "#m/d/yyyy#" and "#m/d/yyyy h:mm[:ss] [AM|PM]#" (month first, as the engine reads them) and
//   "#yyyy-mm-dd[ hh:mm[:ss]]#" into the stored date text 'yyyy-mm-dd hh:mm:ss';
// - the words True and False into -1 and 0;
// - "DELETE *" into "DELETE";
// - the text operator "&" into "||".
// A date literal that names no real date gives nothing, with the reason in error.
std::optional<QString> translate(const QString& statement, QString* error);

} // namespace accesssql
