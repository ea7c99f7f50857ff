/*
 * Decides at start whether this process becomes the folder's player or passes its request on, then
 * drives the sound output until nothing is left to play. The hand-over message carries no request:
 * it only prompts the running player to read the control file again, so the file must be written
 * before the hand-over. Control requests end up in apply(), which compares them with m_playing and
 * m_looping. An empty m_playing leads to endUnlessHandedOver(), which looks for late hand-overs
 * under the exclusive lock before it closes the server and quits.
 */
#include "player.h"

#include "common/cp1252.h"
#include "playertiming.h"
#include "soundoutput.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMediaDevices>
#include <QTimer>

#include <unistd.h>

namespace {

using player_timing::kLockWaitMs;
using player_timing::kSocketWaitMs;

// The line end matters: the receiver acts only on whole lines, so a message that arrives in pieces
// is not taken early.
const QByteArray kHandOver = "reload\n";
constexpr qint64 kLogRotateAboveBytes = 1'048'576;

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

// One name per data folder and user; short enough for a local socket's path.
QString serverNameFor(const QString& dataFolder)
{
    // Resolving links and relative parts gives two spellings of one folder the same name. For a
    // folder that does not exist the result is empty, and the path as given is hashed.
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QByteArray key = QFile::encodeName(canonical.isEmpty() ? dataFolder : canonical);
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    return QDir(runtimeFolder())
        .filePath(QStringLiteral("qdx_dvap27-%1-%2.sock").arg(QString::number(getuid()), hash));
}

bool hasSoundDevice()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

} // namespace

// The server name and the lock path are built from m_dataFolder, so that member must stay declared
// before them.
Player::Player(const QString& dataFolder, bool logOnly)
    : m_dataFolder(dataFolder), m_serverName(serverNameFor(m_dataFolder)),
      m_lock(m_dataFolder + QLatin1String("qdx_dvap27.lock")), m_logOnly(logOnly)
{
    connect(&m_server, &QLocalServer::newConnection, this, &Player::acceptHandOvers);
}

Player::~Player() = default;

void Player::log(const QString& text)
{
    writePlayerLog(m_dataFolder, text);
}

void Player::takeLock(FolderLock::Mode mode)
{
    if (!m_lock.lock(mode, kLockWaitMs))
        log(QStringLiteral("the player lock is held elsewhere; going on without it"));
}

void writePlayerLog(const QString& dataFolder, const QString& text)
{
    // The size is checked before each line is added, so the file can pass the limit by one line. A
    // file that does not exist yet has size 0.
    const QString path = dataFolder + QLatin1String("qdx_dvap27.log");
    // A few lines per alarm add up over the years: the log keeps one previous generation.
    if (QFileInfo(path).size() > kLogRotateAboveBytes) {
        const QString previous = dataFolder + QLatin1String("qdx_dvap27_prev.log");
        // QFile::rename does not overwrite an existing file, so the older generation has to go
        // first.
        QFile::remove(previous);
        QFile::rename(path, previous);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The process id tells apart the lines of a running player and of starts that hand over to it,
    // as they share this log.
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz")) +
                         QLatin1Char('\t') + QString::number(QCoreApplication::applicationPid()) +
                         QLatin1Char('\t') + text;
    file.write(cp1252::fromUnicode(line) + "\r\n");
}

alarm_player::Request Player::readRequest()
{
    QFile file(alarm_player::controlFilePath(m_dataFolder));
    if (!file.open(QIODevice::ReadOnly)) {
        log(QLatin1String("cannot read the control file: ") + file.errorString());
        return {};
    }
    return alarm_player::decodeRequest(file.readAll());
}

bool Player::start()
{
    log(QLatin1String("started for ") + m_dataFolder);
    // A start that finds no player looks again alone: another start may have become the player
    // meanwhile.
    for (const FolderLock::Mode mode : {FolderLock::Mode::Shared, FolderLock::Mode::Exclusive}) {
        // The second pass turns the held shared lock into an exclusive one. Another start can get
        // in during that change, hence the second look for a player.
        takeLock(mode);
        if (handOverTo(m_serverName)) {
            log(QStringLiteral("handed over to the running player"));
            m_lock.unlock();
            return false;
        }
    }
    // A player that ended abnormally leaves its socket file behind, and listen() would fail on it.
    QLocalServer::removeServer(m_serverName);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_serverName))
        log(QLatin1String("cannot take hand-overs: ") + m_server.errorString());
    // Starts waiting for the lock can now connect; their connections queue up until the event loop
    // runs.
    m_lock.unlock();
    startOutput();
    apply(readRequest());
    return true;
}

// Only the player that plays looks for a sound device: that starts the sound library's own
// thread, which a process that only hands over would have to tear down again as it ends.
void Player::startOutput()
{
    PlayerLog logger = [this](const QString& text) { log(text); };
    if (m_logOnly) {
        log(QStringLiteral("logging mode: nothing is played"));
        m_output = std::make_unique<LoggedOutput>(logger);
    } else if (!hasSoundDevice()) {
        log(QStringLiteral("no sound device: logging instead of playing"));
        m_output = std::make_unique<LoggedOutput>(logger);
    } else {
        m_output = std::make_unique<DeviceOutput>(logger);
    }
    // Also emitted when a sound fails to play, so a failure ends the player in the same way.
    connect(m_output.get(), &SoundOutput::ended, this, [this] {
        log(QLatin1String("finished ") + m_playing);
        m_playing.clear();
        endUnlessHandedOver();
    });
}

bool Player::handOverTo(const QString& serverName)
{
    // In a shared temporary folder another user could have put a socket of that name in place
    // to swallow our alarms.
    const QFileInfo socketFile(serverName);
    if (socketFile.exists() && socketFile.ownerId() != getuid()) {
        log(QLatin1String("ignoring a hand-over socket of another user: ") + serverName);
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kSocketWaitMs))
        return false;
    socket.write(kHandOver);
    // The wait also returns false when nothing is left to write, so an empty write buffer counts
    // as written.
    const bool written = socket.waitForBytesWritten(kSocketWaitMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return written;
}

void Player::acceptHandOvers()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            bool handedOver = false;
            // Several waiting lines lead to a single reading of the control file, since only its
            // present content counts.
            while (socket->canReadLine())
                handedOver = socket->readLine() == kHandOver || handedOver;
            if (handedOver) {
                log(QStringLiteral("request handed over by a new player"));
                apply(readRequest());
            }
        });
    }
}

void Player::apply(const alarm_player::Request& request)
{
    if (request.terminate) {
        stopSound(QStringLiteral("stop"));
        log(QStringLiteral("terminate"));
    } else if (!request.play || request.filename.isEmpty()) {
        stopSound(QStringLiteral("stop"));
    } else if (!QFileInfo(request.filename).isFile() || !QFileInfo(request.filename).isReadable()) {
        // The sound that is playing, if any, stays: it is still the alarm nobody has answered.
        log(QLatin1String("sound file missing: ") + request.filename);
    } else if (request.looping && m_looping && request.filename == m_playing) {
        // Alert after alert of a burst asks for the siren again: it sounds on, not from its start.
    } else {
        // Stopping clears m_playing, so the new name is set afterwards, and before the output
        // starts.
        stopSound(QStringLiteral("stop"));
        m_playing = request.filename;
        m_looping = request.looping;
        log(QLatin1String("play ") + request.filename +
            (request.looping ? QLatin1String(", repeating") : QString()));
        m_output->start(request.filename, request.looping);
    }
    if (m_playing.isEmpty())
        endUnlessHandedOver();
}

// The output's stop() does not emit ended(), so the caller decides whether the player ends or goes
// on with another sound.
void Player::stopSound(const QString& why)
{
    if (m_playing.isEmpty())
        return;
    m_output->stop();
    log(why + QLatin1Char(' ') + m_playing);
    m_playing.clear();
}

bool Player::drainHandOvers()
{
    bool handedOver = false;
    // A zero timeout polls for connections that the event loop has not yet reported.
    while (m_server.hasPendingConnections() || m_server.waitForNewConnection(0)) {
        QLocalSocket* socket = m_server.nextPendingConnection();
        if (!socket)
            break;
        socket->waitForReadyRead(kSocketWaitMs);
        // The read stands left of the || so that it takes place even when a hand-over was already
        // found.
        handedOver = socket->readAll().contains(kHandOver) || handedOver;
        socket->deleteLater();
    }
    // Sockets accepted earlier are children of the server and may hold a message that readyRead
    // has not delivered yet.
    for (QLocalSocket* socket : m_server.findChildren<QLocalSocket*>()) {
        if (socket->bytesAvailable() > 0 || socket->waitForReadyRead(0))
            handedOver = socket->readAll().contains(kHandOver) || handedOver;
    }
    return handedOver;
}

void Player::endUnlessHandedOver()
{
    if (!m_server.isListening()) {
        log(QStringLiteral("end"));
        // Queued because start() can get here before exec() runs, when a direct quit would have no
        // effect.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    // Starts keep the shared lock while they connect and write, so once this is granted their
    // messages have been sent.
    const bool locked = m_lock.lock(FolderLock::Mode::Exclusive, kLockWaitMs);
    if (drainHandOvers()) {
        if (locked)
            m_lock.unlock();
        log(QStringLiteral("request handed over by a new player"));
        // Run from the event loop, so that apply() and this method do not call each other ever
        // deeper while hand-overs keep coming.
        QTimer::singleShot(0, this, [this] { apply(readRequest()); });
        return;
    }
    // Closed before the lock is released: the next start then finds no server and becomes the
    // player, instead of handing over to one that is ending.
    m_server.close();
    if (locked)
        m_lock.unlock();
    log(QStringLiteral("end"));
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
