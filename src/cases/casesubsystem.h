#pragma once

#include "cases/caseactions.h"
#include "cases/caselists.h"
#include "cases/casestore.h"
#include "cases/housekeeping.h"
#include "cases/registers.h"
#include "cases/responders.h"
#include "cases/storemessage.h"

// The message and case logic wired together once, for the program and for tests: the host
// window reaches `handler` and `responders`, the console shows `lists` and sends through
// `actions`.
struct CaseSubsystem
{
    struct Neighbours
    {
        AlarmRequests& alarm;
        CallRegister& calls;
        ConsoleHooks& console;
        AccountInfoSource& accountInfo;
    };

    CaseSubsystem(AppState& state, localdb::DataAccess& access, Neighbours n)
        : store(state, access), lists(state, access, store, n.console),
          responders(state, access, store, lists.unstored()), registers(state, access, store),
          accountInfo(state, access, store, n.accountInfo),
          handler(state, access, store, lists, responders, registers,
                  {n.alarm, n.calls, n.console, accountInfo}),
          actions(state, access, store, outgoing)
    {
    }

    // Once the message database is open: the case lists show the cases already open, so that
    // their alarms, ownership and closing work from the first message on.
    void start() { lists.load_case_grids(); }

    CaseStore store;
    CaseLists lists;
    Responders responders;
    Registers registers;
    AccountInfoRefresh accountInfo;
    MessageHandler handler;
    OutgoingRecords outgoing;
    CaseActions actions;
};
