// The connection's windows as widgets, offscreen.
#include "common/appstate.h"
#include "connection/hostwindow.h"
#include "connection/loginform.h"
#include "connection/ui/connectionwindows.h"
#include "connection/ui/loginwindow.h"
#include "connectiontestkit.h"
#include "protocol/fields.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace connection_testkit;
using testing_support::TestState;

namespace {

class Windows : public ::testing::Test
{
protected:
    Windows()
    {
        server_record entry;
        entry.server_name = QStringLiteral("Main");
        entry.server_ip = QStringLiteral("10.0.0.5");
        entry.server_port = QStringLiteral("6671");
        recorder.servers = {entry};
        HostServices services = recorder.services();
        services.windows = &windows;
        host = std::make_unique<HostWindow>(ts.state, socket, services, false);
        windows.setHost(host.get());
        ts.state.wsConn[0] = entry;
        ts.state.login_request.user_name = QStringLiteral("alice");
        ts.state.login_request.password = QStringLiteral("pw");
    }
    ~Windows() override { QApplication::closeAllWindows(); }

    void connectNow()
    {
        host->ws_set_Connection(ts.state.login_timeout);
        socket.raiseConnected();
    }

    TestState ts;
    FakeSocket socket;
    RecordingServices recorder;
    WidgetConnectionWindows windows{ts.prompt};
    std::unique_ptr<HostWindow> host;
};

TEST_F(Windows, WarningStaysOnTopUntilTheSocketConnects)
{
    qint16 timeout = 5;
    host->ws_set_Connection(timeout);
    socket.raiseError();
    QPointer<WarningWindow> warning = windows.warning();
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->windowTitle(), QStringLiteral("Warning !"));
    EXPECT_TRUE(warning->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(warning->text().startsWith(QLatin1String("Connection Error to Server 'Main'\r\n")));
    socket.raiseConnected();
    QApplication::processEvents();
    EXPECT_TRUE(!warning || !warning->isVisible());

    // Its own timer closes it as well.
    windows.showWarning(QStringLiteral("x"));
    warning = windows.warning();
    warning->checkSocket();
    QApplication::processEvents();
    EXPECT_TRUE(!warning || !warning->isVisible());
}

TEST_F(Windows, SessionBounceReconnects)
{
    connectNow();
    host->ws_loginRequest();
    socket.deliver(wire::toWire(QStringLiteral("LGT\tA1B2")) + wire::toWire(QStringLiteral("LGB\t10.1.2.3")));
    QPointer<SessionBounceWindow> window = windows.sessionBounce();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblERR"))->text(),
              QStringLiteral("Session Terminated, New Connection on  10.1.2.3"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblHeader"))->text(),
              QStringLiteral("Wendrel ZRV Dovrane"));
    window->reconnectButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(ts.state.wsConn[0].LOGIN_STATE, LOGIN_IDLE);
    EXPECT_TRUE(!window || !window->isVisible());
}

TEST_F(Windows, AccessDeniedEndsTheProgram)
{
    connectNow();
    socket.deliver(wire::toWire(QStringLiteral("LGF")));
    EXPECT_TRUE(ts.prompt.shown.empty()) << "asked after the dispatcher has returned";
    ASSERT_TRUE(spinUntil([this] { return recorder.quits == 1; }));
    ASSERT_EQ(ts.prompt.shown.size(), 1u);
    EXPECT_EQ(ts.prompt.shown[0].title, QStringLiteral("Access Denied"));
    EXPECT_EQ(ts.prompt.shown[0].text, QStringLiteral("Invalid Login Credentials"));
}

TEST_F(Windows, LoginWindowConfirmsTypedCredentials)
{
    LoginForm form(ts.state, recorder);
    form.Form_Load({}, {});
    LoginWindow window(form);
    QSignalSpy confirmed(&window, &LoginWindow::loginConfirmed);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dovrane Login"));
    EXPECT_EQ(confirmed.count(), 0);
    window.userName()->setText(QStringLiteral("alice"));
    window.okButton()->click();
    EXPECT_EQ(confirmed.count(), 0);
    ASSERT_EQ(ts.prompt.shown.size(), 1u);
    window.password()->setText(QStringLiteral("pw"));
    window.okButton()->click();
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(ts.state.login_request.user_name, QStringLiteral("alice"));
}

} // namespace
