#include "connection/tickboxes.h"

#include "common/appstate.h"

#include <algorithm>
#include <utility>

TickBoxes::TickBoxes(AppState& state) : m_state(state) {}

TickBoxes::~TickBoxes()
{
    tickEnds();
}

void TickBoxes::tickBegins()
{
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
    const Box box{icon, title, text};
    if (m_onScreen != box && std::find(m_waiting.begin(), m_waiting.end(), box) == m_waiting.end())
        m_waiting.push_back(box);
    return Answer::Ok;
}

void TickBoxes::showWaiting()
{
    if (m_onScreen || !m_state.prompt || m_state.prompt == this)
        return;
    while (!m_waiting.empty()) {
        m_onScreen = m_waiting.front();
        m_waiting.pop_front();
        m_state.prompt->inform(m_onScreen->icon, m_onScreen->title, m_onScreen->text);
    }
    m_onScreen.reset();
}
