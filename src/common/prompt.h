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
    // The box with the given button as its default (the one Enter presses).
    virtual Answer askWithDefault(Icon icon, const QString& title, const QString& text, Buttons buttons,
                                  Answer defaultButton) = 0;

    // The box with its first button as the default.
    Answer ask(Icon icon, const QString& title, const QString& text, Buttons buttons)
    {
        return askWithDefault(icon, title, text, buttons, firstAnswer(buttons));
    }
    static Answer firstAnswer(Buttons buttons)
    {
        switch (buttons) {
        case Buttons::YesNo:
        case Buttons::YesNoCancel:
            return Answer::Yes;
        case Buttons::RetryCancel:
            return Answer::Retry;
        case Buttons::Ok:
        case Buttons::OkCancel:
            break;
        }
        return Answer::Ok;
    }

    void inform(Icon icon, const QString& title, const QString& text) { ask(icon, title, text, Buttons::Ok); }
};
