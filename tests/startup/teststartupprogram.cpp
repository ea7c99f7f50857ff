#include "common/cp1252.h"
#include "messages/codes.h"
#include "schema/rules.h"
#include "settings/inifile.h"
#include "startup/singleinstance.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

QString dataFolder(const Sandbox& box)
{
    return box.file(QStringLiteral("xdg_data_home/Corvane Systems Data/2.7"));
}

QStringList logTexts(const Sandbox& box)
{
    QStringList texts;
    const QString log =
        cp1252::toUnicode(readFile(dataFolder(box) + QStringLiteral("/Application Event Logs/dovrane.log")));
    for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        texts << line.section(QLatin1Char('\t'), 1);
    return texts;
}

// The log lines of the newest run, from its start on.
QStringList lastRunTexts(const Sandbox& box)
{
    const QStringList texts = logTexts(box);
    qsizetype start = texts.size();
    while (start > 0 && !texts[start - 1].startsWith(QLatin1String("initialise_client() dovrane Started")))
        --start;
    return texts.mid(start > 0 ? start - 1 : 0);
}

// The run ended through its exit within 2 s of its own time after its SIGTERM; the log lines of
// the run.
QStringList expectEndedThroughExit(const Sandbox& box, const ConsoleRun& run)
{
    EXPECT_TRUE(run.stopped) << run.stderrText.toStdString();
    EXPECT_GE(run.msToEnd, 0) << "still running after SIGTERM";
    EXPECT_LE(run.msToEnd, 2000);
    EXPECT_EQ(run.exitCode, 0);
    const QStringList texts = lastRunTexts(box);
    const qsizetype ending = texts.indexOf(QStringLiteral("dovrane ending on SIGTERM"));
    EXPECT_GE(ending, 0) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(texts.value(ending + 1), QStringLiteral("dovrane Terminated"));
    EXPECT_EQ(texts.value(ending + 2), QStringLiteral(" "));
    return texts;
}

} // namespace

TEST(StartupProgram, FirstStartLeavesTheLogAndTheSettingsFile)
{
    Sandbox box;
    const ConsoleRun run = runConsole(box, {QStringLiteral("/-datapurge")});
    EXPECT_TRUE(run.stopped) << run.stderrText.toStdString();

    const QStringList texts = logTexts(box);
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(texts[0], QStringLiteral(" "));
    EXPECT_EQ(texts[3], QStringLiteral("initialise_client() dovrane Started, cmdLine = /-datapurge"));
    EXPECT_TRUE(texts.contains(QStringLiteral("dovrane inititalised")));

    IniFile ini;
    ini.load(dataFolder(box) + QStringLiteral("/Dovrane/dovrane.ini"));
    EXPECT_EQ(ini.value(QStringLiteral("settings"), QStringLiteral("data_purge")), QStringLiteral("-1"));
    EXPECT_EQ(ini.value(QStringLiteral("settings"), QStringLiteral("lw_amber_playaudionotify")),
              QStringLiteral("0"));
    EXPECT_FALSE(ini.value(QStringLiteral("ssh"), QStringLiteral("host")).isNull());
}

// A start that purges leaves the case lists to the console's load: nothing reads them before the
// system file is open, and the worker of a case that stays is not called missing.
TEST(StartupProgram, APurgeAtStartReadsNoListsBeforeTheFilesAreOpen)
{
    Sandbox box;
    ASSERT_TRUE(runConsole(box, {QStringLiteral("/-datapurge")}).stopped);
    const QString files = dataFolder(box) + QStringLiteral("/Dovrane/");
    {
        SQLite::Database system((files + QStringLiteral("kv_system.mdb")).toStdString(),
                                SQLite::OPEN_READWRITE);
        const auto worker =
            schema::TableWriter(system, QStringLiteral("c_users"))
                .insert({{"public_id", "LW01"}, {"account_name", "Lone Worker"}, {"profile_type", 0}});
        ASSERT_TRUE(worker.written) << worker.error.toStdString();
        SQLite::Database message((files + QStringLiteral("kv_message.mdb")).toStdString(),
                                 SQLite::OPEN_READWRITE);
        schema::TableWriter cases(message, QStringLiteral("alertcase"));
        for (const auto& [caseId, opened] : {std::pair{"OLD", QDateTime(QDate(2020, 1, 1), QTime(8, 0))},
                                             std::pair{"NEW", QDateTime::currentDateTime()}}) {
            const auto written = cases.insert({{"case_id", caseId},
                                               {"open_date", opened},
                                               {"asset_id", "LW01"},
                                               {"alert_type", int(ALERT_RED)},
                                               {"case_status", int(CASE_OPEN)}});
            ASSERT_TRUE(written.written) << written.error.toStdString();
        }
    }

    const ConsoleRun run = runConsole(box);
    EXPECT_TRUE(run.stopped) << run.stderrText.toStdString();
    const QStringList texts = lastRunTexts(box);
    EXPECT_TRUE(texts.contains(QStringLiteral("purge_data() 1 Records to purge")))
        << texts.join('\n').toStdString();
    for (const QString& text : texts) {
        EXPECT_FALSE(text.startsWith(QStringLiteral("load_cases_grid() error"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("is not in c_users"))) << text.toStdString();
    }
}

TEST(StartupProgram, ASecondInstanceEndsBeforeTouchingAnything)
{
    Sandbox box;
    SingleInstance running;
    ASSERT_TRUE(running.acquire(dataFolder(box) + QStringLiteral("/Dovrane/")));

    const ConsoleRun run = runConsole(box, {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(
        run.stderrText.contains(QStringLiteral("Wendrel Dovrane: Wendrel Dovrane is already running")));
    const QStringList texts = logTexts(box);
    ASSERT_FALSE(texts.isEmpty()) << "the console wrote no log";
    EXPECT_EQ(texts.last(), QStringLiteral("Wendrel Dovrane is already running"));
    for (const QString& text : texts)
        EXPECT_FALSE(text.startsWith(QStringLiteral("initialise_client() checking"))) << text.toStdString();

    const ConsoleRun citrix = runConsole(box, {QStringLiteral("/-citrix")});
    EXPECT_TRUE(logTexts(box).contains(QStringLiteral("dovrane inititalised")));
    EXPECT_FALSE(citrix.stderrText.contains(QStringLiteral("already running")));
}

// SIGTERM ends the console through its exit, and at once, wherever it finds it: at the login
// window, and in a box of start-up (the one that tells of a damaged message file), whose own
// event loop must not swallow it and let start-up carry on to the login window.
TEST(StartupProgram, SigtermEndsItAtTheLoginWindowAndInAStartupBox)
{
    Sandbox box;
    expectEndedThroughExit(box, runConsole(box));

    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    writeFile(dataFolder(box) + QStringLiteral("/Dovrane/kv_message.mdb"), noise);
    ConsoleStop inTheBox;
    inTheBox.logLine = "dbMake_check_message_database() Creating New";
    inTheBox.realBoxes = true;
    const QStringList texts = expectEndedThroughExit(box, runConsole(box, {}, inTheBox));
    EXPECT_FALSE(texts.contains(QStringLiteral("dovrane loading frmLogin")));
    EXPECT_FALSE(texts.contains(QStringLiteral("dovrane inititalised")));
}

// SIGTERM in the first box of "/-diags", which shows the folders start-up has just made: the exit's
// own lines go to the log without boxes of their own, and start-up makes nothing more.
TEST(StartupProgram, SigtermInADiagnosticsBoxEndsItBeforeTheNextStep)
{
    Sandbox box;
    const QString files = dataFolder(box) + QStringLiteral("/Dovrane/");
    const QStringList texts = expectEndedThroughExit(
        box, runConsole(box, {QStringLiteral("/-diags")}, {.realBoxes = true, .path = files}));
    // The exit's lines and no more: start-up logged nothing after the box.
    EXPECT_EQ(texts.size(), 3) << texts.join(QLatin1Char('\n')).toStdString();
    const QStringList made = QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(made.isEmpty()) << made.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(SingleInstance::lockFilePath(files)));
}
