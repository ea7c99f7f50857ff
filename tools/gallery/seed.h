#pragma once

#include "messages/msgrecord.h"

#include <QString>

#include <vector>

struct AppState;
class LocalDatabases;

namespace gallery {

// The server the demonstration rows write to: "Demo server", as tools/demoseed names it.
inline constexpr const char* kDemoServerId = "DM";
// The operator the demonstration rows belong to.
inline constexpr const char* kOperatorId = "OP01";
// The conversation the demonstration messages belong to.
inline constexpr const char* kConversationId = "7EA0000000000000000000000C01";

// Checks (and makes where missing) the four local databases of the data folder
// (state.appSettings.SysPath) as the console's start does, then opens them. Throws when a file
// cannot be made or opened.
void openDataFolder(AppState& state, LocalDatabases& databases);

// Fills the open databases of a fresh folder with a small directory (locations, users, an
// asset, a team, a group, mobile contacts in a folder, the message type "Normal") and one
// conversation; returns the sent messages of that conversation, for the outbox grid. Throws
// when a row is refused.
std::vector<msg_record> seedDataFolder(AppState& state, LocalDatabases& databases);

} // namespace gallery
