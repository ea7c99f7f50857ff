#pragma once

#include <QString>

// Every modal question or message box goes through a Prompt. The console shows real boxes;
// tests script the answers and read what was asked.
class Prompt
{
public:
    enum class Icon
    {
        None,
        Information,
        Warning,
        Critical,
        Question
    };
    enum class Buttons
    {
        Ok,
        OkCancel,
        YesNo,
        YesNoCancel,
        RetryCancel
    };
    enum class Answer
    {
        Ok,
        Cancel,
        Yes,
        No,
        Retry
    };

    virtual ~Prompt() = default;
    virtual Answer ask(Icon icon, const QString& title, const QString& text, Buttons buttons) = 0;

    void inform(Icon icon, const QString& title, const QString& text) { ask(icon, title, text, Buttons::Ok); }
};
