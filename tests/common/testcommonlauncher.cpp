// The program's own launcher, starting real programs.
#include "common/launcher.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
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
// fork of the console, and reaped.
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
                                        "mv report.tmp report")};
    request.workingDirectory = folder;
    request.extraEnvironment.insert(QStringLiteral("DV_PROBE"), QStringLiteral("secret value"));
    qint64 pid = 0;
    const int forksBefore = g_forks;
    ASSERT_EQ(ProcessLauncher().startDetached(request, &pid), Launcher::Start::Started);
    EXPECT_EQ(g_forks, forksBefore);

    const QString report = folder + QStringLiteral("/report");
    ASSERT_TRUE(testing_support::spinUntilOwn([&] { return QFile::exists(report); }, pid,
                                              testing_support::kProgramStepMs));
    const QStringList lines = QString::fromLocal8Bit(readFile(report)).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[0], QString::number(pid));
    EXPECT_EQ(lines[1], folder);
    EXPECT_EQ(lines[2], QStringLiteral("secret value"));
    EXPECT_EQ(lines[3], QStringLiteral("/dev/null"));
    EXPECT_NE(lines[4].toLongLong(), qint64(getsid(0))) << "the console's own session";
    EXPECT_TRUE(testing_support::waitForOwn([&] { return hasEnded(pid); }, 5000)) << "left as a zombie";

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

// A started program holds its standard input, output and error and nothing else of the console,
// even where the console holds sockets and files open without close-on-exec, and none of the
// console's blocked or ignored signals. The program is one that changes neither; a shell clears
// its signal mask as it runs a command.
TEST(ProcessLauncher, HandsAProgramNoneOfTheConsolesFilesOrSignals)
{
    Sandbox box;
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const QByteArray path = QFile::encodeName(box.file(QStringLiteral("held")));
    const int file = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(file, 0);

    qint64 pid = 0;
    Launcher::Start started;
    {
        ConsoleSignals consoleSignals;
        started = ProcessLauncher().startDetached(
            {QStringLiteral("sleep"), {QStringLiteral("30")}, QString(), {}}, &pid);
    }
    ::close(pair[0]);
    ::close(pair[1]);
    ::close(file);
    ASSERT_EQ(started, Launcher::Start::Started);
    // The spawn returns as the program starts; the console's files that close on exec, and what
    // the program opens as it starts, may show for a moment.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList standard{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    QStringList held;
    EXPECT_TRUE(testing_support::spinUntilOwn(
        [&] {
            return (held = QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name)) == standard;
        },
        pid, testing_support::kProgramStepMs))
        << held.join(QLatin1Char(' ')).toStdString();
    const QStringList status =
        QString::fromLatin1(readFile(QStringLiteral("/proc/%1/status").arg(pid))).split(QLatin1Char('\n'));
    ::kill(pid_t(pid), SIGKILL);
    const auto mask = [&status](const QString& key) {
        const QStringList line = status.filter(QRegularExpression(QLatin1Char('^') + key + QLatin1Char(':')));
        return line.value(0).section(QLatin1Char('\t'), 1).toULongLong(nullptr, 16);
    };
    EXPECT_EQ(mask(QStringLiteral("SigBlk")), 0u) << status.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(mask(QStringLiteral("SigIgn")) & (1ull << (SIGUSR2 - 1)));
    EXPECT_TRUE(testing_support::waitForOwn([&] { return hasEnded(pid); }, 5000));
}
