#pragma once

#include "common/records.h"

#include <QString>

namespace localdb {

class DataAccess;

// Empties the texts, zeroes the timeout and clears the flags.
void clear_message_type(message_type_record& record);

// Looks a type up by its name, untrimmed. Finds nothing while the operator's own profile is not
// found; never touches message_style.
void db_get_message_type(DataAccess& access, const QString& name, message_type_record& record);

// The first type flagged message_default, or message_fyi. With no flagged row the record keeps
// its values; an empty table clears found. Failures reach the caller.
void db_get_default_message_type(DataAccess& access, message_type_record& record);
void db_get_fyi_message_type(DataAccess& access, message_type_record& record);

// Refills private_message_types by timeout, FYI types first within one timeout; an empty
// result keeps the list. Failures reach the caller.
void db_load_message_types(DataAccess& access);

// The default and FYI types, the server list, the actions and the private types; then, with
// no server chosen, the server of connection entry 0. The first failure ends the load without
// a log line, keeping what the earlier steps loaded.
void load_config_tables(DataAccess& access);

} // namespace localdb
