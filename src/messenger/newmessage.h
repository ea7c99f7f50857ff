#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct AppState;
struct OutgoingRecords;
class CaseStore;
class ComposerHost;

namespace localdb {
class DataAccess;
}

// The composer frmNewMessage without its widgets: what its boxes, check boxes and Send button
// hold, and what its events do. The window shows these fields and hands every event in; the
// model tells it through the callbacks when to close, when to change its stacking and when its
// fields have changed.
//
// Its openers prepare the shared records first (OutgoingRecords, msg_type and the compose flags
// of AppState); Form_Load reads them.
class NewMessageComposer
{
public:
    // The design limit of the message box; resolving the To box sets the limit in force.
    static constexpr int kDesignMaxLength = 156;
    // The largest count of numbered copies that "Sequence # append" makes of one message.
    static constexpr int kMaxSequenceCount = 999;

    NewMessageComposer(AppState& state, localdb::DataAccess& access, OutgoingRecords& records,
                       CaseStore& cases, ComposerHost& host);

    // The window's controls.
    QString caption = QStringLiteral("New Message");
    QString toText;         // msgDetail(0)
    bool toInvalid = false; // the To box is shown red and bold
    QString typeText;       // msgDetail(1), locked
    bool typeNotFound = false;
    QString messageText; // msgDetail(2)
    int maxLength = kDesignMaxLength;
    QString letterCount;
    bool autosendMSG = true;
    bool chkSeqAppend = false;
    QString txtSendQty = QStringLiteral("10");
    bool sendEnabled = false;

    bool send_in_progress = false;
    bool send_done = false;

    // The window closes (it calls Form_Unload on its way out).
    std::function<void()> onClose;
    // The window leaves (false) or takes (true) its place above other windows.
    std::function<void(bool)> onTopMost;

    void Form_Load();
    // Which box Form_Activate focuses: nothing while a send runs, the message box when the To
    // box holds text, else the To box.
    enum class Focus
    {
        None,
        ToBox,
        MessageBox
    };
    Focus Form_Activate(bool windowVisible) const;

    // msgDetail_Change of the message box: the letter count and the Send button.
    void setMessageText(const QString& text);
    // msgDetail_GotFocus of the message box: Send needs a valid To box and some text only.
    void messageGotFocus();
    // msgDetail_LostFocus of the To box: resolves it, then applies the Change rule.
    void toBoxLostFocus();
    // msgDetail_LostFocus of the type box: looks its text up into msg_type.
    void typeBoxLostFocus();
    // Resolves the To box (process_new_message_names): tidies it, sets recipients_valid, the
    // colour of the box and the limit of the message box.
    void resolveToBox();

    void cmdFooter_Click();
    void CancelButton_Click();
    void cmdSend_Click();
    void tmrMsgQueued_Timer();
    void Form_Unload();

private:
    // What one send has met so far, for the operator's note at its end: the recipients whose
    // message was only saved, the connection being down.
    struct SendNotes
    {
        QStringList savedOnly;
    };

    void applyChangeRule();
    void cleanUpMessageText();
    void sendTo(QString s, SendNotes& notes);
    int sequenceCount() const;
    void writeOutbox(bool evenWhenSkipped);
    void tellAfterSend(const QStringList& notSent, const SendNotes& notes);
    void close();
    bool connected() const;

    AppState& m_state;
    localdb::DataAccess& m_access;
    OutgoingRecords& m_records;
    CaseStore& m_cases;
    ComposerHost& m_host;
};
