#pragma once

#include <QString>

#include <functional>

// Where lines that libraries write on their own go instead of the terminal. On a machine without
// a sound server the sound libraries say so at every start, in words that read like failures of
// the program.
using LibraryLog = std::function<void(const QString& line)>;

// The same log, reached on the main thread whichever thread a library writes from: a log may
// show a box, and boxes belong to the main thread.
LibraryLog onMainThread(LibraryLog log);

// While it lives, Qt Multimedia's messages (its categories, and those of its PulseAudio back
// end, which writes under none) go to the log, as Qt would have printed them; every other
// message goes where it went before.
class SoundMessagesToLog
{
public:
    explicit SoundMessagesToLog(LibraryLog log);
    ~SoundMessagesToLog();
    SoundMessagesToLog(const SoundMessagesToLog&) = delete;
    SoundMessagesToLog& operator=(const SoundMessagesToLog&) = delete;
};
