#pragma once

#include <QToolBar>

#include <functional>
#include <span>

struct AppSettings;
class EventLog;

// A toolbar of the console. Its buttons are found by their keys, and each key names the
// button's picture too.
class ConsoleToolbar : public QToolBar
{
public:
    // Runs with the key of the button clicked.
    using Click = std::function<void(const QString& key)>;
    // A separator has neither key nor caption.
    struct Button
    {
        const char* key;
        const char* caption;
    };

    void setButtonEnabled(const char* key, bool enabled);
    // Every button shows the picture of its key.
    void showPictures(EventLog* log);

protected:
    ConsoleToolbar(const char* name, QWidget* parent);
    void addButtons(std::span<const Button> buttons, const Click& click);
    QAction* button(const char* key) const;
};

// tbrMain across the top of the window: the case commands, the printouts, the "Auto Logoff" and
// "No Auto Popup" options, the settings, the telephony settings and the two registers.
class ConsoleMainToolbar final : public ConsoleToolbar
{
public:
    ConsoleMainToolbar(const Click& click, QWidget* parent);

    // The two option buttons show pressed while their options are on.
    void showOptions(const AppSettings& settings);
};

// tbrMedia under the shown alert on the "Alert Details" tab: open its media, copy its text, and
// e-mail or print its case.
class ConsoleMediaToolbar final : public ConsoleToolbar
{
public:
    ConsoleMediaToolbar(const Click& click, QWidget* parent);
};
