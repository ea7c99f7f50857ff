/*
 * Queues message boxes in hold() and drains them in order through the prompt in showWaiting().
 */
#include "common/heldboxes.h"

#include "common/appstate.h"

#include <QThread>

#include <algorithm>

HeldBoxes::HeldBoxes(AppState& state) : m_state(state) {}

void HeldBoxes::hold(Prompt::Icon icon, const QString& title, const QString& text)
{
    const Box box{icon, title, text};
    if (m_onScreen != box && std::find(m_waiting.begin(), m_waiting.end(), box) == m_waiting.end())
        m_waiting.push_back(box);
}

void HeldBoxes::showWaiting()
{
    // A box's own event loop can lead back here; the outer loop then shows what was added. Without
    // a prompt the boxes keep waiting.
    if (m_onScreen || !m_state.prompt)
        return;
    while (!m_waiting.empty()) {
        m_onScreen = m_waiting.front();
        m_waiting.pop_front();
        m_state.prompt->inform(m_onScreen->icon, m_onScreen->title, m_onScreen->text);
    }
    m_onScreen.reset();
}

void HeldBoxes::showSoon()
{
    if (QThread::currentThread()->loopLevel() == 0) {
        showWaiting();
        return;
    }
    if (m_showQueued)
        return;
    m_showQueued = true;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // Cleared before the boxes show, so that showSoon() can queue again while one is up.
            m_showQueued = false;
            showWaiting();
        },
        Qt::QueuedConnection);
}
