#include "console/ui/mediaplayer.h"

#include "common/eventlog.h"
#include "common/spareutilities.h"

#include <QAudioOutput>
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

MediaPlayerWidget::MediaPlayerWidget(EventLog* log, QWidget* parent)
    : QWidget(parent), m_log(log), m_player(new QMediaPlayer(this))
{
    m_player->setAudioOutput(new QAudioOutput(this));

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

    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (m_state == Playing)
            pause();
        else
            play();
    });
    connect(m_stop, &QToolButton::clicked, this, &MediaPlayerWidget::stop);
    connect(m_position, &QSlider::sliderMoved, m_player, &QMediaPlayer::setPosition);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPlayerWidget::showPosition);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        m_position->setRange(0, int(qMin<qint64>(duration, INT_MAX)));
        showPosition(m_player->position());
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPlayerWidget::showPlayState);
    connect(
        m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
            if (error == QMediaPlayer::NoError || m_errorLogged)
                return;
            m_errorLogged = true;
            if (m_log)
                m_log->Writelog(QStringLiteral("wmp error - %1 - %2")
                                    .arg(text.isEmpty() ? QStringLiteral("error %1").arg(int(error)) : text,
                                         m_player->source().toDisplayString(QUrl::RemovePassword)));
            m_player->stop();
        });
    showPosition(0);
    showPlayState();
}

MediaPlayerWidget::~MediaPlayerWidget() = default;

bool MediaPlayerWidget::setSource(const QString& link)
{
    const QUrl url = webAddress(link);
    if (url.isEmpty() && !link.trimmed().isEmpty() && m_log)
        m_log->Writelog(
            QStringLiteral("wmp refused %1 - only http and https addresses play").arg(loggable(link)));
    m_player->stop();
    m_errorLogged = false;
    m_player->setSource(url);
    showPosition(0);
    showPlayState();
    return !url.isEmpty();
}

QUrl MediaPlayerWidget::source() const
{
    return m_player->source();
}

void MediaPlayerWidget::play()
{
    if (m_player->source().isEmpty())
        return;
    m_errorLogged = false;
    m_player->play();
}

void MediaPlayerWidget::pause()
{
    m_player->pause();
}

void MediaPlayerWidget::stop()
{
    m_player->stop();
}

void MediaPlayerWidget::close()
{
    setSource(QString());
}

MediaPlayerWidget::PlayState MediaPlayerWidget::playState() const
{
    return m_state;
}

void MediaPlayerWidget::showPosition(qint64 position)
{
    if (!m_position->isSliderDown())
        m_position->setValue(int(qMin<qint64>(position, INT_MAX)));
    m_time->setText(clockText(position) + QStringLiteral(" / ") + clockText(m_player->duration()));
}

void MediaPlayerWidget::showPlayState()
{
    PlayState state = Stopped;
    if (m_player->source().isEmpty())
        state = Undefined;
    else if (m_player->playbackState() == QMediaPlayer::PlayingState)
        state = Playing;
    else if (m_player->playbackState() == QMediaPlayer::PausedState)
        state = Paused;
    const bool playing = state == Playing;
    m_playPause->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_playPause->setToolTip(playing ? tr("Pause") : tr("Play"));
    m_playPause->setEnabled(state != Undefined);
    m_stop->setEnabled(playing || state == Paused);
    m_position->setEnabled(state != Undefined);
    if (state == m_state)
        return;
    m_state = state;
    emit playStateChanged(state);
}
