// The program's own launcher, starting real programs.
#include "common/launcher.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// Forks of this process: a start that copies the console shows here.
int g_forks = 0;
const int g_forkWatch = pthread_atfork([] { ++g_forks; }, nullptr, nullptr);

// The console's own signal state while it lives: SIGUSR1 blocked, SIGUSR2 ignored.
class ConsoleSignals
{
public:
    ConsoleSignals()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &blocked, &m_mask);
        m_ignored = std::signal(SIGUSR2, SIG_IGN);
    }
    ~ConsoleSignals()
    {
        std::signal(SIGUSR2, m_ignored);
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }

private:
    sigset_t m_mask;
    void (*m_ignored)(int);
};

bool hasEnded(qint64 pid)
{
    // A zombie keeps its entry until it is waited for.
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

// A start keeps what a detached start gave (a session of its own, nothing on its input, the
// working folder, the extra environment, the process id, the reason a start failed), without a
// fork of the console, with none of the console's ignored or blocked signals, and reaped.
TEST(ProcessLauncher, StartsAProgramOfItsOwnWithoutCopyingTheConsole)
{
    Sandbox box;
    const QString folder = box.file(QStringLiteral("work"));
    QDir().mkpath(folder);
    Launcher::Request request;
    request.program = QStringLiteral("sh");
    request.arguments = {QStringLiteral("-c"),
                         QStringLiteral("exec > report.tmp; echo \"$$\"; pwd; echo \"$DV_PROBE\"; "
                                        "readlink /proc/self/fd/0; cut -d' ' -f6 /proc/$$/stat; "
                                        "grep -E '^Sig(Blk|Ign)' /proc/$$/status; mv report.tmp report")};
    request.workingDirectory = folder;
    request.extraEnvironment.insert(QStringLiteral("DV_PROBE"), QStringLiteral("secret value"));
    qint64 pid = 0;
    const int forksBefore = g_forks;
    Launcher::Start started;
    {
        ConsoleSignals consoleSignals;
        started = ProcessLauncher().startDetached(request, &pid);
    }
    ASSERT_EQ(started, Launcher::Start::Started);
    EXPECT_EQ(g_forks, forksBefore);

    const QString report = folder + QStringLiteral("/report");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(report); }, 5000));
    const QStringList lines = QString::fromLocal8Bit(readFile(report)).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 7) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[0], QString::number(pid));
    EXPECT_EQ(lines[1], folder);
    EXPECT_EQ(lines[2], QStringLiteral("secret value"));
    EXPECT_EQ(lines[3], QStringLiteral("/dev/null"));
    EXPECT_NE(lines[4].toLongLong(), qint64(getsid(0))) << "the console's own session";
    EXPECT_EQ(lines[5], QStringLiteral("SigBlk:\t0000000000000000"));
    EXPECT_FALSE(lines[6].section(QLatin1Char('\t'), 1).toULongLong(nullptr, 16) & (1ull << (SIGUSR2 - 1)))
        << lines[6].toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasEnded(pid); }, 5000)) << "left as a zombie";

    // What keeps a request from starting is told apart as before.
    const struct
    {
        const char* name;
        QString program;
        QStringList arguments;
        QString folder;
        Launcher::Start result;
    } cases[] = {
        {"an argument over the system's limit",
         QStringLiteral("true"),
         {QString(256 * 1024, u'x')},
         QString(),
         Launcher::Start::ArgumentsTooLong},
        {"no such program", box.file(QStringLiteral("missing")), {}, QString(), Launcher::Start::Failed},
        {"no such working folder",
         QStringLiteral("true"),
         {},
         box.file(QStringLiteral("gone")),
         Launcher::Start::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 notStarted = -1;
        EXPECT_EQ(ProcessLauncher().startDetached({c.program, c.arguments, c.folder, {}}, &notStarted),
                  c.result);
        EXPECT_EQ(notStarted, -1);
    }
}
