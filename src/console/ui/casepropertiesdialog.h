#pragma once

#include "common/cshold.h"
#include "console/caseproperties.h"

#include <QDialog>
#include <QPointer>

struct AppState;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// frmZRVcaseProperties: the dialog of one case, showing one of its three panels (properties,
// close, reply) as its opener chose. It holds CS while it is open and stays above the console
// while it is the active window. It deletes itself when it closes.
class frmZRVcaseProperties final : public QDialog
{
    Q_OBJECT
public:
    frmZRVcaseProperties(AppState& state, CaseDialogActions& actions, const CaseDialogContent& content,
                         QWidget* parent = nullptr);

    bool topMost() const { return m_topMost; }

protected:
    bool event(QEvent* event) override;
    // Every way out ends here: the dialog lets go of CS at once, not when it is deleted later.
    void done(int result) override;

private:
    QWidget* buildStrip(const CaseDialogContent& content);
    QWidget* buildProperties(const CaseDialogContent& content);
    QWidget* buildTextPanel(const QString& name, QPlainTextEdit*& box, QLabel*& counter, QPushButton*& send,
                            QPushButton*& cancel, const QString& boxName, const QString& counterName,
                            const QString& sendName, const QString& sendCaption, const QString& cancelName);
    void textChanged(QPlainTextEdit& box, QLabel& counter, QPushButton& send);
    void Form_Activate();
    void setTopMost(bool on);
    // A box from the dialog, which must not hide it while the dialog is top-most.
    void inform(const QString& text);
    void cmdConfirm_Click();
    void cmdReplySend_Click();

    AppState& m_state;
    CaseDialogActions& m_actions;
    CsHold m_cs;
    // The case as the opener named it; its label shows a bounded part of it.
    QString m_caseId;
    bool m_topMost = false;
    QLabel* m_lblCaseID = nullptr;
    QLineEdit* m_txtAssetName = nullptr;
    QWidget* m_pbClose = nullptr;
    QWidget* m_pbReply = nullptr;
    QPlainTextEdit* m_txtClosure = nullptr;
    QPlainTextEdit* m_txtReply = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label7 = nullptr;
    QPushButton* m_cmdConfirm = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QPushButton* m_cmdReplySend = nullptr;
    QPushButton* m_cmdReplyCancel = nullptr;
};

// Opens a fresh frmZRVcaseProperties for each opener. The close panel is modal over the console
// window handed in here (the lead's console window), opened without blocking.
class CaseDialogs final : public CaseDialogOpener
{
public:
    CaseDialogs(AppState& state, CaseDialogActions& actions, QWidget* consoleWindow = nullptr);
    void setConsoleWindow(QWidget* consoleWindow) { m_console = consoleWindow; }

    void openClose(const CaseDialogContent& content, std::function<void(bool confirmed)> closed) override;
    void openModeless(const CaseDialogContent& content) override;

private:
    frmZRVcaseProperties* create(const CaseDialogContent& content);

    AppState& m_state;
    CaseDialogActions& m_actions;
    QPointer<QWidget> m_console;
};
