#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

struct AppState;

// The alarm player is a program of its own beside the console. The console never talks to it
// directly: it writes what is to be played into the control file in the data folder and starts
// the player with "/path=<data folder>"; the player reads the file.
namespace alarm_player {

inline constexpr const char* kProgramName = "qdx_dvap27";
inline constexpr const char* kControlFileName = "qdx_dvap27.ini";

// Section "sys" of the control file.
struct Request
{
    QString filename;
    bool looping = false;
    bool play = false;
    bool terminate = false;

    bool operator==(const Request&) const = default;
};

// The file as the private-profile writer leaves it: Windows-1252, CR LF, the keys in the order
// filename, looping, play, terminate. Empty when the file name has no faithful form in the file
// (a character outside the code page, or a line break).
std::optional<QByteArray> encodeRequest(const Request& request);

// Reads section "sys" (section and key names in any letter case); a missing key reads as empty
// or false, any number other than 0 as true.
Request decodeRequest(const QByteArray& bytes);

QString controlFilePath(const QString& dataFolder);
QString programPath(const AppState& state);

} // namespace alarm_player

// Tells the alarm player what to play: writes the control file, then starts the player, which
// hands the request over to a player already running for the same data folder. Every request is
// logged as it is made; those made before the event loop next turns go out as one write and one
// start, with the last one's values. The file keeps only the last request anyway, and a start of
// the player costs the console far more than the alert that asked for it: in a burst of alerts a
// start for each kept the console from the event loop for minutes. A request the same as the one
// the player was last started on, asked for again within kRepeatGapMs of that start, goes out
// once the gap has passed: the player has it already, and a burst of new red cases asks for the
// same siren case after case.
class AlarmPlayer
{
public:
    static constexpr qint64 kRepeatGapMs = 1000;

    explicit AlarmPlayer(AppState& state);
    // A request still waiting goes out: the stop made as the program ends reaches the player.
    ~AlarmPlayer();
    AlarmPlayer(const AlarmPlayer&) = delete;
    AlarmPlayer& operator=(const AlarmPlayer&) = delete;

    void set_alarm(const QString& fileName, bool play, bool repeat, bool terminate);
    // The waiting request goes out now, unless it repeats the last one within the gap.
    void flush();

private:
    void write(const QByteArray& bytes);

    AppState& m_state;
    // The control file as the last request since the last write wants it.
    std::optional<QByteArray> m_waiting;
    bool m_writeQueued = false;
    // What the player was last started on, and when (monotonic).
    QByteArray m_written;
    qint64 m_writtenAtMs = 0;
    // Runs out when a repeated request's gap has passed.
    QTimer m_repeatGap;
    // The receiver of the write queued for the event loop's next turn; it goes with this object.
    QObject m_turn;
};

// The start-up launch of the player: starts it once on whatever the control file holds from the
// last run, writing nothing.
void start_alarm_player(AppState& state);
