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

    virtual ~Launcher() = default;
    // Starts the program detached from this process; returns false when it could not start.
    virtual bool startDetached(const Request& request, qint64* pid = nullptr) = 0;
};

class ProcessLauncher final : public Launcher
{
public:
    bool startDetached(const Request& request, qint64* pid = nullptr) override;
};
