#include "common/launcher.h"

#include <QProcess>

#include <cerrno>

Launcher::Start ProcessLauncher::startDetached(const Request& request, qint64* pid)
{
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    process.setWorkingDirectory(request.workingDirectory);
    if (!request.extraEnvironment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(request.extraEnvironment);
        process.setProcessEnvironment(env);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached(pid))
        return Start::Started;
    // The error of the failed exec reaches us only as the end of the description.
    return process.errorString().endsWith(qt_error_string(E2BIG)) ? Start::ArgumentsTooLong : Start::Failed;
}
