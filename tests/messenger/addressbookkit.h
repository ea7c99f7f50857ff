#pragma once

#include "composerkit.h"
#include "connection/remotecommands.h"
#include "messenger/addressbook.h"
#include "messenger/composeentries.h"
#include "messenger/hostmessenger.h"

namespace messenger_test {

// The host window's address book over a composer kit, with the messaging side and the composer
// entries it hands its picks to.
struct AddressBookKit
{
    ComposerKit kit;
    RemoteCommands commands{kit.state, kit.k.dbs};
    HostMessenger messenger{kit.state, kit.k.access, commands, {}};
    OpenedComposers windows;
    ComposeEntries compose{kit.state, kit.k.access, kit.records, kit.host, windows};
    AddressBook book{kit.state, kit.k.access, kit.records, messenger, compose};
};

} // namespace messenger_test
