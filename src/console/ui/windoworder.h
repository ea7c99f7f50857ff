#pragma once

#include <memory>

class OperatorsWindows;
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
    DesktopWindowOrder();
    ~DesktopWindowOrder() override;
    void raiseOnce(QWidget& window) override;

private:
    // The dialogs the operator opened keep the keyboard through a raise.
    std::shared_ptr<OperatorsWindows> m_operators;
};
