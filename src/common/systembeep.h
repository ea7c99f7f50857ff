#pragma once

// The system beep, by its type: 0 none, -1 the simple beep, 16 the error sound, 48 the warning
// sound, 64 the information sound. The program sounds it; tests record it.
class SystemBeep
{
public:
    virtual ~SystemBeep() = default;
    virtual void MessageBeep(int type) = 0;
};
