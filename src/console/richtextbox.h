#pragma once

#include "console/richtext.h"

#include <QString>

struct AppState;

// The state behind one rich-text box that shows message text: its text, its own link table,
// its pointer and tooltip. The window puts `text()` in as plain text, formats `spans()`, and
// hands the box's mouse moves and clicks here.
class RichTextBox
{
public:
    explicit RichTextBox(AppState& state);

    // Shows a highlighted text: the table is replaced by its links, the tooltip emptied.
    void show(highlighted_text content);
    // Empties the box and its table.
    void clear();

    const QString& text() const { return m_content.text; }
    const std::vector<link_span>& spans() const { return m_content.spans; }
    const url_link_table& links() const { return m_content.links; }

    // The pointer is over the character `charIndex` (from 0; negative when over none): the
    // link pointer and the link as tooltip over a link, else the default pointer with the
    // tooltip left as it was.
    void mouseMove(int charIndex);
    bool linkPointer() const { return m_linkPointer; }
    const QString& tooltip() const { return m_tooltip; }

    // A click on the box opens the link under the pointer, only while the link pointer shows.
    void click();
    // The first link of the text: "Open Media" opens it as the operator's own click, the map
    // launch of a new alert as the program's own.
    qint16 openFirstLink(LinkTrigger trigger = LinkTrigger::OperatorClick);

private:
    AppState& m_state;
    highlighted_text m_content;
    bool m_linkPointer = false;
    QString m_linkUnderPointer;
    QString m_tooltip;
};
