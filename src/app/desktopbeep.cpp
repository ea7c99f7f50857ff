/*
 * Turns a numeric beep type into silence, one of three bundled sounds or the desktop's plain beep.
 */
#include "app/desktopbeep.h"

#include <QApplication>
#include <QUrl>

DesktopBeep::DesktopBeep() = default;

DesktopBeep::~DesktopBeep() = default;

void DesktopBeep::MessageBeep(int type)
{
    const char* sound = nullptr;
    switch (type) {
    case 0:
        return;
    case 16:
        sound = "qrc:/beeps/error.wav";
        break;
    case 48:
        sound = "qrc:/beeps/warning.wav";
        break;
    case 64:
        sound = "qrc:/beeps/information.wav";
        break;
    default:
        QApplication::beep();
        return;
    }
    // Created on first use and kept per type, since play() returns at once and the effect must
    // outlive this call.
    std::unique_ptr<QSoundEffect>& effect = m_sounds[type];
    if (!effect) {
        effect = std::make_unique<QSoundEffect>();
        effect->setSource(QUrl(QLatin1String(sound)));
    }
    effect->play();
}
