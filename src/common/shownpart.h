#pragma once

#include <QString>

// What a view lays out of a text from outside, which may run to megabytes. Laying a text out
// takes time that grows with its length, and far faster for a run without blanks, which can
// break nowhere; the event loop waits for all of it. The bound is in UTF-16 units, as that cost
// is: a text of up to kShownChars units is shown whole; of a longer one, its first kShownChars
// units (one fewer where the last would split a character in two halves), then a line of our own
// saying how many characters were left out, a character in two halves counting as one. Where a
// text is stored, it stays whole.
struct ShownPart
{
    static constexpr qsizetype kShownChars = 4000;

    QString part;
    // Empty when `part` is the whole text.
    QString marker;

    bool cut() const { return !marker.isEmpty(); }
};

ShownPart shownPartOf(const QString& text);

// The shown part followed by its marker: what every view puts in place of a text from outside.
QString shownText(const QString& text);
