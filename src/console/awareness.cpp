#include "console/awareness.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"

namespace {

// The general date form of the alert rows: the time is left out at exactly midnight.
QString generalDate(const QDateTime& when)
{
    if (when.time() == QTime(0, 0))
        return when.toString(QStringLiteral("yyyy/MM/dd"));
    return when.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

void scheduleNext(AppState& state, const QDateTime& now)
{
    AppSettings& s = state.appSettings;
    s.system_check_next = now.addSecs(qint64(s.system_check_frequency) * 3600);
    state.log->Writelog(QStringLiteral("tmrClock_Timer, Next System Check @ ") +
                        generalDate(s.system_check_next));
}

} // namespace

bool system_check_due(AppState& state)
{
    const AppSettings& s = state.appSettings;
    if (!s.system_check_enabled)
        return false;
    // Whole seconds, as the schedule is logged and compared.
    QDateTime now = state.clock->now();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (!s.system_check_next.isValid())
        scheduleNext(state, now);
    if (s.system_check_next > now)
        return false;
    scheduleNext(state, now);
    return !state.system_check_showing;
}
