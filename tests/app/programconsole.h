#pragma once

#include "app/consolehost.h"
#include "app/liveaudio.h"
#include "app/playeralarm.h"
#include "cases/caseskit.h"
#include "cases/casesubsystem.h"
#include "connection/remotecommands.h"
#include "messages/msgrecord.h"
#include "messenger/hostmessenger.h"

#include <vector>

// The console host and the case logic as the program wires them, over the real local databases;
// SIP stays off. The alarm requests are recorded, or go to the program's alarm player.
struct ProgramConsole
{
    enum class Alarm
    {
        Recorded,
        Player
    };
    explicit ProgramConsole(Alarm served = Alarm::Recorded)
        : alarm(served == Alarm::Player ? static_cast<AlarmRequests&>(player) : k.alarm)
    {
        k.state.sip_disabled = true;
    }

    // The messages' lines, handed to the program's own message handler as one slice of the
    // dispatcher's, and the slice ended as the dispatcher ends it.
    void receive(const std::vector<msg_record>& slice)
    {
        for (const msg_record& m : slice) {
            QString line;
            msg_to_packet(m, line);
            cases.handler.store_message(0, line);
        }
        host.sliceHandled(false);
    }
    void receive(const msg_record& m) { receive(std::vector<msg_record>{m}); }

    cases_test::CasesKit k;
    PlayerAlarm player{k.state};
    AlarmRequests& alarm;
    LiveAudio audio{k.state, k.access};
    RemoteCommands commands{k.state, k.dbs};
    HostMessenger messenger{k.state, k.access, commands, {}};
    ConsoleHost host{k.state, k.access, alarm, audio, messenger};
    CaseSubsystem cases{k.state, k.access, {alarm, audio, host, k.sqlLink}};
};
