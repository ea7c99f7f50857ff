#pragma once

#include "common/records.h"
#include "common/seam.h"
#include "localdb/treestate.h"
#include "messages/msgrecord.h"

#include <QString>

#include <functional>

// What the console asks of the subsystems built around it. Each does nothing by default but log
// its first unfilled call (common/seam.h); the subsystem that owns a duty fills its interface.

// Printing and e-mailing case reports.
class ConsoleReports
{
public:
    virtual ~ConsoleReports() = default;
    // Print Case: the case on show.
    virtual void print_case() { notConnected(); }
    // Print Case for a case of the list of a tab, read before anything was asked (a pop-up menu
    // reads it as it opens).
    virtual void print_case_of(int tab, const QString& caseId)
    {
        (void)tab, (void)caseId;
        notConnected();
    }
    virtual void print_case_list() { notConnected(); }
    virtual void mnu_onduty_print() { notConnected(); }
    virtual void mnu_tpa_print() { notConnected(); }
    // The e-mail window of the selected case, not modal.
    virtual void show_send_mail() { notConnected(); }
};

// The SIP engine and the media panel's windows.
class ConsoleTelephony
{
public:
    virtual ~ConsoleTelephony() = default;
    virtual void sip_initialise() { notConnected(); }
    // Sends "REMOTE_TERMINATE_CALL" to the device of the live call.
    virtual void remote_terminate_call(const live_call& call)
    {
        (void)call;
        notConnected();
    }
    // The SIP settings window, not modal.
    virtual void show_sip_settings() { notConnected(); }
    // After the login answer: the SIP engine takes the operator's caller id.
    virtual void sip_set_callerId() { notConnected(); }
    // The live-call view is emptied.
    virtual void clear_media_grid() { notConnected(); }
};

// The viewers of the timed personal alert and on-duty registers, not modal, and the minute
// timer's expiry of timed personal alerts.
class ConsoleRegisters
{
public:
    virtual ~ConsoleRegisters() = default;
    virtual void show_tpa_viewer() { notConnected(); }
    virtual void show_onduty_viewer() { notConnected(); }
    virtual void expire_tpa() { notConnected(); }
};

// The messaging window's side of the console.
class ConsoleMessaging
{
public:
    virtual ~ConsoleMessaging() = default;
    // Sets the host window's toolbar from toolbar_states.
    virtual void toolbar_refresh() { notConnected(); }
    // Fills a lone-worker or asset tree; the condition selects the users.
    virtual void update_users_tree_view(const QString& treeName, const QString& condition)
    {
        (void)treeName, (void)condition;
        notConnected();
    }
    // Opens a fresh composer window-modally (never a nested loop): recipientText, when not
    // empty, replaces its To box, which is resolved once; onClosed runs when it has closed.
    virtual void compose_modal(const QString& recipientText, std::function<void()> onClosed)
    {
        (void)recipientText;
        notConnected();
        onClosed();
    }
    // Appends the row of a sent message to the host window's outbox grid, then sorts it.
    virtual void outbox_add_sent_row(const msg_record& record)
    {
        (void)record;
        notConnected();
    }
    virtual void outbox_sort() { notConnected(); }
    // A mouse button on a user tree: node is the node under the pointer (-1 for empty space),
    // button 1 left, 2 right.
    virtual void users_tree_popmenu(const localdb::TreeState& tree, int node, int button)
    {
        (void)tree, (void)node, (void)button;
        notConnected();
    }
};
