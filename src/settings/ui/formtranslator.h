#pragma once

class QWidget;

// The translation component as a window sees it: process_form renames the window's captions
// for the chosen language.
class FormTranslator
{
public:
    virtual ~FormTranslator() = default;
    virtual void process_form(QWidget& form) = 0;
};
