/*
 * Finds links in message text, tells which one covers a character and opens links under a set of
 * rules. highlightLinks fills the link table, which RichWordOver searches, and the spans, which
 * the view formats, in one step, so both describe the same stretches. Opening runs from richClick
 * through refusal to launchBrowser, the one method here that calls the desktop's opener.
 * RunShellExecute is a second way to launchBrowser, with its own web address tests.
 */
#include "console/richtext.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/openablefile.h"
#include "common/shownpart.h"
#include "common/spareutilities.h"

#include <QUrl>

namespace {

struct Pattern
{
    QLatin1String text;
    // Where the link starts, counted from the pattern's first character.
    int offset;
    bool web;
};

const std::array<Pattern, 5> kPatterns{{
    {QLatin1String("Https://"), 0, true},
    {QLatin1String("Http://"), 0, true},
    {QLatin1String("www."), 0, true},
    {QLatin1String("\\\\"), 0, false},
    {QLatin1String(":\\"), -1, false},
}};

bool isWebBreak(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

int firstBlankFrom(const QString& text, int from)
{
    const int blank = int(text.indexOf(QLatin1Char(' '), from));
    return blank < 0 ? int(text.size()) : blank;
}

// The end (from 0, just after the link) of a file link starting at `start`: the old finder's
// rules, which let a path with blanks in it run on to its known extension.
int fileLinkEnd(const QString& text, int start, const Pattern& p)
{
    // With no point in the text there is no extension to look for, so the link ends at the first
    // space after the pattern. For "C:\" at start 0 the search begins at 0 + 1 + 2 = 3.
    if (!text.contains(QLatin1Char('.')))
        return firstBlankFrom(text, start - p.offset + int(p.text.size()));
    // ".html" must stand before ".htm", which also matches inside it and would cut off the last
    // letter: "C:\a.html" ends at 4 + 5 = 9, not at 8.
    for (const auto& [extension, length] :
         {std::pair{QLatin1String(".wav"), 4}, std::pair{QLatin1String(".mp3"), 4},
          std::pair{QLatin1String(".html"), 5}, std::pair{QLatin1String(".htm"), 4}}) {
        const int at = int(text.indexOf(extension, 0, Qt::CaseInsensitive));
        if (at >= 0)
            return at + length;
    }
    // For any other extension the last point decides. "C:\my docs\a.pdf now" ends at 16, the space
    // after "pdf", so the space inside "my docs" stays in the link.
    return firstBlankFrom(text, int(text.lastIndexOf(QLatin1Char('.'))) + 1);
}

int webLinkEnd(const QString& text, int start)
{
    int end = start;
    while (end < text.size() && !isWebBreak(text.at(end)))
        ++end;
    return end;
}

// The old console's paths use backslashes; "\\host\share" reads as the local "//host/share".
QString localPath(const QString& link)
{
    return QString(link).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The links of a text. When the text is the shown part of a longer one, a link that runs to
// its end may go on past the cut: its address is not known, so it is no link.
highlighted_text highlightLinks(const QString& text, bool cutAtEnd)
{
    highlighted_text out;
    // A text document keeps a CR LF as one paragraph break; the box's text does the same.
    out.text = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QString& t = out.text;
    for (const Pattern& p : kPatterns) {
        const int found = int(t.indexOf(p.text, 0, Qt::CaseInsensitive));
        const int start = found + p.offset;
        // A ":\" at the very start of the text has no drive letter before it: found is 0, start
        // becomes -1 and the pattern is skipped.
        if (found < 0 || start < 0)
            continue;
        const int end = p.web ? webLinkEnd(t, start) : fileLinkEnd(t, start, p);
        // The file rules can meet their extension or last point ahead of the link, which gives an
        // end at or before start; nothing is recorded then.
        if (end <= start || (cutAtEnd && end == t.size()))
            continue;
        url_link& entry = out.links.url_links[out.links.url_link_count++];
        entry = {start + 1, end + 1, t.mid(start, end - start), true};
        out.spans.push_back({start, end - start});
    }
    return out;
}

} // namespace

cls_richtext::cls_richtext(AppState& state) : m_state(state) {}

highlighted_text cls_richtext::richHighLightURLS(const QString& text)
{
    return highlightLinks(text, false);
}

highlighted_text cls_richtext::highlightShownPart(const QString& text)
{
    const ShownPart shown = shownPartOf(text);
    highlighted_text out = highlightLinks(shown.part, shown.cut());
    // The marker is added after the search, so it never becomes part of a link and the recorded
    // positions still hold.
    out.text += shown.marker;
    return out;
}

QString cls_richtext::RichWordOver(const url_link_table& table, int charIndex)
{
    if (charIndex < 0)
        return {};
    QString answer;
    for (const url_link& entry : table.url_links) {
        if (!entry.valid)
            break;
        if (entry.start <= charIndex + 1 && charIndex + 1 < entry.end)
            answer = entry.url;
    }
    return answer;
}

bool cls_richtext::showsLinkPointer(const QString& answer)
{
    const QString lower = answer.toLower();
    for (const char* mark : {"http://", "https://", "www.", ":\\", "\\\\"})
        if (lower.contains(QLatin1String(mark)))
            return true;
    return false;
}

QString cls_richtext::refusal(const QString& link, LinkTrigger trigger) const
{
    if (link.isEmpty())
        return QStringLiteral("no link");
    // Web marks are tested before the file rules, so a link that holds one is judged as a web
    // address alone and never tried as a file. An empty answer means the link may open.
    for (const char* mark : {"http://", "https://", "www."})
        if (link.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return webAddress(link).isEmpty() ? QStringLiteral("not an http or https address") : QString();
    if (trigger != LinkTrigger::OperatorClick)
        return QStringLiteral("a file opens only on the operator's click");
    return localFileRefusal(localPath(link));
}

qint16 cls_richtext::richClick(const QString& link, LinkTrigger trigger)
{
    m_state.log->Writelog(QLatin1String("richClick() URI ") + cutForLog(link));
    const QString refused = refusal(link, trigger);
    if (!refused.isEmpty()) {
        m_state.log->Writelog(QLatin1String("richClick() refused ") + cutForLog(link) + QLatin1String(" - ") +
                              refused);
        return kNothingOpened;
    }
    // The opener gets the address as it travels, "%20" and all.
    const QUrl web = webAddress(link);
    const QString target = web.isEmpty() ? localPath(link) : web.toString(QUrl::FullyEncoded);
    switch (launchBrowser(QStringLiteral("open"), target, QString(), QString(), 1)) {
    case DesktopOpen::Started:
        return kOpenedByDesktop;
    case DesktopOpen::OpenerNotStarted:
        return kOpenerNotStarted;
    case DesktopOpen::LinkTooLong:
        return kLinkTooLong;
    case DesktopOpen::Refused:
        return kNothingOpened;
    }
    // Reached only by a value outside the four cases above.
    return kNothingOpened;
}

void cls_richtext::RunShellExecute(const QString& sTopic, const QString& sFile, const QString& sParams,
                                   const QString& sDirectory, qint32 nShowCmd)
{
    const bool webTarget = sFile.startsWith(QLatin1String("Http://"), Qt::CaseInsensitive) ||
                           sFile.startsWith(QLatin1String("Https://"), Qt::CaseInsensitive) ||
                           sFile.contains(QLatin1String("www"), Qt::CaseInsensitive);
    if (!webTarget) {
        m_state.log->Writelog(QLatin1String("RunShellExecute() refused command line ") + sFile +
                              QLatin1String(" \"") + sParams + QLatin1Char('"'));
        return;
    }
    // Holding "www" somewhere is enough for the first test but does not make an address, so the
    // target must also pass webAddress.
    if (webAddress(sFile).isEmpty()) {
        m_state.log->Writelog(QLatin1String("RunShellExecute() refused ") + sFile +
                              QLatin1String(" - not an http or https address"));
        return;
    }
    launchBrowser(sTopic, sFile, sParams, sDirectory, nShowCmd);
}

// The parameters without names are not used, so neither the arguments nor the show mode reaches
// the opener. Only a refusal is logged here; the caller learns of other failures from the result.
DesktopOpen cls_richtext::launchBrowser(const QString& sTopic, const QString& sFile, const QString&,
                                        const QString& sDirectory, qint32)
{
    const DesktopOpen result = cls_inet(m_state).openWithDesktop(sTopic, sFile, sDirectory);
    if (result == DesktopOpen::Refused)
        m_state.log->Writelog(QLatin1String("launchBrowser() refused ") + sTopic + QLatin1Char(' ') +
                              cutForLog(sFile));
    return result;
}
