/*
 * Fills the login and registration faces from the stored settings and turns what the operator
 * confirms into a login request, a server record and updated settings. Form_Load comes first and
 * fills the fields through initialise_login; Form_Activate then confirms at once if the login was
 * remembered. cboServers_Click records the chosen server in m_state.server_index, which
 * cmdOK_Click reads back. Confirming either face fills m_state.login_request and returns true,
 * while faulty entries show a message and return false.
 */
#include "connection/loginform.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "connection/endpoint.h"
#include "connection/hostservices.h"
#include "settings/crypto.h"
#include "settings/settings.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

QString programName()
{
    return QLatin1String(product::kProgramName);
}

// The machine's own address, offered as the server's host on a first run.
QString ownAddress()
{
    // The first match in Qt's order wins, so a machine with several IPv4 addresses offers just one
    // of them. With none, the loopback address is offered.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

// The number at the start of a text, as the port arithmetic of the registration reads it.
int leadingNumber(const QString& text)
{
    // "6671abc" gives 6671. A text without leading digits, or a number too large for int, gives 0.
    qsizetype end = 0;
    while (end < text.size() && text[end].isDigit())
        ++end;
    return text.left(end).toInt();
}

} // namespace

// Only references are kept, so the state and the data must outlive the form.
LoginForm::LoginForm(AppState& state, LocalData& data) : m_state(state), m_data(data) {}

void LoginForm::log(const QString& text) const
{
    if (m_state.log)
        m_state.log->Writelog(text);
}

void LoginForm::showError(const QString& text) const
{
    m_state.prompt->inform(Prompt::Icon::Information, QLatin1String(product::kProductName), text);
}

void LoginForm::Form_Load(const QStringList& names, const QStringList& packs)
{
    // While this is set, chkSSHenabled_Click leaves the ports alone; otherwise ticking the box
    // during loading would overwrite the ports taken from the settings.
    m_fillingLists = true;
    log(programName() + QStringLiteral(" loading frmLogin"));
    languageNames = names;
    languagePacks = packs;
    log(programName() + QStringLiteral(" lpk count  =  %1").arg(languagePacks.size()));
    // Runs from the end, so that removing an entry does not shift those still to be checked. A
    // name goes with its pack at the same index, which keeps the two lists matched; the size check
    // covers a shorter name list.
    for (qsizetype i = languagePacks.size() - 1; i >= 0; --i) {
        if (languagePacks[i].contains(programName())) {
            log(programName() + QStringLiteral(" Keeping lpk name  =  ") + languagePacks[i]);
        } else {
            log(programName() + QStringLiteral(" Removing lpk name  =  ") + languagePacks[i]);
            languagePacks.removeAt(i);
            if (i < languageNames.size())
                languageNames.removeAt(i);
        }
    }
    // Set before initialise_login, which may replace it with the saved language. With no packs
    // left it is -1, and value(-1) later gives an empty text.
    languagePosition = languagePacks.isEmpty() ? -1 : 0;
    initialise_login();
    m_fillingLists = false;
    versionText = QStringLiteral("(") + product::versionText() + QStringLiteral(")");
}

QString LoginForm::rememberedText(const QString& stored) const
{
    // Stored texts are hexadecimal on the outside and encrypted within, so the hex is undone
    // before the decryption.
    return modFunctions::decrypt(*m_state.log, m_state.appSettings.crypto, modFunctions::hex_to_text(stored));
}

void LoginForm::initialise_login()
{
    const AppSettings& settings = m_state.appSettings;
    // In seconds; ws_loginRequest turns it into milliseconds.
    m_state.login_timeout = 30;
    log(programName() + QStringLiteral(" initialising login "));
    if (settings.ssh.enabled) {
        regServerIP = settings.ssh.host;
        regPort = settings.ssh.lport;
        regUserName = rememberedText(settings.loginusername);
        sshEnabled = true;
        sshPassword = settings.ssh.password;
        sshPort = settings.ssh.rport;
    } else {
        regServerIP = ownAddress();
        regPort = QStringLiteral("6671");
    }
    // Registration needs no server list or remembered login. Returning here also leaves
    // m_autoLogin at its initial false on a first load, so nothing is confirmed without the
    // operator.
    if (m_state.registration_mode) {
        log(programName() + QStringLiteral(" new client registration "));
        caption = QStringLiteral("Registration");
        registrationFace = true;
        return;
    }
    serverNames.clear();
    serverItemData.clear();
    std::vector<server_record> servers;
    // The count so far is the next index to ask for, and the first index without an entry ends the
    // list. With three servers, 0, 1 and 2 succeed and 3 stops the loop.
    for (server_record entry; m_data.serverEntry(qint16(servers.size()), entry);)
        servers.push_back(entry);
    // The cast makes the size signed, so an empty list logs -1 as its last index and not a huge
    // number.
    log(QStringLiteral("initialise_login() server - 0 %1").arg(qsizetype(servers.size()) - 1));
    for (std::size_t i = 0; i < servers.size(); ++i) {
        log(QStringLiteral("initialise_login() server - ") + servers[i].server_name);
        serverNames << servers[i].server_name;
        serverItemData.push_back(qint16(i));
    }
    registrationFace = false;
    // rememberMe is the tick the operator sees and may change; m_autoLogin is used up by the first
    // confirmation.
    rememberMe = settings.loginremember;
    m_autoLogin = settings.loginremember;
    userName = rememberedText(settings.loginusername);
    if (settings.loginremember)
        password = rememberedText(settings.loginpassword);
    // A saved language that is no longer in the list leaves the first one selected.
    if (!settings.userlanguage.isEmpty() && languageNames.contains(settings.userlanguage))
        languagePosition = int(languageNames.indexOf(settings.userlanguage));
    // Without a saved name the first server is chosen. A saved name that is not in the list gives
    // -1, and no server is selected for the operator.
    const int position = settings.loginservername.isEmpty()
                             ? (serverNames.isEmpty() ? -1 : 0)
                             : int(serverNames.indexOf(settings.loginservername));
    if (position >= 0)
        cboServers_Click(position);
}

bool LoginForm::Form_Activate()
{
    // cmdOK_Click clears m_autoLogin, so a later activation returns false without trying again.
    return m_autoLogin && cmdOK_Click();
}

void LoginForm::cboServers_Click(int position)
{
    // A list without a selection reports -1; the earlier choice then stays in force.
    if (position < 0 || position >= int(serverItemData.size()))
        return;
    serverPosition = position;
    m_state.server_index = qint16(position);
    server_record entry;
    // The first record is written below, so an empty vector must get its entries first.
    if (m_state.wsConn.empty())
        m_state.wsConn.resize(2);
    if (m_data.serverEntry(serverItemData[position], entry))
        m_state.wsConn[0] = entry;
}

bool LoginForm::cmdOK_Click()
{
    // An automatic login happens once; a failure leaves the window waiting for the operator.
    m_autoLogin = false;
    if (userName.isEmpty() || password.isEmpty()) {
        showError(QStringLiteral("You must supply a user name and password to login"));
        return false;
    }
    // No server to log in to (an empty server list, none chosen) is a fault of the entries like
    // the one above, not a failure of the login.
    server_record entry;
    // The index is tested first, so a negative one never reaches serverEntry.
    if (m_state.server_index < 0 || !m_data.serverEntry(m_state.server_index, entry)) {
        showError(QStringLiteral("You must choose a server to login"));
        return false;
    }
    login_request_record& request = m_state.login_request;
    request.packet_code = QStringLiteral("LGR");
    request.user_name = userName;
    request.password = password;
    request.server_ip = entry.server_ip;
    request.server_port = entry.server_port;
    request.server_index = m_state.server_index;
    request.server_chosen = true;
    AppSettings& settings = m_state.appSettings;
    settings.loginserver = qint16(serverPosition);
    settings.loginservername = serverPosition >= 0 ? serverNames.value(serverPosition) : QString();
    // Stored in the form that rememberedText reads back at the next start.
    settings.loginusername = modFunctions::login_hex_text(*m_state.log, settings.crypto, userName);
    set_remember_me(m_state, rememberMe);
    settings.userlanguage = languageNames.value(languagePosition);
    cls_settings(m_state).settings_save();
    // Set after settings_save, so that save does not see the new pack. The next start finds the
    // language again through userlanguage.
    settings.language = languagePacks.value(languagePosition);
    return true;
}

// Ticking moves the port to the SSH field and takes the next number for the connection itself:
// 6671 becomes sshPort 6671 and regPort 6672. Unticking restores the default port and clears the
// SSH one.
void LoginForm::chkSSHenabled_Click(bool ticked)
{
    sshEnabled = ticked;
    if (m_fillingLists)
        return;
    if (ticked) {
        sshPort = regPort;
        regPort = QString::number(leadingNumber(sshPort) + 1);
    } else {
        regPort = QStringLiteral("6671");
        sshPort.clear();
    }
}

bool LoginForm::regOk_Click()
{
    const QString crlf = QStringLiteral("\r\n");
    // Faults are gathered, one per line, so the operator sees them all in a single message.
    QString faults;
    if (!parsePort(regPort))
        faults += QStringLiteral("Port Address is invalid") + crlf;
    if (regUserName.isEmpty())
        faults += QStringLiteral("User Name is invalid") + crlf;
    if (regPassword.isEmpty())
        faults += QStringLiteral("Password is invalid") + crlf;
    ssh_settings& ssh = m_state.appSettings.ssh;
    ssh.enabled = sshEnabled;
    // With SSH off only the enabled flag changes; the stored host, ports and password keep their
    // values.
    if (sshEnabled) {
        ssh.password = sshPassword;
        ssh.rport = sshPort;
        ssh.lport = regPort;
        ssh.host = regServerIP;
    }
    if (!faults.isEmpty()) {
        showError(faults);
        return false;
    }
    login_request_record& request = m_state.login_request;
    request.packet_code = QStringLiteral("LGR");
    request.user_name = regUserName;
    request.password = regPassword;
    request.server_ip = regServerIP;
    request.server_port = regPort;
    if (m_state.wsConn.empty())
        m_state.wsConn.resize(2);
    m_state.wsConn[0].server_ip = regServerIP;
    m_state.wsConn[0].server_port = regPort;
    // ws_loginRequest puts this version into the login packet, so a registration announces 0
    // whatever was held before.
    m_state.lUser.db_version = 0;
    m_state.registration_mode = true;
    return true;
}

void LoginForm::cmdManual_Click()
{
    // registration_mode stays untouched, which is how regCancel_Click knows there is a login face
    // to go back to.
    registrationFace = true;
}

bool LoginForm::regCancel_Click()
{
    // In registration mode there is no login face to return to, so cancelling ends the program.
    if (m_state.registration_mode)
        return true;
    registrationFace = false;
    return false;
}
