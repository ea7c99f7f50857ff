#pragma once

#include <QString>

#include <functional>
#include <optional>

struct AppState;
class CaseActions;
class CaseLists;

namespace localdb {
class DataAccess;
}

// What one case dialog shows when it opens: its panel, caption and case, and for the
// properties panel the boxes filled from the case.
struct CaseDialogContent
{
    enum class Panel
    {
        Properties,
        Close,
        Reply
    };
    Panel panel = Panel::Properties;
    QString caption;
    // The strip along the top: the case id and the picture key ("red", "amber" or none).
    QString caseId;
    QString pictureKey;
    // The properties panel's boxes; the close panel names the lone worker in assetName.
    QString opened;
    QString duration;
    QString assetId;
    QString assetName;
    QString teamId;
    QString teamName;
    QString status;
    QString comment;
};

// Opens the case dialog. Each call opens a fresh dialog that shows only its own panel and case,
// so that two openers never share or overwrite one dialog.
class CaseDialogOpener
{
public:
    virtual ~CaseDialogOpener() = default;
    // The close panel, modal over the console window without blocking the caller; closed runs
    // once the dialog has gone, with true when the operator confirmed the close.
    virtual void openClose(const CaseDialogContent& content, std::function<void(bool confirmed)> closed) = 0;
    // The properties and reply panels, modeless.
    virtual void openModeless(const CaseDialogContent& content) = 0;
};

// The case dialog's logic, apart from its window.
class CaseDialogActions
{
public:
    static constexpr int kMaxText = 120;
    static const QString kNoReasonText;
    static const QString kBlankReplyText;

    // What Confirm came to.
    enum class Closing
    {
        Sent,
        // The reason is blank: the operator is to be asked for one.
        NoReason,
        // No list of open cases holds the case any more: the server closed it while the dialog
        // was up, and there is nothing left to close.
        CaseGone
    };

    CaseDialogActions(AppState& state, localdb::DataAccess& access, CaseActions& actions, CaseLists& lists);

    // The properties of a case; nothing when the message database has no row for it. A database
    // failure is thrown.
    std::optional<CaseDialogContent> read_case_properties(const QString& caseId);

    // "<n> of 120", n the length of the text without blanks at either end.
    static QString counterText(const QString& text);
    // The panel's send button is enabled for a text with something besides blanks.
    static bool sendable(const QString& text);

    // Sends the reason (33) then the close (9) for the case the dialog was opened for, whatever
    // is on show by now. The case stays on show, its row highlighted and its new alerts listed,
    // until the server's close comes back: until then it is open, and an alert that arrives
    // meanwhile is shown where the operator is looking. Sends nothing unless Sent.
    Closing cmdConfirm_Click(const QString& caseId, const QString& assetName, const QString& reason);
    // Sends a note on a closed case (18) or a reply on any other (78). False, sending
    // nothing, when the reply is blank.
    bool cmdReplySend_Click(const QString& caseId, const QString& reply);

private:
    QString operatorName() const;

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseActions& m_actions;
    CaseLists& m_lists;
};
