#include "common/sshhelper.h"
#include "tunnelhelper.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

// The SSH tunnel helper: qdx_ssh /host=<h> /rport=<p> /user=<u> /lport=<p> [/sshport=<p>]
// /knownhosts=<file> [/log=<folder>] [/-roamingprofile], the password in QDX_SSH_PASSWORD.
// ssh runs the same program as its askpass helper, which prints the password it was given.
int main(int argc, char** argv)
{
    if (const char* secret = std::getenv(kAskpassVariable)) {
        std::printf("%s\n", secret);
        return 0;
    }

    QCoreApplication app(argc, argv);
    const QByteArray password = qgetenv(ssh_helper::kPasswordVariable);
    qunsetenv(ssh_helper::kPasswordVariable);

    TunnelOptions options;
    QString error;
    const bool parsed = parseTunnelOptions(app.arguments().mid(1), options, &error);
    TunnelHelper helper(options, password);
    if (!parsed) {
        helper.log(QStringLiteral("qdx_ssh: ") + error);
        return 2;
    }

    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGTERM, onTerminate);
        std::signal(SIGINT, onTerminate);
        std::signal(SIGHUP, SIG_IGN);
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &helper, &TunnelHelper::stop);
    QObject::connect(&helper, &TunnelHelper::finished, &app, &QCoreApplication::exit);
    if (!helper.start())
        return 1;
    return app.exec();
}
