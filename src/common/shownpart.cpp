#include "common/shownpart.h"

ShownPart shownPartOf(const QString& text)
{
    if (text.size() <= ShownPart::kShownChars)
        return {text, {}};
    qsizetype length = ShownPart::kShownChars;
    // A character in two halves stays whole or goes whole.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    const qsizetype leftOut = text.size() - length;
    return {text.left(length),
            QStringLiteral("\n[%1 more %2 not shown]")
                .arg(leftOut)
                .arg(leftOut == 1 ? QLatin1String("character") : QLatin1String("characters"))};
}

QString shownText(const QString& text)
{
    const ShownPart shown = shownPartOf(text);
    return shown.part + shown.marker;
}
