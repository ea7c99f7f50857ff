#pragma once

#include <QString>

#include <functional>
#include <memory>

struct AppState;
struct OutgoingRecords;
class CaseLists;
class CaseStore;
class ConsoleMessaging;

namespace localdb {
class DataAccess;
}

// Writing to the people around a case from the console: the responders grid's menu opens the
// composer window-modally with the context of the selected case, and the detail frame sends an
// SMS straight to the case's lone worker on the phone chosen by its two exclusive boxes.
class ConsoleCompose
{
public:
    static constexpr int kRightButton = 2;
    static constexpr int kSmsLength = 150;

    struct Neighbours
    {
        localdb::DataAccess& access;
        CaseStore& cases;
        CaseLists& lists;
        OutgoingRecords& records;
        ConsoleMessaging& messaging;
        // The row-selection handler of a case grid (the selection's caseGrid_EnterCell).
        std::function<void(int tab)> caseGrid_EnterCell;
    };

    // The two phone boxes of the detail frame.
    struct Phones
    {
        bool phone1 = true;
        bool phone2 = false;
        bool operator==(const Phones&) const = default;
    };

    // What the detail frame holds when the SMS is sent: the lone worker's boxes txtProfile(0)
    // to (3), the phone chosen, and the text as typed.
    struct SmsForm
    {
        QString name;
        QString phone1;
        QString phone2;
        QString publicId;
        bool phone1Ticked = true;
        QString text;
    };

    ConsoleCompose(AppState& state, Neighbours neighbours);

    // Any button makes the name column current; the right one opens the team menu, whose two
    // items compose for the case on show as it opened, to its team or to the responder then
    // current.
    void grid_responders_MouseDown(int button);

    // The composer, window-modal, addressed to the recipient text when it is not empty. The
    // context it sends with is the selected case's, or the last message's without one; it is
    // put back when the composer has closed.
    void compose_team_message(const QString& recipientText);
    // The same without the team; nothing in the console offers it.
    void compose_message_to(const QString& recipientText);

    // The boxes after the operator's click on one of them (its new state already in `now`):
    // exactly one ticked, and phone 1 whenever the second number (txtProfile(2)) is empty.
    static Phones cbPhone1_Click(Phones now, const QString& secondNumber);
    static Phones cbPhone2_Click(Phones now, const QString& secondNumber);

    // Sends the SMS; true when it went into the queue, so the text box is to be emptied.
    bool cmdSMSsend_Click(const SmsForm& form);

private:
    QString responderName() const;
    void compose(const QString& caseId, const QString& recipientText, bool forTeam);

    AppState& m_state;
    Neighbours m_n;
    // A composer that closes after the console has gone finds nothing to put back.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
