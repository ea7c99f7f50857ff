#pragma once

#include "messenger/composeentries.h"
#include "messenger/newmessage.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

// frmNewMessage: the composer's window, a view of NewMessageComposer. Every way out (Send,
// Cancel, the close box, Escape) unloads the composer once; the window deletes itself when it
// has closed.
class frmNewMessage final : public QDialog
{
    Q_OBJECT
public:
    frmNewMessage(AppState& state, localdb::DataAccess& access, OutgoingRecords& records, CaseStore& cases,
                  ComposerHost& host, QWidget* parent = nullptr);

    NewMessageComposer& model() { return m_model; }
    // The load step: the translation pass, then the composer's own Form_Load.
    void load();
    // Shows what the model holds.
    void refresh();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QWidget* buildPage();
    void messageEdited();
    void msgLookUp_Click();
    void setTopMost(bool on);
    static void markInvalid(QWidget& box, bool invalid);

    AppState& m_state;
    NewMessageComposer m_model;
    bool m_unloaded = false;
    QTabWidget* m_tsNewMessage = nullptr;
    QPlainTextEdit* m_toBox = nullptr;
    QLineEdit* m_typeBox = nullptr;
    QPlainTextEdit* m_messageBox = nullptr;
    QLabel* m_letterCount = nullptr;
    QCheckBox* m_autosendMSG = nullptr;
    QCheckBox* m_chkSeqAppend = nullptr;
    QLineEdit* m_txtSendQty = nullptr;
    QPushButton* m_cmdSend = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTimer* m_tmrMsgQueued = nullptr;
};

// Opens composer windows: the one shared instance of the host window's entries, and a fresh
// window-modal instance over the console for each modal opener.
class NewMessageWindows final : public ComposerWindows
{
public:
    NewMessageWindows(AppState& state, localdb::DataAccess& access, OutgoingRecords& records,
                      CaseStore& cases, ComposerHost& host);
    // The window the modal composers belong to (the console's).
    void setModalParent(QWidget* parent) { m_modalParent = parent; }

    void showShared() override;
    void openModal(const QString& recipientText, std::function<void()> onClosed) override;

private:
    frmNewMessage* create(QWidget* parent);

    AppState& m_state;
    localdb::DataAccess& m_access;
    OutgoingRecords& m_records;
    CaseStore& m_cases;
    ComposerHost& m_host;
    QPointer<QWidget> m_modalParent;
    QPointer<frmNewMessage> m_shared;
};
