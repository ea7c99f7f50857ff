#include "connection/hostwindow.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "common/spareutilities.h"
#include "connection/serversocket.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>

namespace {

// A step of the load step that cannot go on; shown to the operator like a runtime error.
struct LoadError
{
    int number;
    QString description;
};

} // namespace

HostWindow::HostWindow(AppState& state, ServerSocket& socket, const HostServices& services,
                       bool automaticTimers, QObject* parent)
    : QObject(parent), m_ctx(state, socket, services, automaticTimers),
      m_transfers(m_ctx,
                  [this] {
                      m_dispatcher.dropConnection();
                      m_link.ws_core_Close();
                  }),
      m_link(
          m_ctx, [this] { m_dispatcher.connectionEnded(); },
          [this] { return m_dispatcher.receivedWaiting(); }),
      m_dispatcher(m_ctx, m_link, m_transfers, {[this] { Form_Unload(); }, [this] { endSession(); }}),
      m_supervisor(m_ctx, m_link, m_transfers)
{
    // The connection's end comes after the packets received on it.
    socket.setEvents({
        [this] { ws_core_Connect(); },
        [this] { m_dispatcher.afterReceived([this] { ws_core_Close(); }); },
        [this](int number, const QString& description) {
            m_dispatcher.afterReceived([this, number, description] {
                ws_core_Error(number, description, QStringLiteral("ws_core"));
            });
        },
        [this] { ws_core_DataArrival(); },
        [this] { ws_core_SendComplete(); },
    });
}

HostWindow::~HostWindow()
{
    m_ctx.socket.setEvents({});
}

int HostWindow::socketState() const
{
    return m_ctx.socket.state();
}

QString HostWindow::localIP() const
{
    if (m_ctx.socket.state() == ServerSocket::Connected) {
        const QString address = m_ctx.socket.localAddress();
        if (!address.isEmpty())
            return address;
    }
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return QString();
}

void HostWindow::Form_Load()
{
    AppState& state = m_ctx.state;
    m_ctx.windows().closeLoginWindow();
    state.appSettings.main_hwnd = qint32(QCoreApplication::applicationPid());
    m_ctx.log(QStringLiteral("Form_Load() begin start up, HWnd = %1").arg(state.appSettings.main_hwnd));
    CsHold loading(state.CS);
    try {
        m_ctx.messenger().create_toolbar_states();
        if (!state.registration_mode)
            loadServerEntry();
        m_ctx.conn().ok_to_send = true;
        setTickEnabled(true);
        m_ctx.messenger().apply_address_book_view();
        m_ctx.messenger().apply_menu_settings();
        const QString& signature = state.appSettings.autosigniture;
        state.appSettings.signature_text =
            signature.isEmpty() ? QString() : QStringLiteral("(") + signature + QStringLiteral(")");
        if (m_ctx.data().systemDatabaseExists())
            m_ctx.console().loadConsole();
        m_ctx.messenger().setup_toolbar();
    } catch (const LoadError& error) {
        state.prompt->ask(Prompt::Icon::None, QLatin1String(product::kProductName),
                          QStringLiteral("Error %1 (%2) in procedure Form_Load of Form frmMain")
                              .arg(error.number)
                              .arg(error.description),
                          Prompt::Buttons::Ok);
    }
    // A console that never ticks never reconnects: the tick runs whatever failed above.
    setTickEnabled(true);
    loading.release();
    m_ctx.console().loadTray();
    if (state.citrix_mode) {
        m_ctx.log(QStringLiteral("Form_Load() CITRIX Enabled"));
        m_ctx.windows().showCitrix();
    }
    m_ctx.system().stopAlarmPlayer();
    m_supervisor.startSqlKeepAlive();
    m_ctx.log(QStringLiteral("Form_Load() finished start up"));
}

// The chosen server becomes the connection's entry and is dialled; the configuration tables
// follow.
void HostWindow::loadServerEntry()
{
    AppState& state = m_ctx.state;
    m_ctx.data().db_get_server_component();
    if (state.login_request.server_chosen)
        state.server_index = state.login_request.server_index;
    server_record entry;
    if (!m_ctx.data().serverEntry(state.server_index, entry))
        throw LoadError{9, QStringLiteral("Subscript out of range")};
    m_ctx.conn() = entry;
    server_get_connection(WS_PRIMARY);
    if (!state.registration_mode && m_ctx.data().systemDatabaseExists()) {
        m_ctx.data().setup_grid_titles();
        m_ctx.data().load_config_tables();
    }
}

void HostWindow::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    log_terminated(m_ctx.state);
    m_ctx.ending = true;
    setTickEnabled(false);
    m_link.shutDown();
    // Our own close raises no event: a delta block or file half received goes here, and so does
    // what was received and not handled yet.
    m_dispatcher.dropReceived();
}

void HostWindow::log_terminated(AppState& state)
{
    state.log->Writelog(QLatin1String(product::kProgramName) + QStringLiteral(" Terminated"));
    state.log->Writelog(QStringLiteral(" "));
}

// "LGF"/"LNP": nothing ticks or connects again.
void HostWindow::endSession()
{
    m_ctx.ending = true;
    setTickEnabled(false);
    m_link.endWaits();
}

void HostWindow::exit_app_Click()
{
    closeDown();
    m_ctx.system().quit();
}

void HostWindow::exitOnSignal()
{
    handleReceived();
    m_ctx.system().stopAlarmPlayer();
    closeDown();
    m_ctx.system().terminate();
}

void HostWindow::closeDown()
{
    handleReceived();
    m_ctx.flags.delta_ready = true;
    m_ctx.data().db_public_disconnect();
    Form_Unload();
}

void HostWindow::storeUntilQuiet()
{
    m_ctx.data().deferMessageFlushes();
    handleReceived();
    // The bound is for a server that never falls quiet; what was read before the end, however
    // much, is handled outside it. Once it has passed, what came meanwhile is still taken in.
    const QDeadlineTimer readOut(kReadOutMs);
    for (bool more = true; more;) {
        const bool lastRead = readOut.hasExpired();
        const qint64 waitMs = lastRead ? 0 : std::min<qint64>(kQuietMs, readOut.remainingTime());
        more = m_ctx.socket.receiveWithin(int(waitMs)) && !lastRead;
        handleReceived();
    }
}

void HostWindow::local_profile_Click()
{
    // Held while the window loads and comes up, not while it stays open.
    CsHold showing(m_ctx.state.CS);
    m_ctx.windows().showLocalProfile();
}

void HostWindow::wemb_online_Click()
{
    const QString& address = m_ctx.state.appSettings.website_url;
    if (address.isEmpty()) {
        m_ctx.log(QStringLiteral("wemb_online_Click() no web site address set ([settings] website_url)"));
        return;
    }
    // An opener that cannot start is logged where it failed; the address was fine.
    if (cls_inet(m_ctx.state).openWithDesktop(QStringLiteral("open"), address, QString()) ==
        DesktopOpen::Refused)
        m_ctx.log(QStringLiteral("wemb_online_Click() refused ") + address);
}

void HostWindow::sessionBounceReconnect()
{
    m_ctx.log(QStringLiteral("Reconnecting to Session"));
    m_ctx.data().db_public_connect();
    m_ctx.console().restoreTray();
    m_ctx.conn().LOGIN_STATE = LOGIN_IDLE;
    m_dispatcher.resume();
}

void HostWindow::sessionBounceExit()
{
    Form_Unload();
    m_ctx.system().quit();
}

void HostWindow::accessDeniedClose()
{
    set_remember_me(m_ctx.state, false);
    m_ctx.saveSettings();
    exit_app_Click();
}
