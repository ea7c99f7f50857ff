#pragma once

#include <QWidget>

class FormTranslator;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class SendMail;

// "e-Mail Case": a tool window over the SendMail model, not modal, centred on the screen when it
// loads. Closing it unloads it (its boxes go to email.ini), and so does its destruction at exit;
// the next showing loads it again.
class frmSendMail final : public QWidget
{
    Q_OBJECT

public:
    frmSendMail(SendMail& model, FormTranslator* translator, QWidget* parent = nullptr);
    ~frmSendMail() override;

    // Loads the window when it is not loaded, then shows it in front.
    void showWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void unload();
    void takeBoxes();
    void showBoxes();
    void showState();

    SendMail& m_model;
    FormTranslator* m_translator;
    bool m_loaded = false;
    QLineEdit* txtServer;
    QLineEdit* txtFromName;
    QLineEdit* txtFrom;
    QPlainTextEdit* txtTo;
    QPlainTextEdit* txtSubject;
    QListWidget* lstStatus;
    QLabel* lblProgress;
    QPushButton* cmdSendMailSend;
    QPushButton* cmdSendMailCancel;
};
