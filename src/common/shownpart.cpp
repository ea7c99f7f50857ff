#include "common/shownpart.h"

namespace {

// Characters as the operator counts them: a character in two halves is one.
qsizetype characterCount(QStringView text)
{
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}

} // namespace

ShownPart shownPartOf(const QString& text)
{
    if (text.size() <= ShownPart::kShownChars)
        return {text, {}};
    qsizetype length = ShownPart::kShownChars;
    // A character in two halves stays whole or goes whole.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    const qsizetype leftOut = characterCount(QStringView(text).mid(length));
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
