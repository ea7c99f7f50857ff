#pragma once

#include <QString>

struct AppState;
struct OutgoingRecords;
struct msg_record;
class CaseDialogOpener;
class CaseLists;
class ConsoleMessaging;

namespace localdb {
class DataAccess;
}

// The operator messages grid (grid_alerts_wemb) and its menu: reply on the case of a message,
// end a message to its sender, clear the list. The commands read the message a row stands for
// from the row itself (its record), never from a cell's text.
class OperatorMessages
{
public:
    // Mouse buttons as the grid's MouseDown reports them.
    static constexpr int kLeftButton = 1;
    static constexpr int kRightButton = 2;

    struct Neighbours
    {
        localdb::DataAccess& access;
        CaseLists& lists;
        OutgoingRecords& records;
        ConsoleMessaging& messaging;
        CaseDialogOpener& dialogs;
    };

    OperatorMessages(AppState& state, Neighbours neighbours);

    // Any button recounts the tab's caption, after the right button's menu has returned.
    void grid_alerts_wemb_MouseDown(int button);

    void mnu_alert_wemb_reply_Click();
    void mnu_alert_wemb_close_Click();
    void mnu_alert_wemb_clear_all_Click();

private:
    const msg_record* currentMessage() const;
    // Answers "Message Ended" to the sender of the message, when the sender is found.
    void answerMessageEnded(const msg_record& answered);
    void removeCurrentRow();

    AppState& m_state;
    Neighbours m_n;
};
