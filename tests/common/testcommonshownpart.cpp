#include "common/shownpart.h"

#include <gtest/gtest.h>

namespace {

constexpr qsizetype kBound = ShownPart::kShownChars;

} // namespace

// A text within the bound is shown whole; a longer one up to the bound, then a line saying how
// many characters were left out, each character in two halves (an emoji) counted once. A
// character in two halves at the bound goes whole.
TEST(ShownPart, WholeUpToTheBoundThenItsFirstPartAndTheCountLeftOut)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x9A\xA8");
    const QString halvesSwapped = QString(pair.at(1)) + pair.at(0);
    const struct
    {
        const char* what;
        QString text;
        QString shown;
    } cases[] = {
        {"empty", QString(), QString()},
        {"short", "Man down", "Man down"},
        {"at the bound", QString(kBound, 'a'), QString(kBound, 'a')},
        {"one over", QString(kBound + 1, 'a'), QString(kBound, 'a') + "\n[1 more character not shown]"},
        {"megabytes", QString(5 * 1024 * 1024, 'a'),
         QString(kBound, 'a') + QString("\n[%1 more characters not shown]").arg(5 * 1024 * 1024 - kBound)},
        {"a pair across the bound", QString(kBound - 1, 'a') + pair + "b",
         QString(kBound - 1, 'a') + "\n[2 more characters not shown]"},
        {"a pair inside the bound", QString(kBound - 2, 'a') + pair + "b",
         QString(kBound - 2, 'a') + pair + "\n[1 more character not shown]"},
        {"one pair left out", QString(kBound, 'a') + pair,
         QString(kBound, 'a') + "\n[1 more character not shown]"},
        {"pairs and others left out", QString(kBound, 'a') + pair + "b" + pair + pair,
         QString(kBound, 'a') + "\n[4 more characters not shown]"},
        {"megabytes of pairs", QString(kBound, 'a') + pair.repeated(1024 * 1024),
         QString(kBound, 'a') + "\n[1048576 more characters not shown]"},
        {"halves in the wrong order are two", QString(kBound, 'a') + halvesSwapped,
         QString(kBound, 'a') + "\n[2 more characters not shown]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownText(c.text), c.shown);
        const ShownPart part = shownPartOf(c.text);
        EXPECT_EQ(part.cut(), c.text.size() > kBound);
        EXPECT_EQ(part.part + part.marker, c.shown);
    }
}
