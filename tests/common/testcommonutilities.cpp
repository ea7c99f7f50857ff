/*
 * Exercises opening addresses, fetching a versions page and describing network adapters, without
 * leaving this machine. The opening tests go through cls_inet first with a launcher that records
 * what it would start, then with a real ProcessLauncher whose PATH leads to a small script. The
 * page tests serve HTTP from a loopback server living on the test's own thread, so it can answer
 * only while get_versions lets events run. The adapter test compares formatted text and touches no
 * hardware.
 */
#include "common/launcher.h"
#include "common/spareutilities.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

TEST(LaunchBrowser, OpensOnlyWebAddressesAndHarmlessFiles)
{
    TestState t;
    const QString text = t.sandbox.file(QStringLiteral("report.txt"));
    const QString program = t.sandbox.file(QStringLiteral("tool.sh"));
    const QString launcher = t.sandbox.file(QStringLiteral("evil.desktop"));
    const QString archive = t.sandbox.file(QStringLiteral("tool.jar"));
    // All four files exist with the same content, so a refusal cannot come from a missing file.
    // What tells them apart is the name and, for tool.sh, the execute bit.
    for (const QString& path : {text, program, launcher, archive})
        writeFile(path, "x");
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const struct
    {
        QString topic;
        QString file;
        QString opened; // empty: nothing is started
    } cases[] = {
        {QStringLiteral("open"), QStringLiteral("https://example.org/a?b=1"),
         QStringLiteral("https://example.org/a?b=1")},
        {QStringLiteral("Open"), QStringLiteral("www.example.org"), QStringLiteral("http://www.example.org")},
        {QStringLiteral("open"), QStringLiteral("www.example.org/a b"), QString()},
        {QStringLiteral("open"), QStringLiteral("www.exa<mple>.org"), QString()},
        {QStringLiteral("open"), QStringLiteral("www.example.org/%zz"), QString()},
        {QStringLiteral("open"), text, text},
        {QStringLiteral("open"), program, QString()},
        {QStringLiteral("open"), launcher, QString()},
        {QStringLiteral("open"), archive, QString()},
        {QStringLiteral("open"), QStringLiteral("/proc/self/environ"), QString()},
        {QStringLiteral("open"), QStringLiteral("/etc/passwd"), QString()},
        {QStringLiteral("open"), QStringLiteral("report.txt"), QString()},
        {QStringLiteral("open"), QStringLiteral("file:///etc/passwd"), QString()},
        {QStringLiteral("open"), QStringLiteral("javascript:alert(1)"), QString()},
        {QStringLiteral("print"), QStringLiteral("https://example.org/"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The recorder is shared by all rows; without clearing it, the second address that opens
        // would find two requests.
        t.launcher.requests.clear();
        cls_inet(t.state).launchBrowser(c.topic, c.file, QStringLiteral("--flag"), t.sandbox.path(), 1);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(t.launcher.requests.empty());
            continue;
        }
        // Fatal, unlike the checks below, because they index the first request.
        ASSERT_EQ(t.launcher.requests.size(), 1u);
        EXPECT_EQ(t.launcher.requests[0].program, QStringLiteral("xdg-open"));
        // The whole argument list is compared, so the --flag passed in must not reach the opener.
        EXPECT_EQ(t.launcher.requests[0].arguments, QStringList{c.opened});
        EXPECT_EQ(t.launcher.requests[0].workingDirectory, t.sandbox.path());
    }
}

// The desktop's opener started for real: one that runs gets the address; with none on the PATH
// nothing opens, and the log says so rather than reading as a success.
TEST(LaunchBrowser, AnOpenerThatCannotStartIsReported)
{
    TestState t;
    ProcessLauncher launcher;
    // The state keeps a plain pointer, so the launcher has to live through both calls below.
    t.state.launcher = &launcher;
    const QString bin = t.sandbox.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString opened = t.sandbox.file(QStringLiteral("opened"));
    const QString opener = bin + QStringLiteral("/xdg-open");
    // printf writes the argument with no newline, so the file can be compared byte for byte. The
    // shell is named by its full path and printf is built into it, so the script runs with nothing
    // else on the PATH.
    writeFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.toLocal8Bit() + "'\n");
    QFile(opener).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");

    qputenv("PATH", bin.toLocal8Bit());
    EXPECT_TRUE(cls_inet(t.state).launchBrowser(
        QStringLiteral("open"), QStringLiteral("https://example.org/a"), QString(), QString(), 1));
    // The script runs as its own process and may write after launchBrowser has returned, hence the
    // wait.
    EXPECT_TRUE(testing_support::waitForOwn([&] { return readFile(opened) == "https://example.org/a"; }));

    // This folder is never created, so the search for xdg-open finds nothing.
    qputenv("PATH", t.sandbox.file(QStringLiteral("empty")).toLocal8Bit());
    const bool started = cls_inet(t.state).launchBrowser(
        QStringLiteral("open"), QStringLiteral("https://example.org/b"), QString(), QString(), 1);
    // PATH belongs to the whole process, so it is put back before anything is checked.
    qputenv("PATH", path);
    EXPECT_FALSE(started);
    // Comparing the full list also shows that the first, successful opening logged nothing.
    EXPECT_EQ(t.logTexts(), QStringList{QStringLiteral(
                                "launchBrowser() xdg-open could not be started for https://example.org/b")});
}

namespace {

// Answers one request with body and keeps what it was asked.
class OnePageServer
{
public:
    // Listens on a free port picked by the system. The handlers capture this, so the object must
    // stay where it was built.
    explicit OnePageServer(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request may arrive in pieces; nothing is answered until the blank line that
                // ends the headers is there.
                request += socket->readAll();
                if (!request.contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                              "\r\n\r\n" + m_body);
                // Closes only after the bytes still waiting have been written.
                socket->disconnectFromHost();
            });
        });
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/versions.txt").arg(m_server.serverPort());
    }
    QByteArray request;

private:
    QTcpServer m_server;
    QByteArray m_body;
};

} // namespace

TEST(GetVersions, GivesTheFirstKilobyteOfThePagePaddedWithBlanks)
{
    TestState t;
    // The last byte is 0xE9 alone, which is not valid UTF-8 but must come back as U+00E9. The page
    // makes 11 characters, so 1013 blanks fill it up to 1024.
    OnePageServer shortPage("2.7.1017\r\n\xe9");
    t.state.appSettings.versions_url = shortPage.url();
    QString xData = QStringLiteral("old");
    cls_inet(t.state).get_versions(xData);
    EXPECT_EQ(xData, QStringLiteral("2.7.1017\r\n\u00e9").leftJustified(1024, QLatin1Char(' ')));
    EXPECT_TRUE(shortPage.request.startsWith("GET /versions.txt "));
    EXPECT_TRUE(shortPage.request.contains("User-Agent: Corvane Systems Client\r\n"));
    EXPECT_TRUE(shortPage.request.contains("Cache-Control: no-cache\r\n"));

    // Of 4000 bytes the first 1024 count: 1000 of the first letter and 24 of the second.
    OnePageServer longPage(QByteArray(1000, 'a') + QByteArray(3000, 'b'));
    t.state.appSettings.versions_url = longPage.url();
    cls_inet(t.state).get_versions(xData);
    EXPECT_EQ(xData, QString(1000, QLatin1Char('a')) + QString(24, QLatin1Char('b')));
}

TEST(GetVersions, NoPageGivesBlanks)
{
    TestState t;
    // Listening and closing again yields a port number on which nothing answers.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    for (const QString& url :
         {QStringLiteral("http://127.0.0.1:%1/").arg(port), QStringLiteral("file:///etc/hostname")}) {
        t.state.appSettings.versions_url = url;
        QString xData = QStringLiteral("old");
        cls_inet(t.state).get_versions(xData);
        EXPECT_EQ(xData, QString(1024, QLatin1Char(' '))) << url.toStdString();
    }
}

TEST(NetworkCardInfo, DescribesTheLastAdapter)
{
    // The length is given because the first byte is zero and would otherwise end the array at
    // once.
    const network_adapter first{QStringLiteral("eth0"),
                                QByteArray("\x00\x11\x22\x33\x44\x55", 6),
                                {{QStringLiteral("192.168.1.2"), QStringLiteral("255.255.255.0")}}};
    const network_adapter second{QStringLiteral("  Intel Ethernet  "),
                                 QByteArray("\x00\x1a\x2b\x03\x4c\x5d", 6),
                                 {{QStringLiteral("10.0.0.5"), QStringLiteral("255.0.0.0")},
                                  {QStringLiteral("10.1.0.5"), QStringLiteral("255.255.0.0")}}};
    // Address bytes are upper-case hex without a leading zero, so 00 becomes 0 and 03 becomes 3.
    // The name is trimmed, and a tab follows every field, the last one too.
    EXPECT_EQ(
        cls_network::describe({second}),
        QStringLiteral("Intel Ethernet\t0-1A-2B-3-4C-5D\t10.0.0.5\t255.0.0.0\t10.1.0.5\t255.255.0.0\t"));
    EXPECT_EQ(cls_network::describe({second, first}),
              QStringLiteral("eth0\t0-11-22-33-44-55\t192.168.1.2\t255.255.255.0\t"));
    EXPECT_EQ(cls_network::describe({}), QStringLiteral("GetAdaptersInfo sizing failed with error 232"));
}
