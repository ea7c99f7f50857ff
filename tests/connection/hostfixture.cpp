/*
 * Builds a host window over a fake socket, recording services and a test clock, then drives it by
 * direct calls. A login runs connect, request and answer in that order, each step raising the
 * socket's event within the call.
 */
#include "hostfixture.h"

#include "protocol/fields.h"

#include <QDebug>

namespace connection_testkit {

HostFixture::HostFixture() : m_ownState(std::make_unique<testing_support::TestState>()), ts(*m_ownState)
{
    makeHostWindow(nullptr);
}

// m_ownState stays null here: the caller owns the state and must keep it alive longer than the
// fixture.
HostFixture::HostFixture(testing_support::TestState& state, ConsoleLoader& console) : ts(state)
{
    makeHostWindow(&console);
}

void HostFixture::makeHostWindow(ConsoleLoader* console)
{
    server_record server;
    server.server_name = QStringLiteral("Main");
    server.server_ip = QStringLiteral("10.0.0.5");
    server.server_port = QStringLiteral("6671");
    recorder.servers = {server};
    recorder.accountNames[QStringLiteral("A1B2")] = QStringLiteral("Alice");
    ts.state.server_index = 0;
    ts.state.login_request.user_name = QStringLiteral("alice");
    ts.state.login_request.password = QStringLiteral("pw");
    HostServices services = recorder.services();
    services.console = console;
    host = std::make_unique<HostWindow>(ts.state, socket, services, false);
    ts.state.wsConn[0] = server;
    socket.setRemote(server.server_ip, 6671);
    host->setTickEnabled(true);
}

void HostFixture::TearDown()
{
    // With under 40 lines the start is negative, and mid() then returns the whole log.
    if (HasFailure())
        qDebug().noquote() << "event log:\n" << log().mid(log().size() - 40).join(QLatin1Char('\n'));
}

void HostFixture::tick()
{
    // Time moves first, so the handler sees a full interval gone by.
    ts.clock.advanceMs(HostWindow::kTickMs);
    host->tmrSystem_Timer();
}

void HostFixture::connectNow()
{
    host->ws_set_Connection(ts.state.login_timeout);
    socket.raiseConnected();
}

void HostFixture::logInWith(const QString& answer)
{
    connectNow();
    host->ws_loginRequest();
    socket.deliver(wire::toWire(answer));
}

void HostFixture::logIn()
{
    // A1B2 is the id that makeHostWindow maps to "Alice".
    logInWith(QStringLiteral("LGT\tA1B2"));
}

} // namespace connection_testkit
