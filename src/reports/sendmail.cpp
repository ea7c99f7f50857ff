/*
 * Runs the e-mail window's life: loading fills the boxes and fixes the case, Send builds the
 * report and hands it to the mailer, and unloading stores the boxes. m_sendEnabled also marks a
 * mail under way: it is cleared when the mailer accepts one and set again by the mailer's finished
 * signal or by a load or unload. Form_Load has to come before Send, because the tab starts at -1
 * and Send refuses that.
 */
#include "reports/sendmail.h"

#include "cases/caselists.h"
#include "cases/gridmodel.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "reports/mailreport.h"
#include "reports/reportconsole.h"
#include "reports/smtpmailer.h"
#include "settings/inifile.h"

#include <QRegularExpression>

#include <exception>
#include <stdexcept>

namespace {

const QString kSection = QStringLiteral("settings");

// email.ini holds one line per key: each run of line breaks is stored as one blank.
QString oneLine(const QString& value)
{
    // Compiled once and shared by later calls; "a\r\n\r\nb" becomes "a b".
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    return QString(value).replace(breaks, QStringLiteral(" "));
}

} // namespace

SendMail::SendMail(AppState& state, localdb::DataAccess& access, CaseLists& lists, ReportConsole& console,
                   SmtpMailer& mailer, QObject* parent)
    : QObject(parent), m_state(state), m_access(access), m_lists(lists), m_console(console), m_mailer(mailer)
{
    connect(&m_mailer, &SmtpMailer::status, this, &SendMail::addStatus);
    connect(&m_mailer, &SmtpMailer::finished, this, &SendMail::finished);
    connect(&m_mailer, &SmtpMailer::progress, this, [this](int percent) {
        m_progress = QString::number(percent) + QStringLiteral("% complete");
        emit changed();
    });
}

QString SendMail::iniPath() const
{
    // Joined without a separator, so SysPath must already end in one.
    return m_state.appSettings.SysPath + QStringLiteral("email.ini");
}

void SendMail::Form_Load()
{
    IniFile ini;
    ini.load(iniPath());
    smtp = ini.value(kSection, QStringLiteral("smtp"));
    fromName = ini.value(kSection, QStringLiteral("fromname"));
    from = ini.value(kSection, QStringLiteral("from"));
    to = ini.value(kSection, QStringLiteral("to"));
    // A fresh window: nothing of an earlier showing's attempt.
    m_status.clear();
    m_progress.clear();
    m_sendEnabled = true;
    m_caseId = m_state.appSettings.selected_case.case_id;
    m_tab = m_lists.currentTab();
    // Needs m_caseId, so it follows the line that takes the selected case.
    subject = alert_report_subject(m_console.profileText(0), m_console.profileText(1), m_caseId);
    emit changed();
}

void SendMail::Form_Unload()
{
    // The mail component goes with the window, and with it any mail still on its way.
    if (!m_sendEnabled) {
        // An abandoned mail reports nothing more, so no finished signal will turn Send back on;
        // the next line has to.
        m_mailer.abandon();
        m_sendEnabled = true;
        m_state.log->Writelog(QStringLiteral("frmSendMail Form_Unload() - the mail being sent is abandoned"));
    }
    IniFile ini;
    // Loaded again so that the four values are set over the file's present contents. The subject
    // is not stored; each load composes it anew.
    ini.load(iniPath());
    ini.setValue(kSection, QStringLiteral("smtp"), oneLine(smtp));
    ini.setValue(kSection, QStringLiteral("fromname"), oneLine(fromName));
    ini.setValue(kSection, QStringLiteral("from"), oneLine(from));
    ini.setValue(kSection, QStringLiteral("to"), oneLine(to));
    QString error;
    if (!ini.save(iniPath(), &error))
        m_state.log->Writelog(QStringLiteral("frmSendMail Form_Unload() error - ") + error);
}

void SendMail::cmdSendMailSend_Click()
{
    if (!m_sendEnabled)
        return;
    // The earlier value is kept and put back after the catch, so a load already marked by a caller
    // stays marked; an early return inside the try would leave the flag set.
    const bool loading = m_state.grid_loading;
    m_state.grid_loading = true;
    m_status.clear();
    m_progress.clear();
    try {
        // Thrown so that the catch below turns it into a status line; a tab outside the known
        // range, such as the initial -1, gets the same text.
        if (m_tab == CaseLists::OperatorMessages || m_tab < 0 || m_tab > CaseLists::History)
            throw std::runtime_error("The Operator Messages tab has no case to report");
        // Drawn afresh: by now the console's grid may list another case.
        GridModel alerts(m_lists.alertGrid(CaseLists::RedOpen).titles());
        // Fills a local model that borrows only the column titles of a console grid; it must run
        // before the body is composed from that model.
        m_console.draw_history(m_caseId, alerts);
        const QString body = alert_report_mail_body(m_access, m_caseId, alerts);
        QString refused;
        const std::optional<smtp_mail> mail =
            compose_mail({smtp, fromName, from, to, subject, body}, m_state.clock->now(), &refused);
        if (!mail) {
            addStatus(QStringLiteral("Your attempt to send mail failed for the following reason(s): ") +
                      refused);
        } else if (m_mailer.send(*mail)) {
            // Cleared after send() returns, so a mailer must deliver finished later, as CurlMailer
            // does with a queued call; emitted inside send(), it would be overridden here and Send
            // would stay off.
            m_sendEnabled = false;
        }
    } catch (const std::exception& e) {
        addStatus(QStringLiteral("The following error '") + QString::fromUtf8(e.what()) +
                  QStringLiteral("' has occurred while trying send email "));
    }
    m_state.grid_loading = loading;
    emit changed();
}

void SendMail::addStatus(const QString& line)
{
    m_status << line;
    emit changed();
}

void SendMail::finished(bool ok, const QString& reason)
{
    addStatus(ok ? QStringLiteral("Send Successful!")
                 : QStringLiteral("Your attempt to send mail failed for the following reason(s): ") + reason);
    // addStatus has already emitted changed while Send was still off, so a second signal is needed
    // to show the button enabled.
    m_sendEnabled = true;
    emit changed();
}
