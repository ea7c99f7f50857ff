#pragma once

#include <QString>

// Tests for a window by its caption.
class cls_application
{
public:
    // True when a top-level window whose caption equals winCaption, letter case ignored,
    // exists, shown or hidden. A desktop without a shared window list lets a program see only
    // its own windows, so only this process's windows are looked at.
    bool isAppRunning(const QString& winCaption) const;
};
