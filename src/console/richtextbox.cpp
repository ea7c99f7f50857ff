/*
 * Keeps one box's content and its pointer state in step. show replaces the content and forgets the
 * remembered link, mouseMove looks up the current table, and click opens the link mouseMove
 * stored.
 */
#include "console/richtextbox.h"

#include "common/plaintooltip.h"

RichTextBox::RichTextBox(AppState& state) : m_state(state) {}

void RichTextBox::show(highlighted_text content)
{
    m_content = std::move(content);
    m_tooltip.clear();
    m_linkPointer = false;
    m_linkUnderPointer.clear();
}

void RichTextBox::clear()
{
    show({});
}

void RichTextBox::mouseMove(int charIndex)
{
    const QString answer = cls_richtext::RichWordOver(m_content.links, charIndex);
    m_linkPointer = cls_richtext::showsLinkPointer(answer);
    // The last link stays stored here, but click tests m_linkPointer first and so leaves it alone.
    if (!m_linkPointer)
        return;
    m_linkUnderPointer = answer;
    m_tooltip = plainTooltip(answer);
}

void RichTextBox::click()
{
    if (m_linkPointer)
        cls_richtext(m_state).richClick(m_linkUnderPointer, LinkTrigger::OperatorClick);
}

qint16 RichTextBox::openFirstLink(LinkTrigger trigger)
{
    return cls_richtext(m_state).richClick(m_content.links.first(), trigger);
}
