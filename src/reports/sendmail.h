#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

struct AppState;
class CaseLists;
class ReportConsole;
class SmtpMailer;

namespace localdb {
class DataAccess;
}

// The e-mail window's boxes and its Send, without the window: email.ini is read when it loads
// and written when it unloads; Send builds the report of the case selected at that moment from
// the shown tab's alerts and hands it to the mailer.
class SendMail final : public QObject
{
    Q_OBJECT

public:
    SendMail(AppState& state, localdb::DataAccess& access, CaseLists& lists, ReportConsole& console,
             SmtpMailer& mailer, QObject* parent = nullptr);

    QString smtp;
    QString fromName;
    QString from;
    QString to;
    QString subject;

    // Reads email.ini; the status list and progress start empty.
    void Form_Load();
    // The window shown again: the subject follows the selected case while it is the generated one.
    void refreshSubject();
    // Writes the four boxes to email.ini and abandons a mail still being sent.
    void Form_Unload();
    void cmdSendMailSend_Click();

    bool sendEnabled() const { return m_sendEnabled; }
    const QStringList& statusLines() const { return m_status; }
    QString progress() const { return m_progress; }
    QString iniPath() const;

signals:
    // A box, the status list, the progress or the Send button changed.
    void changed();

private:
    void addStatus(const QString& line);
    void finished(bool ok, const QString& reason);
    QString generatedSubject() const;

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseLists& m_lists;
    ReportConsole& m_console;
    SmtpMailer& m_mailer;
    QString m_generated;
    QStringList m_status;
    QString m_progress;
    bool m_sendEnabled = true;
};
