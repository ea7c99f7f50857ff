#pragma once

#include "common/filechooser.h"
#include "common/popupmenu.h"
#include "common/prompt.h"

// Real message boxes.
class WidgetPrompt final : public Prompt
{
public:
    Answer askWithDefault(Icon icon, const QString& title, const QString& text, Buttons buttons,
                          Answer defaultButton) override;
};

// Writes each box to standard error and gives the first button's answer, whatever the default: for runs
// without an operator (DV_PROMPTS=stderr), such as the end-to-end tests.
class StderrPrompt final : public Prompt
{
public:
    Answer askWithDefault(Icon icon, const QString& title, const QString& text, Buttons buttons,
                          Answer defaultButton) override;
};

// Real menus at the mouse pointer.
class WidgetPopupMenu final : public PopupMenu
{
public:
    int popup(const QString& menuName, const std::vector<Item>& items) override;
};

// The desktop's file-open dialog, with its own title and starting folder.
class WidgetFileChooser final : public FileChooser
{
public:
    std::optional<QString> open_file(const QString& filter, const QString& defaultSuffix) override;
};
