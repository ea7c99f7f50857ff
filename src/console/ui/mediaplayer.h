#pragma once

#include "common/soundcheck.h"

#include <QUrl>
#include <QWidget>

struct AppState;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;

// The console's embedded player for an alert's audio attachment: play/pause, stop, a position
// slider and the time. It plays web addresses only (http and https, "www." read as http):
// a link names a recording on the alerting service's side, and nothing local or of another
// scheme is ever fetched through it. What it refuses, and every playback error, goes to the
// event log; the console goes on either way.
//
// Opening a sound output can wait for good (a client of the sound system stuck on a lock), and a
// wait on the console's thread cannot be ended, so the player opens one only for a Play, each
// time it loads a recording, and only once the sound check program beside the console has opened
// one on an output device within a few seconds: without a device the sound library plays into
// nothing, its time running on in silence. Until then the player holds the link alone; where the
// check fails it says "No sound", and the event log says why.
class MediaPlayerWidget final : public QWidget
{
    Q_OBJECT
public:
    // The play states the console reads.
    enum PlayState
    {
        // Nothing loaded.
        Undefined = 0,
        Stopped = 1,
        Paused = 2,
        Playing = 3,
    };

    // The sound check is looked for in the state's program folder.
    explicit MediaPlayerWidget(const AppState& state, QWidget* parent = nullptr);
    ~MediaPlayerWidget() override;

    // Loads the link, stopped. An empty link empties the player; a link that is not an http or
    // https address is refused, logged, and empties it too. True when the link was taken.
    bool setSource(const QString& link);
    QUrl source() const;

    void play();
    void pause();
    void stop();
    // Stops and lets the media go.
    void close();
    PlayState playState() const;

signals:
    void playStateChanged(MediaPlayerWidget::PlayState state);

private:
    // The media player holds the link on show.
    bool loaded() const;
    void soundChecked(bool opened, const QString& why);
    void openOutput();
    // Lets go of what the media player holds, without a new source.
    void unload();
    // Ends a running sound check, and the Play that waits for it; whether one ran.
    bool cancelCheck();
    void showNotice(const QString& text);
    void showPosition(qint64 position);
    void showPlayState();

    const AppState& m_appState;
    QUrl m_link;
    QMediaPlayer* m_player = nullptr;
    SoundOutputCheck m_check;
    QToolButton* m_playPause = nullptr;
    QToolButton* m_stop = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_notice = nullptr;
    PlayState m_state = Undefined;
    // One failure can raise several errors; the log gets the first of each attempt.
    bool m_errorLogged = false;
};
