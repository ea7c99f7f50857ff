/*
 * Builds the font anew on each call; setPointSizeF() allows the half point.
 */
#include "console/ui/consolefont.h"

QFont consoleFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(7.5);
    return font;
}
