#include "common/soundcheck.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

// The console's sound check: opens a sound output as the console's embedded player opens its own
// (the same library, back end and choice of output, from the same environment), saying so at each
// step. The console ends it when it says nothing more for too long.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QMediaPlayer player;
    say(sound_check::kLoadedLine);
    player.setAudioOutput(new QAudioOutput(&player));
    say(sound_check::kOpenedLine);
    // The output goes with the process. Tearing down Qt's PulseAudio objects races the sound
    // library's own thread, which then aborts the process.
    std::_Exit(0);
}
