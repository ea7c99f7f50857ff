/*
 * Passes each alarm request on unchanged to the AlarmPlayer member.
 */
#include "app/playeralarm.h"

void PlayerAlarm::set_alarm(const QString& file, bool play, bool repeat, bool terminate)
{
    m_player.set_alarm(file, play, repeat, terminate);
}
