#pragma once

#include <source_location>

class EventLog;

// The interfaces between subsystems do nothing by default, so that a build or a test wires only
// the parts it has. Each default body calls notConnected(), which logs "<interface>.<member> is
// not connected" the first time that member runs, so a forgotten wire shows in the event log
// instead of silently dropping work.
void notConnected(std::source_location where = std::source_location::current());

// The event log that notConnected() writes to while this object lives; the program holds one
// for its whole run. Each member is reported once per holder.
class NotConnectedLog
{
public:
    explicit NotConnectedLog(EventLog& log);
    ~NotConnectedLog();
    NotConnectedLog(const NotConnectedLog&) = delete;
    NotConnectedLog& operator=(const NotConnectedLog&) = delete;
};
