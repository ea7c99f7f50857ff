#pragma once

#include "settings/ui/formtranslator.h"

struct AppState;

// The translation component behind FormTranslator: the chosen language's pack
// (appSettings.language) renames the window's captions; without a component nothing changes.
class LanguageTranslator final : public FormTranslator
{
public:
    explicit LanguageTranslator(AppState& state);
    void process_form(QWidget& form) override;

private:
    AppState& m_state;
};
