/*
 * Adds and removes one holder's share; m_count remembers which count has it.
 */
#include "common/cshold.h"

void CsHold::hold(CsCount& count)
{
    if (m_count)
        return;
    m_count = &count;
    ++count.m_holders;
}

void CsHold::release()
{
    if (!m_count)
        return;
    --m_count->m_holders;
    m_count = nullptr;
}
