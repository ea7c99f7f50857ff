#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

struct AppState;
class CaseLists;
class QLabel;

// Keeping a window above all others or no longer, and making a window the active one, without
// moving, sizing or hiding it. Tests record the steps.
class WindowLayer
{
public:
    virtual ~WindowLayer() = default;
    virtual void setTopMost(QWidget& window, bool topMost) = 0;
    virtual void activate(QWidget& window) = 0;
};

class DesktopWindowLayer final : public WindowLayer
{
public:
    void setTopMost(QWidget& window, bool topMost) override;
    void activate(QWidget& window) override;
};

// frmShowMessageSmall, the small "ALERTS ACTIVE" pop-up at the top right of the screen that the
// tray opens in place of the console. It counts the unmanaged red cases every second and closes
// itself when none is left; a click closes it. Closing brings the console up only while red
// cases wait. It deletes itself once closed.
class frmShowMessageSmall final : public QWidget
{
    Q_OBJECT
public:
    frmShowMessageSmall(AppState& state, CaseLists& lists, WindowLayer& layer,
                        std::function<void()> mRestore_ClickZRV);
    ~frmShowMessageSmall() override;

    void tmrShowwembs_Timer();
    QTimer& tmrShowwembs() { return m_tmrShowwembs; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int unmanagedRed() const;

    AppState& m_state;
    CaseLists& m_lists;
    WindowLayer& m_layer;
    std::function<void()> m_restore;
    QTimer m_tmrShowwembs;
    QLabel* Label1 = nullptr;
    bool m_popup_raised = false;
    bool m_unloaded = false;
};

// frmSystemCheck, the operator awareness check: centred above every window, it beeps every
// 2.5 s until "OK" is clicked, and acknowledges itself at a beep tick once an unmanaged red case
// exists. It deletes itself once closed.
class frmSystemCheck final : public QWidget
{
    Q_OBJECT
public:
    frmSystemCheck(AppState& state, CaseLists& lists, WindowLayer& layer);
    ~frmSystemCheck() override;

    void tmrBeep_Timer();
    void cmdOK_Click();
    QTimer& tmrBeep() { return m_tmrBeep; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    AppState& m_state;
    CaseLists& m_lists;
    QTimer m_tmrBeep;
    bool m_unloaded = false;
};
