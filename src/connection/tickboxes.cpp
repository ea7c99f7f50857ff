/*
 * Stands in as the state's prompt during a tick: Ok-only boxes are held and answered Ok at once,
 * while questions pass to the prompt set aside.
 */
#include "connection/tickboxes.h"

#include "common/appstate.h"

#include <utility>

TickBoxes::TickBoxes(AppState& state) : m_state(state), m_held(state) {}

TickBoxes::~TickBoxes()
{
    tickEnds();
}

void TickBoxes::tickBegins()
{
    // A second begin must not set this object aside as its own m_operator, or a question would
    // call itself endlessly.
    if (m_state.prompt && m_state.prompt != this)
        m_operator = std::exchange(m_state.prompt, this);
}

void TickBoxes::tickEnds()
{
    if (m_state.prompt == this)
        m_state.prompt = m_operator;
}

Prompt::Answer TickBoxes::askWithDefault(Icon icon, const QString& title, const QString& text,
                                         Buttons buttons, Answer defaultButton)
{
    if (buttons != Buttons::Ok)
        return m_operator->askWithDefault(icon, title, text, buttons, defaultButton);
    m_held.hold(icon, title, text);
    return Answer::Ok;
}

void TickBoxes::showWaiting()
{
    if (m_state.prompt != this)
        m_held.showWaiting();
}
