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
// and written when it unloads. The window stands for the case selected when it loaded: its
// subject names that case, and Send reports it with its alerts as its grid lists them, whatever
// the console shows by then.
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

    // Reads email.ini and takes the selected case; the status list and progress start empty.
    void Form_Load();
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

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseLists& m_lists;
    ReportConsole& m_console;
    SmtpMailer& m_mailer;
    // The case the window was loaded for, and the console's tab at that moment.
    QString m_caseId;
    int m_tab = -1;
    QStringList m_status;
    QString m_progress;
    bool m_sendEnabled = true;
};
