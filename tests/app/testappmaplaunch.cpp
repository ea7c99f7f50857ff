#include "common/eventlog.h"
#include "common/launcher.h"
#include "messages/codes.h"
#include "programconsole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

using namespace cases_test;

namespace {

// An open red case in the program's console, whose map alerts go to the map box.
struct AppMapLaunch : ::testing::Test, ProgramConsole
{
    AppMapLaunch()
    {
        k.state.appSettings.launchmapstobrowser = true;
        receive(alert("CASE-G1", MEDIA_CASE_OPENED, ALERT_RED));
    }
    void receiveMap(const QString& text)
    {
        msg_record map = alert("CASE-G1", MEDIA_MAP, ALERT_RED);
        map.message_text = text;
        receive(map);
    }
};

} // namespace

// A map alert of an open red case reaches the console's map box: its first link opens in the
// browser as it travels, and what is not opened (refused, or an opener that cannot start) says
// why in the log and is not logged as launched.
TEST_F(AppMapLaunch, FirstLinkOfAMapAlertOpensEncodedOrIsRefusedInTheLog)
{
    const struct
    {
        const char* text;
        QString opened; // empty: nothing is handed to the desktop
        QString link;
        QString refusal;
    } cases_[] = {
        {"Map https://maps.example/?q=1%20Main%20St,%20Leeds now",
         "https://maps.example/?q=1%20Main%20St,%20Leeds",
         "https://maps.example/?q=1%20Main%20St,%20Leeds",
         {}},
        {"Map www.maps.example/q?1", "http://www.maps.example/q?1", "www.maps.example/q?1", {}},
        {"file C:\\tools\\run.exe",
         {},
         "C:\\tools\\run.exe",
         "richClick() refused C:\\tools\\run.exe - a file opens only on the operator's click"},
        {"javascript:alert(1)", {}, "", "richClick() refused  - no link"},
    };
    for (const auto& c : cases_) {
        SCOPED_TRACE(c.text);
        k.t.launcher.requests.clear();
        receiveMap(QString::fromLatin1(c.text));
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(k.t.launcher.requests.empty());
            EXPECT_TRUE(k.t.logTexts().contains(c.refusal));
            EXPECT_EQ(k.t.logTexts().last(), "store_message() Map link refused CASE-G1, " + c.link);
        } else {
            ASSERT_EQ(k.t.launcher.requests.size(), 1u);
            EXPECT_EQ(k.t.launcher.requests[0].arguments, QStringList{c.opened});
            EXPECT_EQ(k.t.logTexts().last(), "store_message() Launch Map to Browser CASE-G1, " + c.link);
        }
    }
}

// A link that is let through but meets an opener that cannot start (scripted, or the real one
// with none on the PATH) is neither logged as launched nor as refused.
TEST_F(AppMapLaunch, AnOpenerThatCannotStartIsNoRefusedLink)
{
    ProcessLauncher real;
    const QString noOpener = k.t.sandbox.file(QStringLiteral("empty"));
    const QByteArray path = qgetenv("PATH");
    k.t.launcher.succeed = false;
    for (Launcher* launcher : std::initializer_list<Launcher*>{&k.t.launcher, &real}) {
        SCOPED_TRACE(launcher == &real ? "real" : "scripted");
        k.state.launcher = launcher;
        const int lines = int(k.t.logTexts().size());
        qputenv("PATH", noOpener.toLocal8Bit());
        receiveMap("Map https://maps.example/q");
        qputenv("PATH", path);
        const QStringList added = k.t.logTexts().mid(lines);
        EXPECT_TRUE(
            added.contains("launchBrowser() xdg-open could not be started for https://maps.example/q"));
        EXPECT_EQ(added.last(), "store_message() Map link not opened, the opener could not start CASE-G1, "
                                "https://maps.example/q");
        EXPECT_TRUE(added.filter("refused").isEmpty()) << added.filter("refused").join('\n').toStdString();
    }
}

// A link longer than the system hands to a program meets an opener that is there: the start
// fails for the link's length, and the log says so, not that the opener could not start. A link
// that fits starts the same opener.
TEST_F(AppMapLaunch, ALinkTooLongToPassIsLoggedAsTooLongToOpen)
{
    ProcessLauncher real;
    k.state.launcher = &real;
    const QString folder = k.t.sandbox.file(QStringLiteral("opener"));
    QDir().mkpath(folder);
    const QString opener = folder + QStringLiteral("/xdg-open");
    testing_support::writeFile(opener, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    const struct
    {
        qsizetype length;
        QString last;
    } cases_[] = {
        {5 * 1024 * 1024, "store_message() Map link too long to open CASE-G1, "},
        {1000, "store_message() Launch Map to Browser CASE-G1, "},
    };
    for (const auto& c : cases_) {
        SCOPED_TRACE(c.length);
        const QString link = "https://maps.example/" + QString(c.length, QLatin1Char('p'));
        const int lines = int(k.t.logTexts().size());
        qputenv("PATH", folder.toLocal8Bit());
        receiveMap("Map " + link);
        qputenv("PATH", path);
        const QStringList added = k.t.logTexts().mid(lines);
        EXPECT_EQ(added.last(), c.last + cutForLog(link));
        EXPECT_EQ(added.contains("launchBrowser() link too long to open with xdg-open: " + cutForLog(link)),
                  c.length > 1000);
        EXPECT_TRUE(added.filter("could not").isEmpty())
            << added.filter("could not").join('\n').toStdString();
    }
}

// Its link of any length costs the log a few KB, whether it opens or not.
TEST_F(AppMapLaunch, AFiveMegabyteLinkGrowsTheLogByAFewKB)
{
    const QString path(5 * 1024 * 1024, QLatin1Char('p'));
    for (const QString& link : {"https://maps.example/" + path, "C:\\" + path}) {
        SCOPED_TRACE(link.left(25).toStdString());
        QFile::remove(k.t.log->logFilePath());
        QFile::remove(k.t.log->previousLogFilePath());
        receiveMap("Map " + link);
        const qint64 bytes =
            QFileInfo(k.t.log->logFilePath()).size() + QFileInfo(k.t.log->previousLogFilePath()).size();
        EXPECT_LT(bytes, 16 * 1024);
        EXPECT_TRUE(k.t.logTexts().last().endsWith(" characters)"))
            << k.t.logTexts().last().left(80).toStdString();
    }
}

// The map alert is stored, its case and inbox row committed, before its link is opened: a console
// killed or hung while it opens the browser has kept the alert.
TEST_F(AppMapLaunch, TheMapAlertIsStoredBeforeItsLinkIsOpened)
{
    SQLite::Database reader(k.state.appSettings.SysPath.toStdString() + "kv_message.mdb",
                            SQLite::OPEN_READONLY);
    msg_record map = alert("CASE-G1", MEDIA_MAP, ALERT_RED);
    map.message_text = "Map https://maps.example/?q=1";
    QString seenAtOpening;
    k.t.launcher.onStart = [&](const Launcher::Request&) {
        SQLite::Statement q(reader, "SELECT message_text FROM inbox WHERE message_id = ?");
        q.bind(1, map.message_id.toStdString());
        seenAtOpening = q.executeStep() ? QString::fromStdString(q.getColumn(0).getString()) : "<none>";
    };
    receive(map);
    ASSERT_EQ(k.t.launcher.requests.size(), 1u);
    EXPECT_EQ(seenAtOpening.toStdString(), map.message_text.toStdString());
}
