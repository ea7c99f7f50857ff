#include "connection/hostwindow.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "connection/serversocket.h"
#include "settings/settings.h"

#include <QCoreApplication>

namespace {

// A step of the load step that cannot go on; shown to the operator like a runtime error.
struct LoadError
{
    int number;
    QString description;
};

template <typename T> T& orNull(T* given)
{
    static T nothing;
    return given ? *given : nothing;
}

} // namespace

HostWindow::HostWindow(AppState& state, ServerSocket& socket, const HostServices& services,
                       bool automaticTimers, QObject* parent)
    : QObject(parent), m_state(state), m_socket(socket), m_services(services),
      m_automaticTimers(automaticTimers), m_framer(state.log)
{
    if (m_state.wsConn.size() < 2)
        m_state.wsConn.resize(2);
    m_tmrSystem.setInterval(kTickMs);
    connect(&m_tmrSystem, &QTimer::timeout, this, &HostWindow::tmrSystem_Timer);
    m_wakeTimer.setSingleShot(true);
    connect(&m_wakeTimer, &QTimer::timeout, this, &HostWindow::checkDeadlines);
    m_socket.setEvents({
        [this] { ws_core_Connect(); },
        [this] { ws_core_Close(); },
        [this](int number, const QString& description) {
            ws_core_Error(number, description, QStringLiteral("ws_core"));
        },
        [this] { ws_core_DataArrival(); },
        [this] { ws_core_SendComplete(); },
    });
}

HostWindow::~HostWindow()
{
    m_socket.setEvents({});
}

server_record& HostWindow::conn()
{
    return m_state.wsConn[WS_PRIMARY];
}

MessageSink& HostWindow::messages() const
{
    return orNull(m_services.messages);
}

DeltaSink& HostWindow::deltas() const
{
    return orNull(m_services.deltas);
}

DeliverySink& HostWindow::deliveries() const
{
    return orNull(m_services.deliveries);
}

SqlLink& HostWindow::sql() const
{
    return orNull(m_services.sql);
}

LocalData& HostWindow::data() const
{
    return orNull(m_services.data);
}

ConsoleLoader& HostWindow::console() const
{
    return orNull(m_services.console);
}

ConnectionWindows& HostWindow::windows() const
{
    return orNull(m_services.windows);
}

SystemControl& HostWindow::system() const
{
    return orNull(m_services.system);
}

void HostWindow::log(const QString& text) const
{
    if (m_state.log)
        m_state.log->Writelog(text);
}

qint64 HostWindow::nowMs() const
{
    return m_state.clock->monotonicMs();
}

int HostWindow::socketState() const
{
    return m_socket.state();
}

void HostWindow::saveSettings()
{
    cls_settings(m_state).settings_save();
}

void HostWindow::Form_Load()
{
    windows().closeLoginWindow();
    m_state.appSettings.main_hwnd = qint32(QCoreApplication::applicationPid());
    log(QStringLiteral("Form_Load() begin start up, HWnd = %1").arg(m_state.appSettings.main_hwnd));
    const qint16 savedCS = m_state.CS;
    m_state.CS = -1;
    try {
        m_state.msgStackQueued.clear();
        if (!m_state.registration_mode) {
            data().db_get_server_component();
            if (m_state.login_request.server_chosen)
                m_state.server_index = m_state.login_request.server_index;
            server_record entry;
            if (!data().serverEntry(m_state.server_index, entry))
                throw LoadError{9, QStringLiteral("Subscript out of range")};
            conn() = entry;
            server_get_connection(WS_PRIMARY);
            if (!m_state.registration_mode && data().systemDatabaseExists()) {
                data().setup_grid_titles();
                data().load_config_tables();
            }
        }
        conn().ok_to_send = true;
        setTickEnabled(true);
        const QString& signature = m_state.appSettings.autosigniture;
        m_state.appSettings.signature_text =
            signature.isEmpty() ? QString() : QStringLiteral("(") + signature + QStringLiteral(")");
        if (data().systemDatabaseExists())
            console().loadConsole();
    } catch (const LoadError& error) {
        m_state.prompt->ask(Prompt::Icon::None, QLatin1String(product::kProductName),
                            QStringLiteral("Error %1 (%2) in procedure Form_Load of Form frmMain")
                                .arg(error.number)
                                .arg(error.description),
                            Prompt::Buttons::Ok);
    }
    // A console that never ticks never reconnects: the tick runs whatever failed above.
    setTickEnabled(true);
    m_state.CS = savedCS;
    console().loadTray();
    if (m_state.citrix_mode) {
        log(QStringLiteral("Form_Load() CITRIX Enabled"));
        windows().showCitrix();
    }
    system().stopAlarmPlayer();
    m_sqlCheckDueMs = nowMs() + 30'000;
    log(QStringLiteral("Form_Load() finished start up"));
}

void HostWindow::setTickEnabled(bool on)
{
    m_tickOn = on;
    if (!m_automaticTimers)
        return;
    if (on)
        m_tmrSystem.start();
    else
        m_tmrSystem.stop();
}

void HostWindow::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    log(QLatin1String(product::kProgramName) + QStringLiteral(" Terminated"));
    log(QStringLiteral(" "));
    m_ending = true;
    setTickEnabled(false);
    m_wakeTimer.stop();
    m_connectWait.reset();
    m_loginWait.reset();
    closeSocket();
}

void HostWindow::exit_app_Click()
{
    m_state.delta_ready = true;
    data().db_public_disconnect();
    Form_Unload();
    system().quit();
}

void HostWindow::sessionBounceReconnect()
{
    log(QStringLiteral("Reconnecting to Session"));
    data().db_public_connect();
    console().restoreTray();
    conn().LOGIN_STATE = LOGIN_IDLE;
    if (m_suspended) {
        m_suspended = false;
        runPasses(QByteArray(), true);
    }
}

void HostWindow::sessionBounceExit()
{
    Form_Unload();
    system().quit();
}

void HostWindow::accessDeniedClose()
{
    m_state.appSettings.loginpassword.clear();
    m_state.appSettings.loginremember = false;
    saveSettings();
    exit_app_Click();
}
