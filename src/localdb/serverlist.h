#pragma once

#include <QString>

namespace localdb {

class DataAccess;

// Rebuilds servers from c_servers in server_name order. The last default row gives
// server_index; an empty table leaves one empty entry and sets registration_mode.
void db_load_servers(DataAccess& access);

// Selects the first server, in server_name order, whose address is pHost exactly (letter case
// included); server_index keeps its value when none is.
void set_active_server(DataAccess& access, const QString& pHost);

// Fills server_profile from the default row of server id xID; failures reach the caller.
void db_get_server_profile(DataAccess& access, const QString& xID);

// True when the system file holds the user "9999". Sets registration_mode whenever the system
// file exists.
bool db_verify_system(DataAccess& access);

} // namespace localdb
