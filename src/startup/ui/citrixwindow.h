#pragma once

#include <QWidget>

#include <functional>

struct AppState;

// In Citrix mode a small minimised window stands for the console: activating it brings the
// console up maximised, closing it ends the program through the console tray's exit command.
class frmCitrix final : public QWidget
{
    Q_OBJECT
public:
    // Reasons for an unload, as the log reports them.
    static constexpr int kUnloadByCloseCommand = 0;
    static constexpr int kUnloadBySessionEnd = 2;

    // mMaximize_Click shows the alert console maximised.
    frmCitrix(AppState& state, std::function<void()> mMaximize_Click, QWidget* parent = nullptr);

    // Marks the program to end for real; the console tray's timer carries that out.
    void Form_QueryUnload(int unloadMode);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Activate();

    AppState& m_state;
    std::function<void()> m_maximizeConsole;
};
