#pragma once

class QWidget;

// Raising a window above the others without keeping it there. Qt's stays-on-top toggle hides
// and shows a window again, so the program raises and activates it instead; tests record it.
class WindowOrder
{
public:
    virtual ~WindowOrder() = default;
    virtual void raiseOnce(QWidget& window) = 0;
};

class DesktopWindowOrder final : public WindowOrder
{
public:
    void raiseOnce(QWidget& window) override;
};
