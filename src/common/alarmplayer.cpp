/*
 * Hands sound requests to a separate player program through a small control file of key=value
 * lines, which can be encoded and decoded here. A request is encoded at once but written on a
 * later pass of the event loop, so of several made in one pass only the last reaches the file. A
 * request equal to the last one written waits until a minimum gap has passed. Each successful
 * write is followed by a start of the player.
 */
#include "common/alarmplayer.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/cp1252.h"
#include "common/eventlog.h"
#include "common/launcher.h"

#include <QDir>
#include <QSaveFile>

#include <utility>

namespace alarm_player {

namespace {

QString flagText(bool flag)
{
    return flag ? QStringLiteral("-1") : QStringLiteral("0");
}

bool fitsOnOneLine(const QString& text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) && !text.contains(QChar(0));
}

} // namespace

// Returns nothing for a name with characters the code page lacks, or with a line break, after
// which the rest of the name would be read as a line of its own.
std::optional<QByteArray> encodeRequest(const Request& request)
{
    if (!cp1252::canEncode(request.filename) || !fitsOnOneLine(request.filename))
        return std::nullopt;
    const QString text = QLatin1String("[sys]\r\n") + QLatin1String("filename=") + request.filename +
                         QLatin1String("\r\nlooping=") + flagText(request.looping) +
                         QLatin1String("\r\nplay=") + flagText(request.play) +
                         QLatin1String("\r\nterminate=") + flagText(request.terminate) +
                         QLatin1String("\r\n");
    return cp1252::fromUnicode(text);
}

// Keys outside the sys section and unknown keys are skipped, a missing key leaves the field's
// default, and of a repeated key the last one counts.
Request decodeRequest(const QByteArray& bytes)
{
    Request request;
    bool inSys = false;
    const QStringList lines = cp1252::toUnicode(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Only the one carriage return of the line end goes, so blanks at the end of a file name
        // survive.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // Blanks and letter case do not matter, so "[ SYS ]" opens the section; any other
            // header closes it.
            inSys = trimmed.mid(1, trimmed.size() - 2)
                        .trimmed()
                        .compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first equals sign divides the line: "filename=a=b.wav" gives the value "a=b.wav".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSys || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed().toLower();
        // The value stays as written: a sound file's name may begin or end with a blank.
        const QString value = line.mid(equals + 1);
        // Any whole number but zero is true, so "-1" and "1" both are; empty or non-numeric text
        // is false.
        const auto flag = [&value] {
            bool ok = false;
            const int number = value.trimmed().toInt(&ok);
            return ok && number != 0;
        };
        if (key == QLatin1String("filename"))
            request.filename = value;
        else if (key == QLatin1String("looping"))
            request.looping = flag();
        else if (key == QLatin1String("play"))
            request.play = flag();
        else if (key == QLatin1String("terminate"))
            request.terminate = flag();
    }
    return request;
}

QString controlFilePath(const QString& dataFolder)
{
    QString folder = dataFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(kControlFileName);
}

QString programPath(const AppState& state)
{
    return QDir(state.programFolder).filePath(QLatin1String(kProgramName));
}

} // namespace alarm_player

namespace {

void launchPlayer(AppState& state)
{
    Launcher::Request request;
    request.program = alarm_player::programPath(state);
    request.arguments = {QLatin1String("/path=") + state.appSettings.SysPath};
    request.workingDirectory = state.programFolder;
    // As on every start of the player, its result is not looked at: a console without its
    // player still runs, and the message handler goes on with its work.
    state.launcher->startDetached(request);
}

QString trueFalse(bool flag)
{
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

AlarmPlayer::AlarmPlayer(AppState& state) : m_state(state)
{
    m_repeatGap.setSingleShot(true);
    // Calls write() directly, as the gap has already been waited out.
    QObject::connect(&m_repeatGap, &QTimer::timeout, &m_turn, [this] {
        if (m_waiting)
            write(*std::exchange(m_waiting, std::nullopt));
    });
}

AlarmPlayer::~AlarmPlayer()
{
    // A request still queued is written now, so the state's log, clock and launcher must outlive
    // this object.
    flush();
}

void AlarmPlayer::set_alarm(const QString& fileName, bool play, bool repeat, bool terminate)
{
    m_state.log->Writelog(QLatin1String("set_alarm() ") + fileName + QLatin1String(", ") + trueFalse(play) +
                          QLatin1String(", ") + trueFalse(repeat) + QLatin1String(", ") +
                          trueFalse(terminate));
    if (fileName.isEmpty())
        terminate = true;

    // The repeat flag goes in before play, the reverse of this method's parameters.
    const alarm_player::Request request{fileName, repeat, play, terminate};
    std::optional<QByteArray> bytes = alarm_player::encodeRequest(request);
    if (!bytes) {
        // Written with '?' in place of what the code page lacks, the request would name a file
        // that does not exist and silence the alarm that is sounding now; dropping it keeps
        // that alarm.
        m_state.log->Writelog(QLatin1String("set_alarm() error - the sound file name cannot be written to ") +
                              QLatin1String(alarm_player::kControlFileName) + QLatin1String(": ") + fileName);
        return;
    }
    // Replaces any request still waiting, including a repeat held back by the timer.
    m_waiting = std::move(bytes);
    if (std::exchange(m_writeQueued, true))
        return;
    QMetaObject::invokeMethod(
        &m_turn, [this] { flush(); }, Qt::QueuedConnection);
}

void AlarmPlayer::flush()
{
    m_writeQueued = false;
    if (!m_waiting)
        return;
    const qint64 sinceWrittenMs = m_state.clock->monotonicMs() - m_writtenAtMs;
    // A repeat 300 ms after the write waits for kRepeatGapMs - 300 more. A timer already running
    // is left alone, so further repeats cannot postpone it.
    if (*m_waiting == m_written && sinceWrittenMs < kRepeatGapMs) {
        if (!m_repeatGap.isActive())
            m_repeatGap.start(int(kRepeatGapMs - sinceWrittenMs));
        return;
    }
    // Left running, the old timer could write a later repeat before its own gap was over.
    m_repeatGap.stop();
    write(*std::exchange(m_waiting, std::nullopt));
}

void AlarmPlayer::write(const QByteArray& bytes)
{
    // Written whole and renamed into place, so a player never reads half a request.
    QSaveFile file(alarm_player::controlFilePath(m_state.appSettings.SysPath));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_state.log->Writelog(QLatin1String("set_alarm() error - ") + file.errorString());
        return;
    }
    // Set only after a successful commit, so a failed write does not count as the last one when
    // repeats are compared.
    m_written = bytes;
    m_writtenAtMs = m_state.clock->monotonicMs();
    launchPlayer(m_state);
}

void start_alarm_player(AppState& state)
{
    launchPlayer(state);
}
