#pragma once

#include "common/alarmplayer.h"
#include "folderlock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

class SoundOutput;

// Appends one line to the player's log, qdx_dvap27.log in the data folder (which ends in "/").
void writePlayerLog(const QString& dataFolder, const QString& text);

// One player per data folder. A newly started player hands the request over to the one that
// runs already and ends; the running one reads the control file again and acts on it. So two
// quick requests never sound two alarms at once. A player ends as soon as it plays nothing.
// Starts hand over side by side under a shared lock on the folder; becoming the player and
// ceasing to be it take the lock alone.
class Player final : public QObject
{
    Q_OBJECT
public:
    // dataFolder ends in "/".
    Player(const QString& dataFolder, bool logOnly);
    ~Player() override;

    // False when this process handed the request over and has nothing further to do; true when
    // it is the player and should run its event loop, which ends once nothing is left to play.
    bool start();

private:
    void log(const QString& text);
    void takeLock(FolderLock::Mode mode);
    void startOutput();
    alarm_player::Request readRequest();
    // Acts on the control file; ends the process when nothing is left to play.
    void apply(const alarm_player::Request& request);
    void stopSound(const QString& why);
    void acceptHandOvers();
    bool handOverTo(const QString& serverName);
    // Under the lock, so that a hand-over cannot slip in between the last look at the
    // connections and the closing of the server.
    void endUnlessHandedOver();
    bool drainHandOvers();

    QString m_dataFolder;
    QString m_serverName;
    FolderLock m_lock;
    QLocalServer m_server;
    bool m_logOnly = false;
    std::unique_ptr<SoundOutput> m_output;
    // The sound playing now, if any, and whether it repeats.
    QString m_playing;
    bool m_looping = false;
};
