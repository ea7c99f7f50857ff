/*
 * Escapes the text before wrapping it, so only the paragraph's own tags act as markup.
 */
#include "common/plaintooltip.h"

QString plainTooltip(const QString& text)
{
    if (text.isEmpty())
        return {};
    return QLatin1String("<p style='white-space:pre'>") + text.toHtmlEscaped() + QLatin1String("</p>");
}
