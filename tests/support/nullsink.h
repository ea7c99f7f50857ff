#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <optional>
#include <vector>

namespace testing_support {

// A PulseAudio server of the test's own (under XDG_RUNTIME_DIR, which the sandbox points at its
// folder) with one null sink, "ci_null": the sink is the desktop's only output device, and what
// plays on it can be recorded from its monitor.
class NullSink
{
public:
    NullSink() = default;
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;
    ~NullSink();

    // The first program the sink needs that this machine lacks; empty when it has them all.
    static QString missingTool();
    // Starts the server, logging to logFile, and waits until it answers; false when it did not.
    bool start(const QString& logFile);
    // Whether the sink has been seen playing a stream. It asks the server in the background and
    // answers by its last reply, so that a server slow to answer on a loaded machine holds up no
    // one's wait for it.
    bool streamSeen();
    // Records the sink's monitor as 8 kHz mono into a wave file until stopRecording().
    bool startRecording(const QString& wave);
    bool stopRecording();

private:
    static bool warmUp(const QString& silence);

    QProcess m_pulse;
    QProcess m_recorder;
    QProcess m_query;
    QElapsedTimer m_sinceQuery;
    bool m_streamSeen = false;
};

struct SoundMeasure
{
    double seconds = 0;
    double rms = 0;
    int frequency = 0;
};

// sox's figures for the part of a wave file from `from` to `to` seconds.
std::optional<SoundMeasure> measureSound(const QString& wave, double from, double to);

// The RMS amplitude of each whole window of the file, from its start (0 where sox failed).
std::vector<double> windowRms(const QString& wave, double window);

// The amplitude (of 1) of the sine of `hz` in each whole window of the file, from its start: one
// tone of several that sound at once. Empty where sox failed.
std::vector<double> toneLevels(const QString& wave, int hz, double window);

// The runs of windows above `loud`, each as its first window and the one after its last.
std::vector<std::pair<int, int>> loudRuns(const std::vector<double>& rms, double loud);

// The windows' figures with two decimals, for a failure message.
QString shapeText(const std::vector<double>& rms);

} // namespace testing_support
