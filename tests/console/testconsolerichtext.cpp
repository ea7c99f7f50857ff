/*
 * Covers links in message text from finding them to opening them. cls_richtext turns a text into
 * plain text, spans and a link table; the first tests check these, the lookup by position and the
 * tooltip. The RichClick tests then follow a link to the launcher, a fake that records requests
 * instead of starting a program, and compare the return code, the recorded request and the log.
 * The last tests put RichTextBox on top, which keeps the links of its text and the pointer
 * position between calls.
 */
#include "common/plaintooltip.h"
#include "console/richtext.h"
#include "console/richtextbox.h"
#include "support/testsupport.h"
#include "support/widgetsupport.h"

#include <QDir>
#include <QFile>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Entries not marked valid are left out, so the result holds just the links found, in table order.
QStringList urls(const url_link_table& table)
{
    QStringList out;
    for (const url_link& entry : table.url_links)
        if (entry.valid)
            out << entry.url;
    return out;
}

// What a thin view does with a highlighting pass: plain text in, the spans formatted over it.
void applyTo(QTextDocument& doc, const highlighted_text& h)
{
    // The text has to be in place first: the spans are offsets into it, and setting it later would
    // drop the formatting.
    doc.setPlainText(h.text);
    for (const link_span& span : h.spans) {
        QTextCursor cursor(&doc);
        cursor.setPosition(span.start);
        // Moving with KeepAnchor leaves the anchor at the start of the span, which selects the
        // link.
        cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        QTextCharFormat link;
        link.setForeground(QColor(0, 0, 255));
        link.setFontUnderline(true);
        // Merging changes only the colour and the underline and keeps the rest of the format.
        cursor.mergeCharFormat(link);
    }
}

// Reads the document back at the span's offsets, so it shows whether they still fit once the
// document has taken the text over.
QString linkText(QTextDocument& doc, const link_span& span)
{
    QTextCursor cursor(&doc);
    cursor.setPosition(span.start);
    cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

} // namespace

// Links come in the order of the patterns, not of their place in the text, and each pattern gives
// one link at most. Of two Https links in one text only the first is found.
TEST(ConsoleRichText, LinksFoundInPatternOrder)
{
    struct Case
    {
        const char* text;
        QStringList links;
    };
    const Case cases[] = {
        // The comma of a query belongs to the link; the link ends at the blank.
        {"Position https://maps.example/?q=51.5,-0.12 now", {"https://maps.example/?q=51.5,-0.12"}},
        // A web link ends at the first blank even when a later word holds a point.
        {"See http://x.example/a then call at 10.30 ok", {"http://x.example/a"}},
        {"Map http://a.example/p\r\nnext line.", {"http://a.example/p"}},
        {"Map www.a.example/p\rnext", {"www.a.example/p"}},
        // A network path runs on over blanks to its known extension.
        {"Play \\\\srv\\share\\my sound.wav then more.", {"\\\\srv\\share\\my sound.wav"}},
        // A drive path without any point in the text: from the drive letter to the blank.
        {"Drive C:\\temp\\file now", {"C:\\temp\\file"}},
        {":\\temp at the start", {}},
        // The path's end, found from the point early in the text, lies before the path.
        {"a.txt then \\\\host\\share", {}},
        // "Http://" followed by "www." makes two overlapping entries; one link per pattern.
        {"Http://www.example.com/x", {"Http://www.example.com/x", "www.example.com/x"}},
        {"Https://a.example/ and Https://b.example/", {"Https://a.example/"}},
        {"<b>bold</b> <img src=x> www.example.org", {"www.example.org"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const highlighted_text h = cls_richtext::richHighLightURLS(QString::fromUtf8(c.text));
        EXPECT_EQ(urls(h.links), c.links) << c.text;
        // The count is checked on its own because the table stores it beside the entries.
        EXPECT_EQ(h.links.url_link_count, c.links.size()) << c.text;
        // Stops the test on a mismatch, since the loop below uses one index for spans and entries
        // alike.
        ASSERT_EQ(h.spans.size(), size_t(c.links.size())) << c.text;
        for (size_t i = 0; i < h.spans.size(); ++i) {
            const url_link& entry = h.links.url_links[i];
            EXPECT_EQ(h.text.mid(h.spans[i].start, h.spans[i].length), entry.url) << c.text;
            EXPECT_EQ(entry.start, h.spans[i].start + 1) << c.text;
            EXPECT_EQ(entry.end, entry.start + entry.url.size()) << c.text;
        }
    }
}

// Markup in a message must be shown letter by letter. The text goes through a QTextDocument, which
// could interpret it if it were handed over as HTML.
TEST(ConsoleRichText, MessageTextStaysPlainInADocument)
{
    const highlighted_text h = cls_richtext::richHighLightURLS(QStringLiteral(
        "<b>Help</b> <img src=\"file:///etc/hosts\">\r\nline two Http://a.example/x\r\n<i>end</i>"));
    QTextDocument doc;
    applyTo(doc, h);
    // Equality also proves that offsets into h.text hold in the document: a line break counts as
    // one character in both, although the message had two.
    EXPECT_EQ(doc.toPlainText(), h.text);
    EXPECT_TRUE(doc.toPlainText().startsWith(QLatin1String("<b>Help</b> <img src=\"file:///etc/hosts\">\n")));
    // toHtml() writes a literal "<" in escaped form, so an unescaped tag would mean that the
    // document holds a real image.
    EXPECT_FALSE(doc.toHtml().contains(QLatin1String("<img")));
    ASSERT_EQ(h.spans.size(), 1u);
    EXPECT_EQ(linkText(doc, h.spans[0]), QLatin1String("Http://a.example/x"));
    QTextCursor after(&doc);
    // One past the line break is the start of the last line. At the start of a block a cursor
    // reports the format of the character after it, so this looks at the first character of that
    // line.
    after.setPosition(h.spans[0].start + h.spans[0].length + 1);
    EXPECT_FALSE(after.charFormat().fontUnderline()) << "the formatting stops at the line break";
}

// In this text the first link covers positions 0 to 23 and the second 7 to 23. Position 0 gives
// the first, 7 and 23 give the second because the later entry wins, and 24, the blank, gives
// nothing.
TEST(ConsoleRichText, WordOverAnswersTheLastCoveringEntry)
{
    const highlighted_text h =
        cls_richtext::richHighLightURLS(QStringLiteral("Http://www.example.com/x next"));
    const int www = int(h.text.indexOf(QLatin1String("www")));
    const int blank = int(h.text.indexOf(QLatin1Char(' ')));
    EXPECT_EQ(cls_richtext::RichWordOver(h.links, 0), QLatin1String("Http://www.example.com/x"));
    EXPECT_EQ(cls_richtext::RichWordOver(h.links, www), QLatin1String("www.example.com/x"));
    EXPECT_EQ(cls_richtext::RichWordOver(h.links, blank - 1), QLatin1String("www.example.com/x"));
    EXPECT_EQ(cls_richtext::RichWordOver(h.links, blank), QString());
    // A position before the text is a valid question with an empty answer.
    EXPECT_EQ(cls_richtext::RichWordOver(h.links, -1), QString());
}

// A link, or any text of a peer, shows as it is in a tooltip; no text, no tooltip box.
TEST(ConsoleRichText, TooltipShowsTheLinkAsText)
{
    // Holds a tag pair, an entity and an image, each of which would vanish or change if the
    // tooltip were taken for rich text.
    const QString link = QStringLiteral("www.x.example/<b>y</b>&amp;<img src=z>");
    EXPECT_EQ(testing_support::tooltipShows(plainTooltip(link)), link);
    EXPECT_TRUE(plainTooltip(QString()).isEmpty());
}

// Runs link opening against a sandbox folder and a fake launcher. Files are made per test with
// chosen content and permissions, since both decide whether a file may open.
class RichClick : public ::testing::Test
{
protected:
    TestState t;
    // Uses t in its initialiser, so t has to be declared before it.
    QString dir = t.sandbox.file(QStringLiteral("links"));

    // In SetUp() and not in a constructor, because ASSERT needs a function it can return from; a
    // failure here also keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(dir)); }

    // The file as a message writes it: a network path with backslashes.
    QString makeFile(const QString& name, const QByteArray& content = "text",
                     QFile::Permissions extra = QFile::Permissions())
    {
        const QString path = dir + QLatin1Char('/') + name;
        writeFile(path, content);
        // Replaces the permissions as a whole, so the umask plays no part and a file is executable
        // only when extra says so.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | extra);
        return asMessagePath(path);
    }
    // Turns each slash round and puts one more backslash in front: "/tmp/links/a.pdf" becomes
    // "\\tmp\links\a.pdf". It works on a copy because replace() changes its string in place.
    static QString asMessagePath(const QString& path)
    {
        return QLatin1Char('\\') + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    QStringList opened() const
    {
        QStringList out;
        for (const Launcher::Request& r : t.launcher.requests)
            out << r.program + QLatin1Char(' ') + r.arguments.join(QLatin1Char(' '));
        return out;
    }
};

// Runs one link after another through richClick(). Each must either lead to exactly one xdg-open
// request or be refused with its own reason in the log.
TEST_F(RichClick, OpensOnlyWebAddressesAndSafeFilesOnAClick)
{
    const QString plain = makeFile(QStringLiteral("report.pdf"));
    // A file is opened by its resolved path, which differs from dir when the sandbox itself lies
    // behind a symbolic link.
    const QString canonical = QFileInfo(dir + QStringLiteral("/report.pdf")).canonicalFilePath();
    const QString program = makeFile(QStringLiteral("tool.pdf"), "#!/bin/sh\n", QFile::ExeOwner);
    // Execute permission for the group alone is enough for a refusal, even on a text file.
    const QString groupExec = makeFile(QStringLiteral("group.txt"), "x", QFile::ExeGroup);
    const QString launcher = makeFile(QStringLiteral("start.desktop"), "[Desktop Entry]\nExec=sh\n");
    // The launcher heading stands on the third line, after a comment and a blank line, so looking
    // at the first line or the file name would not find it.
    const QString disguised = makeFile(QStringLiteral("notes.txt"), "# note\n\n[Desktop Entry]\nExec=sh\n");
    const QString archive = makeFile(QStringLiteral("app.jar"), "PK\x03\x04");
    const QString kdeLauncher = makeFile(QStringLiteral("start.kdelnk"), "[KDE Desktop Entry]\nExec=sh\n");
    const QString kdeGroup = makeFile(QStringLiteral("kde.txt"), "[KDE Desktop Entry]\nExec=sh\n");
    const QString kdeMark = makeFile(QStringLiteral("mark.pdf"), "# KDE Config File\nExec=sh\n");
    // Links with harmless names and targets that are refused under their own names or content. The
    // verdict must follow the target.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/tool.pdf"), dir + QStringLiteral("/link.pdf")));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/start.desktop"), dir + QStringLiteral("/link2.txt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/environ"), dir + QStringLiteral("/environ.txt")));
    const QString notSafe = QStringLiteral("not a sound, picture, video, web page or document");

    struct Case
    {
        // When opens is empty the link must be refused and refusal holds the reason; otherwise
        // refusal is not looked at.
        QString link;
        LinkTrigger trigger;
        QString opens;
        QString refusal;
    };
    const LinkTrigger click = LinkTrigger::OperatorClick;
    const LinkTrigger automatic = LinkTrigger::Automatic;
    const Case cases[] = {
        {"www.example.com/x?a=1,2", automatic, "http://www.example.com/x?a=1,2", {}},
        {"Https://maps.example/p", automatic, "https://maps.example/p", {}},
        {"HTTP://maps.example/", click, "http://maps.example/", {}},
        {"Http://", click, {}, "not an http or https address"},
        {"https://x.example/\"><script>", click, {}, "not an http or https address"},
        {"\\\\www.host\\share\\a.pdf", click, {}, "not an http or https address"},
        {plain, automatic, {}, "a file opens only on the operator's click"},
        {plain, click, canonical, {}},
        {program, click, {}, "an executable"},
        {groupExec, click, {}, "an executable"},
        {dir + QStringLiteral("/link.pdf"), click, {}, "an executable"},
        {launcher, click, {}, "a desktop launcher"},
        {disguised, click, {}, "a desktop launcher"},
        {dir + QStringLiteral("/link2.txt"), click, {}, "a desktop launcher"},
        {asMessagePath(dir), click, {}, "not a regular file"},
        {archive, click, {}, notSafe},
        {"\\\\..\\..\\..\\..\\etc\\passwd", click, {}, notSafe},
        {kdeLauncher, click, {}, "a desktop launcher"},
        {kdeGroup, click, {}, "a desktop launcher"},
        {kdeMark, click, {}, "a desktop launcher"},
        {"\\\\proc\\self\\environ", click, {}, "in a system folder"},
        {"\\\\..\\sys\\kernel\\notes.txt", click, {}, "in a system folder"},
        {"\\\\net\\unreachable.example\\share\\a.pdf", click, {}, "in a system folder"},
        {dir + QStringLiteral("/environ.txt"), click, {}, "in a system folder"},
        {"C:\\temp\\report.pdf", click, {}, "no such local file"},
        {"\\\\host\\share\\", click, {}, "no file name"},
        {"", click, {}, "no link"},
    };
    for (const Case& c : cases) {
        // The launcher is shared by all cases; old requests would be counted as this link's.
        t.launcher.requests.clear();
        const qint16 result = cls_richtext(t.state).richClick(c.link, c.trigger);
        const QStringList log = t.logTexts();
        // The link is logged whatever becomes of it, before the outcome is known.
        EXPECT_TRUE(log.contains(QLatin1String("richClick() URI ") + c.link)) << c.link.toStdString();
        if (c.opens.isEmpty()) {
            EXPECT_EQ(result, cls_richtext::kNothingOpened) << c.link.toStdString();
            EXPECT_TRUE(opened().isEmpty()) << c.link.toStdString();
            // The refusal has to be the last line, so nothing may be logged after it.
            EXPECT_EQ(log.last().toStdString(),
                      (QLatin1String("richClick() refused ") + c.link + QLatin1String(" - ") + c.refusal)
                          .toStdString());
        } else {
            EXPECT_EQ(result, cls_richtext::kOpenedByDesktop) << c.link.toStdString();
            // Compares the whole list, so a second request would fail as well.
            EXPECT_EQ(opened(), QStringList{QLatin1String("xdg-open ") + c.opens}) << c.link.toStdString();
        }
    }
}

// RunShellExecute() opens web targets and refuses the rest, even a file that exists.
// launchBrowser() takes web targets too and also opens an existing local file given by its native
// path, but only for the topic "open".
TEST_F(RichClick, ShellMethodsOpenWebTargetsOnly)
{
    const QString plain = makeFile(QStringLiteral("map.pdf"));
    const QString canonical = QFileInfo(dir + QStringLiteral("/map.pdf")).canonicalFilePath();
    struct Case
    {
        bool shell; // RunShellExecute, else launchBrowser
        QString topic;
        QString file;
        QString params;
        QString opens;
        QString logged;
    };
    // The parameters "a b" of the first case do not appear in what is opened: a web target goes
    // out alone. In a refused command line they are logged in quotes, and an empty parameter shows
    // as a pair of quotes.
    const Case cases[] = {
        {true, "open", "Https://maps.example/p?q=1,2", "a b", "https://maps.example/p?q=1,2", {}},
        {true, "open", "http://maps.example/", "", "http://maps.example/", {}},
        {true, "open", "WWW.example.com", "", "http://www.example.com", {}},
        {true,
         "open",
         "notepad.exe",
         "C:\\a b.txt",
         {},
         "RunShellExecute() refused command line notepad.exe \"C:\\a b.txt\""},
        {true,
         "open",
         "C:\\temp\\run.bat",
         "",
         {},
         "RunShellExecute() refused command line C:\\temp\\run.bat \"\""},
        {true,
         "open",
         "\\\\server\\share\\a.wav",
         "",
         {},
         "RunShellExecute() refused command line \\\\server\\share\\a.wav \"\""},
        {true,
         "open",
         "C:\\www\\run.exe",
         "",
         {},
         "RunShellExecute() refused C:\\www\\run.exe - not an http or https address"},
        {true, "open", plain, "", {}, "RunShellExecute() refused command line " + plain + " \"\""},
        {false, "open", "https://corvane.example/", "", "https://corvane.example/", {}},
        {false, "open", dir + "/map.pdf", "", canonical, {}},
        {false, "open", "D:\\notes.txt", "", {}, "launchBrowser() refused open D:\\notes.txt"},
        {false, "open", "\\\\server\\share", "", {}, "launchBrowser() refused open \\\\server\\share"},
        {false,
         "print",
         "https://corvane.example/",
         "",
         {},
         "launchBrowser() refused print https://corvane.example/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        t.launcher.requests.clear();
        // The log grows over all cases, so only the lines added by this call are compared.
        const int linesBefore = int(t.logTexts().size());
        cls_richtext box(t.state);
        if (c.shell)
            box.RunShellExecute(c.topic, c.file, c.params, QString(), 1);
        else
            box.launchBrowser(c.topic, c.file, c.params, QString(), 1);
        EXPECT_EQ(opened(), c.opens.isEmpty() ? QStringList() : QStringList{"xdg-open " + c.opens});
        const QStringList added = t.logTexts().mid(linesBefore);
        // The comparison is exact: an opened target adds no line, and a refused one adds exactly
        // one.
        EXPECT_EQ(added, c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
    }
}

// With an opener that cannot start, a link let through says so and is not called refused; a link
// that is refused still is.
TEST_F(RichClick, AnOpenerThatCannotStartIsNoRefusal)
{
    // Makes each start fail, so a link can pass all checks and still not open.
    t.launcher.succeed = false;
    const QString file = makeFile(QStringLiteral("map.pdf"));
    const QString canonical = QFileInfo(dir + QStringLiteral("/map.pdf")).canonicalFilePath();
    const struct
    {
        QString link;
        // Keeps two failures apart: kOpenerNotStarted when the link passed and xdg-open did not
        // start, kNothingOpened when the link was refused.
        qint16 result;
        QString last;
    } cases[] = {
        {"https://maps.example/p", cls_richtext::kOpenerNotStarted,
         "launchBrowser() xdg-open could not be started for https://maps.example/p"},
        {file, cls_richtext::kOpenerNotStarted,
         "launchBrowser() xdg-open could not be started for " + canonical},
        {"C:\\tools\\run.exe", cls_richtext::kNothingOpened,
         "richClick() refused C:\\tools\\run.exe - no such local file"},
    };
    // A web link and a local file fail at the start, the drive path before it. The word "refused"
    // may appear in the log for the last one only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const int lines = int(t.logTexts().size());
        EXPECT_EQ(cls_richtext(t.state).richClick(c.link, LinkTrigger::OperatorClick), c.result);
        const QStringList added = t.logTexts().mid(lines);
        EXPECT_EQ(added.last(), c.last);
        EXPECT_EQ(added.filter("refused").isEmpty(), c.result == cls_richtext::kOpenerNotStarted);
    }

    // The shell methods log no refusal of a web target either.
    const int lines = int(t.logTexts().size());
    cls_richtext(t.state).RunShellExecute("open", "https://maps.example/q", "", "", 1);
    EXPECT_EQ(t.logTexts().mid(lines),
              QStringList{"launchBrowser() xdg-open could not be started for https://maps.example/q"});
}

// Clicks on network paths whose host is not there must neither open anything nor create, replace
// or delete files in the folder set as SysPath.
TEST_F(RichClick, LeavesTheDataFolderAlone)
{
    t.state.appSettings.SysPath = dir + QLatin1Char('/');
    // Has the same file name as the first link, so a copy fetched under that name would overwrite
    // it.
    writeFile(dir + QStringLiteral("/report.pdf"), "kept");
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    cls_richtext(t.state).richClick(QStringLiteral("\\\\nohost\\share\\report.pdf"),
                                    LinkTrigger::OperatorClick);
    cls_richtext(t.state).richClick(QStringLiteral("\\\\nohost\\share\\other.doc"),
                                    LinkTrigger::OperatorClick);
    // The listing compares names only, which would show an added other.doc; the content check on
    // the next line is what would show a replaced report.pdf.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(readFile(dir + QStringLiteral("/report.pdf")), "kept");
    EXPECT_TRUE(opened().isEmpty());
}

// The box remembers the last position given to mouseMove(), and click() opens the link found
// there.
TEST_F(RichClick, BoxClickOpensTheLinkUnderThePointer)
{
    RichTextBox box(t.state);
    box.show(cls_richtext::richHighLightURLS(QStringLiteral("Https://a.example/ or www.b.example/p")));
    // Positions are character offsets into the text. Here second is 22, so second + 2 lies inside
    // the www link and second - 2 is the "r" of "or".
    const int second = int(box.text().indexOf(QLatin1String("www")));

    box.click();
    EXPECT_TRUE(opened().isEmpty()) << "a click away from a link opens nothing";

    box.mouseMove(second + 2);
    EXPECT_TRUE(box.linkPointer());
    EXPECT_EQ(box.tooltip(), plainTooltip(QStringLiteral("www.b.example/p")));
    box.click();
    EXPECT_EQ(opened(), QStringList{"xdg-open http://www.b.example/p"});

    // Off the link: default pointer, tooltip kept, a click opens nothing.
    box.mouseMove(second - 2);
    EXPECT_FALSE(box.linkPointer());
    EXPECT_EQ(box.tooltip(), plainTooltip(QStringLiteral("www.b.example/p")));
    box.click();
    // Still one request in total: the old tooltip stays, but the link behind it can no longer be
    // clicked.
    EXPECT_EQ(opened().size(), 1);

    // "Open Media" keeps the first link.
    EXPECT_EQ(box.openFirstLink(), cls_richtext::kOpenedByDesktop);
    EXPECT_EQ(opened().last(), QLatin1String("xdg-open https://a.example/"));

    // A new text empties the tooltip and the pointer.
    box.show(cls_richtext::richHighLightURLS(QStringLiteral("no links")));
    EXPECT_FALSE(box.linkPointer());
    EXPECT_TRUE(box.tooltip().isEmpty());
    EXPECT_EQ(box.openFirstLink(), cls_richtext::kNothingOpened);
}

// Both boxes share one state object, so the links must live in the box. If they lived in the
// state, the text shown second would replace the links of the first.
TEST_F(RichClick, EachBoxKeepsItsOwnLinks)
{
    RichTextBox console(t.state);
    RichTextBox mapBox(t.state);
    console.show(cls_richtext::richHighLightURLS(QStringLiteral("www.console.example")));
    mapBox.show(cls_richtext::richHighLightURLS(QStringLiteral("see https://map.example/1")));
    console.mouseMove(1);
    console.click();
    console.openFirstLink();
    // Two equal requests, one from the click and one from openFirstLink(), both from the console's
    // own text.
    EXPECT_EQ(opened(),
              (QStringList{"xdg-open http://www.console.example", "xdg-open http://www.console.example"}));
    console.clear();
    EXPECT_TRUE(console.text().isEmpty());
    EXPECT_EQ(console.openFirstLink(), cls_richtext::kNothingOpened);
    // Clearing one box leaves the other's links in place.
    EXPECT_EQ(mapBox.links().first(), QLatin1String("https://map.example/1"));
}
