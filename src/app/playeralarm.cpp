#include "app/playeralarm.h"

#include "common/alarmplayer.h"

void PlayerAlarm::set_alarm(const QString& file, bool play, bool repeat, bool terminate)
{
    ::set_alarm(m_state, file, play, repeat, terminate);
}
