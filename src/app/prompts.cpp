/*
 * Puts the program's questions, popup menus and file choice on the screen through Qt widgets, and
 * offers a prompt that writes to standard error instead. For a question, the icon, buttons and
 * default answer are translated to QMessageBox values, the box runs until it is closed, and the
 * result is translated back to an Answer. The menu and the file dialog also hold the caller until
 * the operator is done, and turn a dismissal into -1 or an empty optional.
 */
#include "app/prompts.h"

#include "common/ui/popupmenuview.h"

#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>

namespace {

QMessageBox::Icon toBoxIcon(Prompt::Icon icon)
{
    switch (icon) {
    case Prompt::Icon::Information:
        return QMessageBox::Information;
    case Prompt::Icon::Warning:
        return QMessageBox::Warning;
    case Prompt::Icon::Critical:
        return QMessageBox::Critical;
    case Prompt::Icon::Question:
        return QMessageBox::Question;
    case Prompt::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toBoxButtons(Prompt::Buttons buttons)
{
    switch (buttons) {
    case Prompt::Buttons::Ok:
        return QMessageBox::Ok;
    case Prompt::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Prompt::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Prompt::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Prompt::Buttons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // Buttons that match no case still give the box an OK button.
    return QMessageBox::Ok;
}

} // namespace

static QMessageBox::StandardButton toBoxButton(Prompt::Answer answer)
{
    switch (answer) {
    case Prompt::Answer::Cancel:
        return QMessageBox::Cancel;
    case Prompt::Answer::Yes:
        return QMessageBox::Yes;
    case Prompt::Answer::No:
        return QMessageBox::No;
    case Prompt::Answer::Retry:
        return QMessageBox::Retry;
    case Prompt::Answer::Ok:
        break;
    }
    return QMessageBox::Ok;
}

Prompt::Answer WidgetPrompt::askWithDefault(Icon icon, const QString& title, const QString& text,
                                            Buttons buttons, Answer defaultButton)
{
    QMessageBox box(toBoxIcon(icon), title, text, toBoxButtons(buttons));
    // Texts can carry names or messages with markup in them. As plain text, "<b>" appears as
    // typed; Qt's automatic format could take it for rich text.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(toBoxButton(defaultButton));
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    default:
        return Answer::Ok;
    }
}

// Returns at once with no event loop, so the icon and the default play no part. The text is an
// argument of the format and not the format itself, so a percent sign in it is printed as it
// stands.
Prompt::Answer StderrPrompt::askWithDefault(Icon, const QString& title, const QString& text, Buttons buttons,
                                            Answer)
{
    const QByteArray line = (QStringLiteral("[prompt] ") + title + QStringLiteral(": ") + text).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    return firstAnswer(buttons);
}

int WidgetPopupMenu::popup(const QString& menuName, const std::vector<Item>& items)
{
    QMenu menu;
    menu.setObjectName(menuName);
    const std::vector<QAction*> actions = fillPopupMenu(menu, items);
    QAction* chosen = menu.exec(QCursor::pos());
    const auto found = std::find(actions.begin(), actions.end(), chosen);
    // The result is a position in the list that fillPopupMenu() returned: its third action gives
    // 2. A dismissed menu returns a null action and gives -1, as does an action outside that list.
    return (chosen && found != actions.end()) ? int(found - actions.begin()) : -1;
}

std::optional<QString> WidgetFileChooser::open_file(const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultSuffix);
    // An accepted dialog with no file selected counts as cancelled, which also keeps constFirst()
    // off an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
