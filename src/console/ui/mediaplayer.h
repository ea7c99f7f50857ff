#pragma once

#include <QUrl>
#include <QWidget>

class EventLog;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;

// The console's embedded player for an alert's audio attachment: play/pause, stop, a position
// slider and the time. It plays web addresses only (http and https, "www." read as http):
// a link names a recording on the alerting service's side, and nothing local or of another
// scheme is ever fetched through it. What it refuses, and every playback error, goes to the
// event log; the console goes on either way.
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

    explicit MediaPlayerWidget(EventLog* log, QWidget* parent = nullptr);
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
    void showPosition(qint64 position);
    void showPlayState();

    EventLog* m_log = nullptr;
    QMediaPlayer* m_player = nullptr;
    QToolButton* m_playPause = nullptr;
    QToolButton* m_stop = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_time = nullptr;
    PlayState m_state = Undefined;
    // One failure can raise several errors; the log gets the first of each attempt.
    bool m_errorLogged = false;
};
