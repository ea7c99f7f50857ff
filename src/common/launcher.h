#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Every start of another program goes through a Launcher: arguments travel as a vector,
// never through a shell.
class Launcher
{
public:
    struct Request
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        // Added to the inherited environment; secrets travel here, never in arguments.
        QProcessEnvironment extraEnvironment;
    };

    enum class Start
    {
        Started,
        Failed,
        // The system takes arguments up to a length (E2BIG): this request can never start.
        ArgumentsTooLong,
    };

    virtual ~Launcher() = default;
    // Starts the program detached from this process: in a session of its own, reading nothing,
    // holding none of this process's files but its standard output and error.
    virtual Start startDetached(const Request& request, qint64* pid = nullptr) = 0;
};

// The program's own starts: a spawn that does not copy the console, the child reaped as it ends.
class ProcessLauncher final : public Launcher
{
public:
    Start startDetached(const Request& request, qint64* pid = nullptr) override;
};
