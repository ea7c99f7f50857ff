#pragma once

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

// ssh finds the password here when it runs this program as its askpass helper.
inline constexpr const char* kAskpassVariable = "QDX_SSH_ASKPASS_SECRET";

// What one tunnel is made of, from the helper's arguments.
struct TunnelOptions
{
    QString host;
    QString remotePort;
    QString user;
    QString localPort;
    QString sshPort = QStringLiteral("22");
    QString knownHosts;
    QString logFolder;
};

// Reads "/name=value" arguments; false with the reason when a value is missing or not valid.
bool parseTunnelOptions(const QStringList& arguments, TunnelOptions& options, QString* error);

// One tunnel: runs the OpenSSH client with a local forward on the loopback address, answers on
// the tunnel's marker while the forward listens, and ends when the client ends.
class TunnelHelper : public QObject
{
    Q_OBJECT

public:
    TunnelHelper(TunnelOptions options, QByteArray password, QObject* parent = nullptr);
    ~TunnelHelper() override;

    // False when nothing was started; the reason is logged.
    bool start();
    void stop();
    void log(const QString& text) const;

signals:
    void finished(int exitCode);

private:
    QStringList sshArguments() const;
    void readSshErrors();
    void checkForward();
    void sshFinished(int exitCode);

    TunnelOptions m_options;
    QByteArray m_password;
    QString m_title;
    QProcess m_ssh;
    QTimer m_poll;
    QLocalServer m_marker;
    QByteArray m_errors;
    bool m_hostKeyChanged = false;
};
