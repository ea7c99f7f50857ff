#include "common/launcher.h"

#include <QByteArrayList>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The pointers a spawn takes, into texts that outlive it.
std::vector<char*> pointersTo(QByteArrayList& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(size_t(texts.size()) + 1);
    for (QByteArray& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

QByteArrayList environmentFor(const Launcher::Request& request)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(request.extraEnvironment);
    QByteArrayList texts;
    for (const QString& entry : env.toStringList())
        texts << entry.toLocal8Bit();
    return texts;
}

// The child is ours until it ends: a thread of its own waits for exactly that child, so it leaves
// no zombie, the console never blocks on it, and the children that Qt waits for itself are left
// to Qt.
void reapWhenItEnds(pid_t child)
{
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

// A spawn, not a fork: the console is some hundred megabytes over several threads, and copying
// its page tables for every start cost it tens of milliseconds of its own time, once per alarm
// request of a burst of alerts. glibc's spawn shares the memory until the exec.
Launcher::Start ProcessLauncher::startDetached(const Request& request, qint64* pid)
{
    QByteArrayList arguments{QFile::encodeName(request.program)};
    for (const QString& argument : request.arguments)
        arguments << argument.toLocal8Bit();
    std::vector<char*> argv = pointersTo(arguments);
    QByteArrayList environment;
    std::vector<char*> envp;
    if (!request.extraEnvironment.isEmpty()) {
        environment = environmentFor(request);
        envp = pointersTo(environment);
    }
    const QByteArray folder = QFile::encodeName(request.workingDirectory);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Only its standard output and error beside that: a socket or file of the console that is
    // open without close-on-exec (the sound server's, the libraries' own) stays the console's.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, folder.constData());
    // A program of its own: its own session, and none of the console's blocked or ignored
    // signals.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const int error = posix_spawnp(&child, argv.front(), &setup.actions, &setup.attributes, argv.data(),
                                   envp.empty() ? environ : envp.data());
    if (error != 0)
        return error == E2BIG ? Start::ArgumentsTooLong : Start::Failed;
    reapWhenItEnds(child);
    if (pid)
        *pid = child;
    return Start::Started;
}
