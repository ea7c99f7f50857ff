#pragma once

#include "common/spareutilities.h"

#include <QString>

#include <array>
#include <vector>

struct AppState;

// One recorded link; positions count from 1 in the box's text, `end` is just after the link.
struct url_link
{
    int start = 0;
    int end = 0;
    QString url;
    bool valid = false;

    bool operator==(const url_link&) const = default;
};

// The links of one rich-text box. Each box keeps its own, so examining one box (the hidden
// map box of the message handler, say) never changes what the pointer finds in another.
struct url_link_table
{
    static constexpr int kEntries = 101;

    std::array<url_link, kEntries> url_links{};
    int url_link_count = 0;

    // The first link recorded (entry 0), or "" when there is none.
    QString first() const { return url_links[0].url; }

    bool operator==(const url_link_table&) const = default;
};

// A stretch of the box's text that the view shows as a link: colour RGB(0, 0, 255),
// underlined and bold. `start` counts from 0 in the text the view was given.
struct link_span
{
    int start = 0;
    int length = 0;

    bool operator==(const link_span&) const = default;
};

// What a box shows after a highlighting pass. The view puts `text` in as plain text (never as
// rich text) and formats the spans over it; each line break of `text` is one character, as in
// a text document, so the spans' positions are the document's.
struct highlighted_text
{
    QString text;
    url_link_table links;
    std::vector<link_span> spans;

    bool operator==(const highlighted_text&) const = default;
};

// How a link is asked to open: automatically by the program, or by the operator's click.
enum class LinkTrigger
{
    Automatic,
    OperatorClick,
};

// Finds the links of a text, tells which one lies under the pointer and opens one.
class cls_richtext
{
public:
    // The results of richClick: a refused link, one handed to the desktop's opener, and one let
    // through that stayed unopened because the opener could not be started, or could not be
    // given a link that long.
    static constexpr qint16 kNothingOpened = 0;
    static constexpr qint16 kOpenedByDesktop = 2;
    static constexpr qint16 kOpenerNotStarted = -1;
    static constexpr qint16 kLinkTooLong = -2;

    explicit cls_richtext(AppState& state);

    // A fresh table, then at most one link per pattern in the order "Https://", "Http://",
    // "www.", "\\", ":\" (which starts at its drive letter). A web link ends at the first blank
    // or line break; a file link by the extension and last-point rules of the old finder.
    static highlighted_text richHighLightURLS(const QString& text);
    // The same over the part of a text that a view shows (common/shownpart.h), with the marker
    // after it. A link that reaches the cut is left out: what it opened would be only the start
    // of its address.
    static highlighted_text highlightShownPart(const QString& text);

    // The link that covers the character `charIndex` (from 0; negative for no character): the
    // last covering entry before the first empty one, or "".
    static QString RichWordOver(const url_link_table& table, int charIndex);

    // Opens one link through the desktop's opener and logs it. Only an http or https address
    // ("www." gets "http://") opens either way, handed on fully encoded; a file only on the
    // operator's click, and only one that localFileRefusal (common/openablefile.h) lets
    // through. Anything refused is logged, and so is an opener that could not be started.
    qint16 richClick(const QString& link, LinkTrigger trigger);

    // Opens a web target (an address that starts "Http://" or "Https://" or holds "www") as
    // launchBrowser does. Any other target would be a command line: it is never started, only
    // logged, and so is a web target that is no http or https address.
    void RunShellExecute(const QString& sTopic, const QString& sFile, const QString& sParams,
                         const QString& sDirectory, qint32 nShowCmd);

    // Hands the target to the desktop's opener (cls_inet::openWithDesktop); what it refuses is
    // logged.
    DesktopOpen launchBrowser(const QString& sTopic, const QString& sFile, const QString& sParams,
                              const QString& sDirectory, qint32 nShowCmd);

    // The rich-text box's pointer test: the answer of RichWordOver is shown as a link.
    static bool showsLinkPointer(const QString& answer);

private:
    QString refusal(const QString& link, LinkTrigger trigger) const;

    AppState& m_state;
};
