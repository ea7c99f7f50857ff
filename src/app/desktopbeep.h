#pragma once

#include "common/systembeep.h"

#include <QSoundEffect>

#include <map>
#include <memory>

// The desktop's beeps: the display's bell for the simple beep, and short sounds of our own for
// the error, warning and information sounds, which Linux desktops do not name.
class DesktopBeep final : public SystemBeep
{
public:
    DesktopBeep();
    ~DesktopBeep() override;
    void MessageBeep(int type) override;

private:
    std::map<int, std::unique_ptr<QSoundEffect>> m_sounds;
};
