#pragma once

#include <QString>

class EventLog;

// True when path names an existing ordinary file. A file that cannot be opened is looked up
// in its folder's listing as well, with a log line for each step.
bool is_file(EventLog& log, const QString& path);
