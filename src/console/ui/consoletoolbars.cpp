/*
 * Builds the two toolbars from tables of key and caption. Each key becomes its action's object
 * name, and that name ties the rest together: clicks report it, lookups compare it and pictures
 * are chosen by it. Pictures are not set during construction; showPictures adds them to the
 * buttons present when it is called.
 */
#include "console/ui/consoletoolbars.h"

#include "common/records.h"
#include "console/ui/consoleicons.h"

#include <QAction>
#include <QLayout>

namespace {

// tbrMain's 16 buttons.
constexpr ConsoleToolbar::Button kMainButtons[] = {
    {"case_deal", "Manage Case"},
    {"case_ignore", "Ignore Case"},
    {"case_close", "Close Case"},
    {nullptr, nullptr},
    {"case_props", "Case Properties"},
    {"print_case", "Print Case"},
    {"print_case_list", "Print List of Cases"},
    {nullptr, nullptr},
    {"idlemode", "Auto Logoff"},
    {"autopopup", "No Auto Popup"},
    {nullptr, nullptr},
    {"settings", "Settings"},
    {"sip", "Telephony"},
    {nullptr, nullptr},
    {"tpa", "TPA"},
    {"odm", "On Duty"},
};

constexpr ConsoleToolbar::Button kMediaButtons[] = {
    {"open", "Open Media"}, {"copy", "Copy to Clipboard"}, {"email", "Email Case"}, {"print", "Print Case"}};

} // namespace

ConsoleToolbar::ConsoleToolbar(const char* name, QWidget* parent) : QToolBar(parent)
{
    setObjectName(QLatin1String(name));
}

void ConsoleToolbar::addButtons(std::span<const Button> buttons, const Click& click)
{
    // A row without a key makes a separator: the main table's 16 rows give 12 buttons and 4
    // separators.
    for (const Button& row : buttons) {
        if (!row.key) {
            addSeparator();
            continue;
        }
        QAction* action = addAction(QLatin1String(row.caption));
        action->setObjectName(QLatin1String(row.key));
        // The handler keeps its own copies of key and callback, so neither has to outlive this
        // call.
        const QString key = QLatin1String(row.key);
        connect(action, &QAction::triggered, this, [click, key] { click(key); });
    }
}

QAction* ConsoleToolbar::button(const char* key) const
{
    // Exact match, case included; separators have no name and so match no real key.
    for (QAction* action : actions())
        if (action->objectName() == QLatin1String(key))
            return action;
    return nullptr;
}

void ConsoleToolbar::setButtonEnabled(const char* key, bool enabled)
{
    // An unknown key changes nothing.
    if (QAction* action = button(key))
        action->setEnabled(enabled);
}

void ConsoleToolbar::showPictures(EventLog* log)
{
    for (QAction* action : actions())
        if (!action->objectName().isEmpty())
            action->setIcon(consoleIcon(action->objectName(), log));
}

ConsoleMainToolbar::ConsoleMainToolbar(const Click& click, QWidget* parent)
    : ConsoleToolbar("tbrMain", parent)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The bar is 600 twips high: a small picture and no padding leave room for the caption under it.
    setIconSize(QSize(16, 16));
    layout()->setContentsMargins(0, 0, 0, 0);
    setStyleSheet(
        QStringLiteral("QToolBar { padding: 0px; border: 0px; } QToolButton { padding: 0px; margin: 0px; }"));
    addButtons(kMainButtons, click);
    // The buttons must exist by now, as the lookup result is used untested. A checkable action
    // flips before it reports the click, so the callback finds the new state.
    for (const char* key : {"idlemode", "autopopup"})
        button(key)->setCheckable(true);
}

void ConsoleMainToolbar::showOptions(const AppSettings& settings)
{
    // setChecked does not emit triggered, so showing the stored settings does not run the click
    // callback.
    button("idlemode")->setChecked(settings.autologoffActive);
    button("autopopup")->setChecked(settings.silentmodeActive);
    update();
}

ConsoleMediaToolbar::ConsoleMediaToolbar(const Click& click, QWidget* parent)
    : ConsoleToolbar("tbrMedia", parent)
{
    addButtons(kMediaButtons, click);
}
