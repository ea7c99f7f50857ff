#pragma once

#include "cases/services.h"
#include "common/alarmplayer.h"

struct AppState;

// The alarm requests of the message handler and the console as the program serves them: the
// control file and the player program.
class PlayerAlarm final : public AlarmRequests
{
public:
    explicit PlayerAlarm(AppState& state) : m_player(state) {}
    void set_alarm(const QString& file, bool play, bool repeat, bool terminate) override;

private:
    AlarmPlayer m_player;
};
