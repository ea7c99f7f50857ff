#include "common/soundcheck.h"

#include <QAudioDevice>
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
// step, and whether the output has a device to play on. The console ends it when it says nothing
// more for too long.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QMediaPlayer player;
    say(sound_check::kLoadedLine);
    auto* output = new QAudioOutput(&player);
    player.setAudioOutput(output);
    // The output takes the sound system's default device; where there is none, the library opens
    // one that plays into nothing and says nothing of it.
    say(output->device().isNull() ? sound_check::kNoDeviceLine : sound_check::kOpenedLine);
    // The output goes with the process. Tearing down Qt's PulseAudio objects races the sound
    // library's own thread, which then aborts the process.
    std::_Exit(0);
}
