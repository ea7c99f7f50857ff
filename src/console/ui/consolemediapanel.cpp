#include "console/ui/consolemediapanel.h"

#include "console/ui/consoleicons.h"

#include <QDynamicPropertyChangeEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// The push-to-talk image: shows the light that its "picture" property names, as telephony sets it.
class PushToTalkImage final : public QLabel
{
public:
    PushToTalkImage(EventLog* log, QWidget* parent) : QLabel(parent), m_log(log)
    {
        setAlignment(Qt::AlignCenter);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "picture") {
            const QString key = property("picture").toString();
            setPixmap(key.isEmpty() ? QPixmap() : consoleIcon(QLatin1String("ptt_") + key, m_log).pixmap(32));
        }
        return QLabel::event(event);
    }

private:
    EventLog* m_log;
};

} // namespace

ConsoleMediaPanel::ConsoleMediaPanel(EventLog* log, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frMediaPanel"));
    setFrameShape(QFrame::StyledPanel);
    const struct
    {
        const char* name;
        const char* caption;
        QRect place;
    } buttons[] = {{"cmdPlay", "Play", {8, 6, 56, 32}},
                   {"cmdStop", "Stop", {70, 6, 56, 32}},
                   {"cmdTerminateLiveCall", "Terminate Live Call", {8, 180, 118, 28}}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QLatin1String(b.caption), this);
        button->setObjectName(QLatin1String(b.name));
        button->setGeometry(b.place);
    }
    findChild<QPushButton*>(QStringLiteral("cmdTerminateLiveCall"))->hide();
    m_imgPTT = new PushToTalkImage(log, this);
    m_imgPTT->setObjectName(QStringLiteral("imgPTT"));
    m_imgPTT->setGeometry(40, 40, 56, 36);
    m_slVolume = new QSlider(Qt::Horizontal, this);
    m_slVolume->setObjectName(QStringLiteral("slVolume"));
    m_slVolume->setGeometry(8, 78, 118, 20);
    // The state of the live call: where the stream goes and how its connection went, what plays,
    // and the socket's state or the bytes waiting. Two small lines each; the tooltips that
    // telephony sets hold what does not fit. Addresses and formats come from the peer: plain text.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() - 1);
    int top = 100;
    for (const char* name : {"lblAudioStream", "lblFormat", "lblbuffering"}) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(small);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(8, top, 118, 26);
        top += 26;
    }
    m_lblFormat = findChild<QLabel*>(QStringLiteral("lblFormat"));
    m_lblbuffering = findChild<QLabel*>(QStringLiteral("lblbuffering"));
}

void ConsoleMediaPanel::showPushToTalkOff()
{
    m_imgPTT->setProperty("picture", QStringLiteral("grey"));
    m_imgPTT->setEnabled(false);
}

void ConsoleMediaPanel::setVolume(int volume)
{
    m_slVolume->setValue(volume);
}

void ConsoleMediaPanel::clearStreamStatus()
{
    m_lblbuffering->clear();
    m_lblFormat->clear();
}
