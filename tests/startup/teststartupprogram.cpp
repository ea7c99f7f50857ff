#include "common/cp1252.h"
#include "settings/inifile.h"
#include "startup/singleinstance.h"
#include "support/testsupport.h"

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

} // namespace

TEST(StartupProgram, FirstStartLeavesTheLogAndTheSettingsFile)
{
    Sandbox box;
    const ConsoleRun run = runConsole(box, {QStringLiteral("/-datapurge")});
    EXPECT_TRUE(run.reachedLogin) << run.stderrText.toStdString();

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
