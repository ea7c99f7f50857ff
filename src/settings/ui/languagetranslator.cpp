/*
 * Reads the component and the chosen language on each call, so a later change applies next time.
 */
#include "settings/ui/languagetranslator.h"

#include "common/appstate.h"
#include "common/ui/language.h"

LanguageTranslator::LanguageTranslator(AppState& state) : m_state(state) {}

void LanguageTranslator::process_form(QWidget& form)
{
    if (m_state.language_component)
        m_state.language_component->process_form(form, m_state.appSettings.language);
}
