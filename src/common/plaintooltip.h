#pragma once

#include <QString>

// A tooltip that shows a text as it is, for text from a peer or a message: a tooltip that looks
// like markup is read as rich text, so the text goes escaped into a paragraph that keeps its
// spaces and line breaks. An empty text gives no tooltip.
QString plainTooltip(const QString& text);
