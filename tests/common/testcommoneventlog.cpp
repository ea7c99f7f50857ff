/*
 * Drives the event log through a TestState, whose settable clock, settings, sandbox folder and
 * recorded prompts stand around each write. Writelog appends a line to the file that the current
 * LogPath gives, and the tests read it back as raw bytes or as texts. A file that grows above the
 * limit moves to the previous name, and a write that fails ends in a message box. The last test
 * uses no TestState and compares the system clock's wall time with its own local time.
 */
#include "common/clock.h"
#include "common/cp1252.h"
#include "common/eventlog.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace testing_support;

TEST(EventLog, WritesTheLineFormatInTheCodePage)
{
    TestState t;
    t.state.appSettings.main_hwnd = 0;
    t.log->Writelog(QStringLiteral("hello"));

    const QByteArray bytes = readFile(t.log->logFilePath());
    // 0xA6 is the broken bar in the code page, one byte where UTF-8 takes two. The literal is
    // split after it because a hex escape swallows every hex digit that follows, so the 0 would
    // become part of it.
    EXPECT_EQ(bytes, QByteArray("13/03/2026 10:15:07.725\xA6"
                                "0\xA6 - \thello\r\n"));
}

TEST(EventLog, TimerDigitsAreUnitsOfTheSecondAndHundredths)
{
    struct Case
    {
        QTime time;
        const char* digits;
    };
    // The first digit is the last digit of the seconds, the other two are hundredths, cut and not
    // rounded: 7.250 s gives 7 and 25, 3.058 s gives 3 and 05.
    const Case cases[] = {{QTime(10, 15, 7, 250), "725"},
                          {QTime(10, 15, 7, 0), "700"},
                          {QTime(0, 0, 0, 0), "000"},
                          {QTime(23, 59, 59, 990), "999"},
                          {QTime(12, 0, 3, 58), "305"}};
    for (const Case& c : cases) {
        TestState t;
        t.clock.set(QDateTime(QDate(2026, 1, 2), c.time));
        const QString line = t.log->composeLine(QStringLiteral("x"));
        // Date, blank, time and dot take 10 + 1 + 8 + 1 = 20 characters, so the digits start at
        // index 20.
        EXPECT_EQ(line.mid(20, 3), QLatin1String(c.digits)) << line.toStdString();
    }
}

TEST(EventLog, ShowsTheWindowHandleAndEscapesControlCharacters)
{
    TestState t;
    t.state.appSettings.main_hwnd = 31337;
    // The explicit length keeps the embedded null, which would otherwise end the string after the
    // a.
    t.log->Writelog(QString::fromLatin1("a\0b", 3) + QStringLiteral("\r\nforged line"));
    const QStringList lines = t.logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8("¦31337¦ - \t")));
    EXPECT_EQ(t.logTexts()[0], QStringLiteral("a<NULL>b<CR><LF>forged line"));
}

TEST(EventLog, LogFunctionErrorKeepsTheTrailingBlank)
{
    TestState t;
    t.log->log_function_error(QStringLiteral("Overflow"), QStringLiteral("cmdSend_click"));
    EXPECT_EQ(t.logTexts(),
              QStringList{QStringLiteral("ERROR - Function cmdSend_click failed with Overflow - ")});
}

TEST(EventLog, RotatesOnlyAboveTheLimit)
{
    TestState t;
    const QString probeLine = t.log->composeLine(QStringLiteral("x"));
    // Two more for the CR LF that composeLine leaves out. Characters can be counted as bytes
    // because the code page uses one byte for each.
    const qint64 lineBytes = probeLine.size() + 2;

    // A log that a write brings to exactly the limit stays; one byte more rotates it.
    writeFile(t.log->logFilePath(), QByteArray(EventLog::kRotateAboveBytes - lineBytes, 'a'));
    t.log->Writelog(QStringLiteral("x"));
    EXPECT_EQ(QFileInfo(t.log->logFilePath()).size(), EventLog::kRotateAboveBytes);
    EXPECT_FALSE(QFile::exists(t.log->previousLogFilePath()));

    // The line is written first and the rotation follows, so y ends up in the previous file and
    // the log's own name stays free until the next write.
    t.log->Writelog(QStringLiteral("y"));
    EXPECT_FALSE(QFile::exists(t.log->logFilePath()));
    EXPECT_EQ(QFileInfo(t.log->previousLogFilePath()).size(), EventLog::kRotateAboveBytes + lineBytes);

    t.log->Writelog(QStringLiteral("z"));
    EXPECT_EQ(t.logTexts(), QStringList{QStringLiteral("z")});
}

// The file stays open between lines: a log moved, deleted or replaced by someone else must still
// get the next line in a file of its name, and never the moved file.
TEST(EventLog, NextLineGoesToTheFileTheNameGivesNow)
{
    TestState t;
    const QString path = t.log->logFilePath();
    const QString moved = path + QStringLiteral(".moved");
    t.log->Writelog(QStringLiteral("first"));

    // On Unix an open file follows its rename, so a log that trusted its open handle would go on
    // writing to the moved file.
    ASSERT_TRUE(QFile::rename(path, moved));
    t.log->Writelog(QStringLiteral("after move"));
    EXPECT_EQ(t.logTexts(), QStringList{QStringLiteral("after move")});
    EXPECT_TRUE(readFile(moved).endsWith("\tfirst\r\n"));

    ASSERT_TRUE(QFile::remove(path));
    t.log->Writelog(QStringLiteral("after delete"));
    EXPECT_EQ(t.logTexts(), QStringList{QStringLiteral("after delete")});

    // Replaced by another file of the same name, as a copy put back would be.
    ASSERT_TRUE(QFile::rename(moved, path + QStringLiteral(".old")));
    // The copy is a different file with the same content under the same name, so checking only
    // that the name exists would not notice the change.
    ASSERT_TRUE(QFile::copy(path, moved));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(moved, path));
    t.log->Writelog(QStringLiteral("after replace"));
    EXPECT_EQ(t.logTexts(), (QStringList{QStringLiteral("after delete"), QStringLiteral("after replace")}));

    // Another folder, then back: each line lands in the folder set at the time.
    const QString folder = t.state.appSettings.LogPath;
    t.state.appSettings.LogPath = t.sandbox.file(QStringLiteral("other/"));
    QDir().mkpath(t.state.appSettings.LogPath);
    t.log->Writelog(QStringLiteral("elsewhere"));
    EXPECT_EQ(t.logTexts(), QStringList{QStringLiteral("elsewhere")});
    t.state.appSettings.LogPath = folder;
    t.log->Writelog(QStringLiteral("back"));
    EXPECT_EQ(t.logTexts().last(), QStringLiteral("back"));
    // The three are "after delete", "after replace" and "back"; the line written elsewhere is not
    // among them.
    EXPECT_EQ(t.logTexts().size(), 3);
}

TEST(EventLog, KeepsTheLogWhenTheCopyFails)
{
    TestState t;
    // A folder in place of the previous file makes the copy fail.
    QDir().mkpath(t.log->previousLogFilePath());
    // A folder with something in it cannot be removed as an empty one, so the previous name stays
    // blocked.
    writeFile(t.log->previousLogFilePath() + QStringLiteral("/keep"), "x");
    writeFile(t.log->logFilePath(), QByteArray(EventLog::kRotateAboveBytes, 'a'));
    t.log->Writelog(QStringLiteral("over"));
    // The old bytes and the new line are both still there: a failed copy must not cost the log its
    // content.
    EXPECT_GT(QFileInfo(t.log->logFilePath()).size(), EventLog::kRotateAboveBytes);
}

TEST(EventLog, AFailingLogShowsOneBoxThenRecovers)
{
    TestState t;
    t.state.appSettings.LogPath = t.sandbox.file(QStringLiteral("missing/"));
    t.log->Writelog(QStringLiteral("one"));
    t.log->Writelog(QStringLiteral("two"));
    // The second failure in a row adds no box, and the one shown begins with the first line that
    // could not be written.
    ASSERT_EQ(t.prompt.shown.size(), 1u);
    EXPECT_EQ(t.prompt.shown[0].title, QStringLiteral("Writelog"));
    EXPECT_TRUE(t.prompt.shown[0].text.startsWith(QStringLiteral("one\r\n")));

    QDir().mkpath(t.state.appSettings.LogPath);
    // A line that gets through ends the run of failures, so the next failure shows a box again,
    // the second in all.
    t.log->Writelog(QStringLiteral("three"));
    t.state.appSettings.LogPath = t.sandbox.file(QStringLiteral("gone/"));
    t.log->Writelog(QStringLiteral("four"));
    EXPECT_EQ(t.prompt.shown.size(), 2u);
}

// Inside the event loop, the box waits until the code that logged has returned to the loop.
TEST(EventLog, TheFailureBoxComesOnceBackInTheEventLoop)
{
    TestState t;
    t.state.appSettings.LogPath = t.sandbox.file(QStringLiteral("missing/"));
    // Starts at a count the test cannot reach, so a callback that never ran does not pass for zero
    // boxes.
    std::size_t boxesWhileLogging = 99;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        t.log->Writelog(QStringLiteral("one"));
        t.log->Writelog(QStringLiteral("two"));
        boxesWhileLogging = t.prompt.shown.size();
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(boxesWhileLogging, 0u);
    ASSERT_TRUE(testing_support::waitForOwn([&] { return !t.prompt.shown.empty(); }));
    EXPECT_EQ(t.prompt.shown.size(), 1u);
    EXPECT_TRUE(t.prompt.shown[0].text.startsWith(QStringLiteral("one\r\n")));
}

TEST(EventLog, DiagnosticBoxesShowEachLineWhileActive)
{
    TestState t;
    t.state.diags_active = true;
    t.log->Writelog(QStringLiteral("step"));
    t.state.diags_active = false;
    t.log->Writelog(QStringLiteral("later"));
    // Only the line written while diags_active was set gets a box.
    ASSERT_EQ(t.prompt.shown.size(), 1u);
    EXPECT_EQ(t.prompt.shown[0].title, QStringLiteral("Diag RT"));
    EXPECT_TRUE(t.prompt.shown[0].text.endsWith(QStringLiteral("\tstep")));
}

TEST(EventLog, ClientErrorFileLines)
{
    TestState t;
    t.log->write_client_error_file(QStringLiteral(" Function db_process_delta failed with x, [y]"));
    // Unlike the log, this file puts the year first and has just a tab between time and text, with
    // no window handle.
    EXPECT_EQ(readFile(t.log->clientErrorFilePath()),
              QByteArray("2026/03/13 10:15:07\t Function db_process_delta failed with x, [y]\r\n"));
}

TEST(EventLog, WritesToTheCurrentFolderWithoutALogFolder)
{
    TestState t;
    t.state.appSettings.LogPath.clear();
    // The working folder belongs to the whole process, so it is put back before the check.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(t.sandbox.path());
    t.log->Writelog(QStringLiteral("early"));
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFile::exists(t.sandbox.file(QStringLiteral("dovrane.log"))));
}

// The log's timestamp comes from a kept offset: it must still read as the local time now() gives,
// in a zone whose offset is not whole hours.
TEST(EventLog, SystemWallTimeIsTheLocalTime)
{
    const QByteArray previous = qgetenv("TZ");
    // Kathmandu is 5 hours 45 minutes ahead of UTC, so an offset cut to whole hours would read 45
    // minutes off.
    qputenv("TZ", "Asia/Kathmandu");
    const SystemClock clock;
    for (int i = 0; i < 3; ++i) {
        const QDateTime before = clock.now();
        const Clock::WallTime wall = clock.wallTime();
        const QDateTime after = clock.now();
        const QDateTime read(wall.date, wall.time);
        EXPECT_LE(before, read);
        EXPECT_LE(read, after);
        EXPECT_LT(before.secsTo(after), 1);
    }
    // A variable that was not set is removed again, because an empty TZ is not the same as none.
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
}
