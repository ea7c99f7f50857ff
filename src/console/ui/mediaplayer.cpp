/*
 * Splits a Play into two steps: play() starts the sound check, and soundChecked() makes the
 * output, loads the link and starts it. m_link is the link asked for, the media player's own
 * source is what has been loaded, and loaded() compares the two. The media player's signals lead
 * back to showPosition() and showPlayState(), which redraw the controls from that comparison.
 * m_state changes only in showPlayState(), and m_link only in setSource().
 */
#include "console/ui/mediaplayer.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/spareutilities.h"

#include <QAudioOutput>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

namespace {

// A link as the log may show it: a password in it never reaches the log.
QString loggable(const QString& link)
{
    const QUrl url(link.trimmed());
    return url.password().isEmpty() ? link : url.toDisplayString(QUrl::RemovePassword);
}

QString clockText(qint64 ms)
{
    // Part seconds are cut off and minutes do not roll over into hours: 125000 ms gives "2:05",
    // 3725000 ms gives "62:05". A negative time reads "0:00".
    const qint64 seconds = qMax<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QToolButton* addButton(QWidget& parent, QLayout& layout, const char* name, QStyle::StandardPixmap icon,
                       const QString& tip)
{
    auto* button = new QToolButton(&parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent.style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    layout.addWidget(button);
    return button;
}

} // namespace

MediaPlayerWidget::MediaPlayerWidget(const AppState& state, QWidget* parent)
    : QWidget(parent), m_appState(state)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_playPause = addButton(*this, *layout, "wmpPlayPause", QStyle::SP_MediaPlay, tr("Play"));
    m_stop = addButton(*this, *layout, "wmpStop", QStyle::SP_MediaStop, tr("Stop"));
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setObjectName(QStringLiteral("wmpPosition"));
    layout->addWidget(m_position, 1);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("wmpTime"));
    layout->addWidget(m_time);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("wmpNotice"));
    m_notice->hide();
    layout->addWidget(m_notice);

    // Goes by m_state, since there is no media player before the first checked Play. While the
    // check runs the state is still Stopped, so another click reaches play(), which ignores it.
    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (m_state == Playing)
            pause();
        else
            play();
    });
    connect(m_stop, &QToolButton::clicked, this, &MediaPlayerWidget::stop);
    connect(&m_check, &SoundOutputCheck::answered, this, &MediaPlayerWidget::soundChecked);
    showPosition(0);
    showPlayState();
}

MediaPlayerWidget::~MediaPlayerWidget() = default;

bool MediaPlayerWidget::setSource(const QString& link)
{
    const QUrl url = webAddress(link);
    // An empty link is a request to empty the player, not a refusal, so it is not logged.
    if (url.isEmpty() && !link.trimmed().isEmpty() && m_appState.log)
        m_appState.log->Writelog(
            QStringLiteral("wmp refused %1 - only http and https addresses play").arg(loggable(link)));
    // The check goes first: its answer loads whatever m_link then holds, so one left running would
    // start the new link without a Play. Unloading while m_link is still the old link lets the end
    // of playback show as Stopped before the new state is worked out.
    m_check.cancel();
    unload();
    m_link = url;
    m_errorLogged = false;
    showNotice(QString());
    showPosition(0);
    showPlayState();
    return !url.isEmpty();
}

QUrl MediaPlayerWidget::source() const
{
    return m_link;
}

void MediaPlayerWidget::play()
{
    if (m_link.isEmpty())
        return;
    m_errorLogged = false;
    // What is already loaded has its output, so it starts or resumes without another check.
    if (loaded()) {
        m_player->play();
        return;
    }
    if (m_check.running())
        return;
    showNotice(tr("Opening sound"));
    m_check.start(QDir(m_appState.programFolder).filePath(QLatin1String(sound_check::kProgramName)));
    // The state stays Stopped during the check; this call is for the Stop button, which goes by
    // whether a check runs.
    showPlayState();
}

void MediaPlayerWidget::soundChecked(bool opened, const QString& why)
{
    // The link is kept after a failed check, so the next Play simply checks again.
    if (!opened) {
        showNotice(tr("No sound"));
        if (m_appState.log)
            m_appState.log->Writelog(QStringLiteral("wmp no sound - %1 - %2")
                                         .arg(why, m_link.toDisplayString(QUrl::RemovePassword)));
        showPlayState();
        return;
    }
    showNotice(QString());
    // Must come before the two calls below, as m_player is null until the first check succeeds.
    // The play state is not refreshed here: the media player's signal does that.
    openOutput();
    m_player->setSource(m_link);
    m_player->play();
}

void MediaPlayerWidget::openOutput()
{
    // Made once and kept for later links, so the signals below are connected only once.
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(new QAudioOutput(m_player));
    // sliderMoved comes only from the user's dragging, not from setValue(), so the position shown
    // during playback does not seek back into the recording.
    connect(m_position, &QSlider::sliderMoved, m_player, &QMediaPlayer::setPosition);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPlayerWidget::showPosition);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // The slider counts milliseconds in an int, so a longer duration is capped at INT_MAX. The
        // position is shown again afterwards because the slider had clamped it to the old range,
        // and the label needs the new total.
        m_position->setRange(0, int(qMin<qint64>(duration, INT_MAX)));
        showPosition(m_player->position());
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPlayerWidget::showPlayState);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& text) {
                if (error == QMediaPlayer::NoError || m_errorLogged)
                    return;
                // Set before stop() below, so that an error raised by stopping is passed over too.
                // play() and setSource() clear it for the next attempt.
                m_errorLogged = true;
                if (m_appState.log)
                    m_appState.log->Writelog(
                        QStringLiteral("wmp error - %1 - %2")
                            .arg(text.isEmpty() ? QStringLiteral("error %1").arg(int(error)) : text,
                                 m_player->source().toDisplayString(QUrl::RemovePassword)));
                m_player->stop();
            });
}

bool MediaPlayerWidget::loaded() const
{
    // Without the test for an empty link, an emptied player would count as loaded, since two empty
    // addresses compare equal.
    return m_player && !m_link.isEmpty() && m_player->source() == m_link;
}

// Loading another source has the sound library choose an output again, so what is loaded goes
// as soon as the link changes, and the next link is loaded only after a check.
void MediaPlayerWidget::unload()
{
    if (!m_player || m_player->source().isEmpty())
        return;
    m_player->stop();
    m_player->setSource(QUrl());
}

void MediaPlayerWidget::pause()
{
    // A Play still waiting for its check has nothing loaded to pause, so it is given up and the
    // state stays Stopped, not Paused.
    if (!cancelCheck() && loaded())
        m_player->pause();
}

void MediaPlayerWidget::stop()
{
    cancelCheck();
    // The source stays loaded, so the next Play needs no check.
    if (m_player)
        m_player->stop();
}

bool MediaPlayerWidget::cancelCheck()
{
    if (!m_check.running())
        return false;
    m_check.cancel();
    showNotice(QString());
    showPlayState();
    return true;
}

void MediaPlayerWidget::close()
{
    setSource(QString());
}

MediaPlayerWidget::PlayState MediaPlayerWidget::playState() const
{
    return m_state;
}

void MediaPlayerWidget::showNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

void MediaPlayerWidget::showPosition(qint64 position)
{
    // While the user holds the handle, playback must not pull it away; the time label still
    // follows.
    if (!m_position->isSliderDown())
        m_position->setValue(int(qMin<qint64>(position, INT_MAX)));
    // The total reads "0:00" until the link on show is loaded.
    const qint64 duration = loaded() ? m_player->duration() : 0;
    m_time->setText(clockText(position) + QStringLiteral(" / ") + clockText(duration));
}

void MediaPlayerWidget::showPlayState()
{
    PlayState state = Stopped;
    // The order matters: an empty link settles the state first, and loaded() guards each use of
    // m_player, which may be null.
    if (m_link.isEmpty())
        state = Undefined;
    else if (loaded() && m_player->playbackState() == QMediaPlayer::PlayingState)
        state = Playing;
    else if (loaded() && m_player->playbackState() == QMediaPlayer::PausedState)
        state = Paused;
    const bool playing = state == Playing;
    m_playPause->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_playPause->setToolTip(playing ? tr("Pause") : tr("Play"));
    m_playPause->setEnabled(state != Undefined);
    // A Play waiting for the sound check is stopped like one that plays.
    m_stop->setEnabled(playing || state == Paused || m_check.running());
    m_position->setEnabled(state != Undefined);
    // The controls above are refreshed on every call, because Stop can change with the check while
    // the state does not. The signal goes out only on a real change, with m_state already new for
    // a listener that calls playState().
    if (state == m_state)
        return;
    m_state = state;
    emit playStateChanged(state);
}
