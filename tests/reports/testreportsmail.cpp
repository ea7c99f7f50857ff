/*
 * Checks the mailed alert report and the mail that carries it. alert_report_mail_body turns a
 * case's row and its alert grid into plain text; compose_mail turns a request into a server URL,
 * an envelope and a finished message, or gives nothing and an error text; quoted_printable encodes
 * text for transfer. The fixture supplies the database and alerts for the body tests, while the
 * composing tests start from one valid request and change what they are about. Long headers are
 * unfolded and decoded again to show that nothing was lost.
 */
#include "common/shownpart.h"
#include "reports/mailreport.h"
#include "reportskit.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace reports_test;

namespace {

struct MailReport : ::testing::Test
{
    cases_test::CasesKit kit;
    GridModel alerts{QStringList{"Date", "From", "ID", "A", "T", "Message", "Media", "Case"}};

    MailReport()
    {
        addTeam(kit, "T001", " Night Team ");
        kit.addUser("OW01", "Owner Person");
        kit.message().exec("INSERT INTO inbox (message_id, message_from, message_source_id, media_type, "
                           "message_date, asset_id, message_text) VALUES ('m1', 'OW01', 'C3', '7', "
                           "'2026-03-13 08:30:00', 'OW01', 'x')");
        // A reloaded row keeps CR between its lines, a live one CR LF; both give one line.
        alerts.appendRow({"2026/03/13 09:00:00 ", "From: Lone Worker\rTo: Alert Centre\rAbout: Lone Worker",
                          "LW01", "", "", "SOS pressed  ", "35", "C3"});
        alerts.appendRow(
            {"2026/03/13 09:05:00 ", "From: A\r\nTo: B\r\nAbout: C", "LW01", "", "", "", "7", "C3"});
    }
};

TEST_F(MailReport, BodyForEachStatus)
{
    addCase(kit, "C3", 3, "LW01", "T001", "2026-03-13 08:00:00");
    addCase(kit, "C0", 0, "LW01", "T001", "2026-03-13 10:00:00");
    addCase(kit, "C1", 1, "LW01", "NONE", "2026-03-12 08:00:00", "2026-03-13 09:01:00");
    // The three cases share this text. The second alert's empty message keeps its line, so five
    // breaks stand before the end line, where a message with text would have four after it.
    const QString alertsText =
        "\r\n2026/03/13 09:00:00 \tFrom: Lone Worker\tTo: Alert Centre\tAbout: Lone Worker"
        "\r\nSOS pressed  \r\n\r\n2026/03/13 09:05:00 \tFrom: A\tTo: B\tAbout: C\r\n\r\n\r\n"
        "\r\n\r\nEnd of Alert Report";
    const QString head =
        "ZRV Alert Report for Lone Worker :Lone Worker (LW01) \r\n\r\nMobile Number :0700111222\r\n";
    struct Case
    {
        QString id;
        QString facts;
    };
    // C0 has no owner, and the owner's line stays as six blanks. C1 is closed but has no closing
    // message, so its duration runs to close_date: 08:00 to 09:01 a day later is 1 Day(s) 01 Hours
    // 01 Min(s).
    const Case cases[] = {
        {"C3", "Team : Night Team (T001) \r\nStatus :  Open\r\nOpened :2026/03/13 08:00:00\r\nCurrenly Being "
               "Managed By :Owner Person \r\nCase Duration :0 Day(s) 02 Hours 15 Min(s)\r\n\r\n"},
        {"C0", "Team : Night Team (T001) \r\nStatus :  Open\r\nOpened :2026/03/13 10:00:00\r\n      \r\n"
               "Case Duration :0 Day(s) 00 Hours 15 Min(s)\r\n\r\n"},
        {"C1",
         "Team :  () \r\nStatus :  Closed\r\nOpened :2026/03/12 08:00:00\r\nClosed :2026/03/13 09:01:00\r\n"
         "Case Duration :1 Day(s) 01 Hours 01 Min(s)\r\n\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alert_report_mail_body(kit.access, c.id, alerts).toStdString(),
                  (head + c.facts + alertsText).toStdString())
            << c.id.toStdString();
}

// An alert's text of megabytes goes into the report as its shown part and how much was left out,
// as the console shows it: a mail program would lay the whole out for its reader.
TEST_F(MailReport, ALongAlertTextGoesInAsItsShownPart)
{
    addCase(kit, "C3", 3, "LW01", "T001", "2026-03-13 08:00:00");
    const QString text(5 * 1024 * 1024, 'w');
    alerts.clearRows();
    alerts.appendRow({"2026/03/13 09:00:00 ", "From: Lone Worker", "LW01", "", "", text, "35", "C3"});
    const QString body = alert_report_mail_body(kit.access, "C3", alerts);
    EXPECT_TRUE(body.contains("\r\n" + shownText(text) + "\r\n\r\n\r\n\r\nEnd of Alert Report"))
        << body.right(200).toStdString();
    EXPECT_LT(body.size(), 2 * ShownPart::kShownChars);
}

// The report needs both parts: the first call has alerts but no case row, the second a case row
// but no alerts, and both have to throw.
TEST_F(MailReport, NoCaseRowOrNoAlertFails)
{
    EXPECT_THROW(alert_report_mail_body(kit.access, "missing", alerts), std::exception);
    addCase(kit, "C3", 3, "LW01", "T001", "2026-03-13 08:00:00");
    alerts.clearRows();
    EXPECT_THROW(alert_report_mail_body(kit.access, "C3", alerts), std::exception);
}

// A request that compose_mail accepts, in the order host, sender's name, sender's address,
// recipients, subject and text. The ';' at the end of the recipients must not count as an empty
// address.
mail_request request()
{
    return {"mail.test:2525", "Control Room", "desk@corp.test", "a@x.test; b@y.test;", "ZRV Alert", "Body"};
}

// Gives the header lines up to the blank line. Splitting at LF leaves a CR on the lines but the
// last, whose break is cut off with the blank line.
QList<QByteArray> headers(const QByteArray& message)
{
    return message.left(message.indexOf("\r\n\r\n")).split('\n');
}

TEST(ComposeMail, HeadersAndEnvelope)
{
    // A fixed offset of 3600 seconds gives +0100 in the Date header wherever the test runs.
    const QDateTime date(QDate(2026, 3, 13), QTime(10, 15, 7), QTimeZone(3600));
    mail_request r = request();
    r.recipients = " a@x.test;\r\n b@y.test; ";
    // A break kept in the subject would begin a header line of its own. It becomes one blank, so
    // the Bcc stays part of the subject's text.
    r.subject = "Case 1\r\nBcc: evil@z.test";
    r.fromName = "Smith, John";
    QString error;
    const auto mail = compose_mail(r, date, &error);
    ASSERT_TRUE(mail) << error.toStdString();
    EXPECT_EQ(mail->url, "smtp://mail.test:2525");
    EXPECT_EQ(mail->sender, "desk@corp.test");
    EXPECT_EQ(mail->recipients, (QStringList{"a@x.test", "b@y.test"}));
    const QList<QByteArray> expected{"From: \"Smith, John\" <desk@corp.test>\r",
                                     "To: a@x.test, b@y.test\r",
                                     "Subject: Case 1 Bcc: evil@z.test\r",
                                     "Date: Fri, 13 Mar 2026 10:15:07 +0100\r",
                                     "X-Priority: 1\r",
                                     "MIME-Version: 1.0\r",
                                     "Content-Type: text/plain; charset=UTF-8\r",
                                     "Content-Transfer-Encoding: quoted-printable"};
    EXPECT_EQ(headers(mail->message), expected);

    r.subject = QString::fromUtf8("Zoë's alert");
    r.host = "smtps://mail.test";
    const auto encoded = compose_mail(r, date, &error);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->url, "smtps://mail.test");
    EXPECT_TRUE(encoded->message.contains("Subject: =?UTF-8?B?" +
                                          QString::fromUtf8("Zoë's alert").toUtf8().toBase64() + "?=\r\n"));
}

TEST(ComposeMail, RefusedBoxes)
{
    // Each entry is the valid request with one field changed, so the refusal can be put down to
    // that field. The last has a good address beside the bad one and is still refused whole.
    const std::vector<std::pair<QString, mail_request>> cases = [] {
        std::vector<std::pair<QString, mail_request>> out;
        const auto with = [&](const QString& why, auto change) {
            mail_request r = request();
            change(r);
            out.push_back({why, r});
        };
        with("empty host", [](mail_request& r) { r.host.clear(); });
        with("host with a path", [](mail_request& r) { r.host = "mail.test/x"; });
        with("other scheme", [](mail_request& r) { r.host = "http://mail.test"; });
        with("port out of range", [](mail_request& r) { r.host = "mail.test:70000"; });
        with("sender without @", [](mail_request& r) { r.from = "desk"; });
        with("sender with brackets", [](mail_request& r) { r.from = "<desk@corp.test>"; });
        with("no recipient", [](mail_request& r) { r.recipients = " ; ;"; });
        with("recipient with blank", [](mail_request& r) { r.recipients = "a b@x.test"; });
        with("recipient with two @", [](mail_request& r) { r.recipients = "a@b@x.test"; });
        with("sender not ASCII", [](mail_request& r) { r.from = QString::fromUtf8("désk@corp.test"); });
        with("recipient not ASCII",
             [](mail_request& r) { r.recipients = QString::fromUtf8("a@x.test; ä@x.test"); });
        return out;
    }();
    for (const auto& [why, r] : cases) {
        QString error;
        EXPECT_FALSE(compose_mail(r, QDateTime::currentDateTime(), &error)) << why.toStdString();
        EXPECT_FALSE(error.isEmpty()) << why.toStdString();
    }
}

// The text of encoded words as a reader shows it; plain text stays as it is.
QString decodedHeader(QByteArray value)
{
    value.replace("\r\n ", "");
    static const QRegularExpression word("=\\?UTF-8\\?B\\?([^?]*)\\?=");
    // The bytes of the words are joined before they are decoded, so a character split between two
    // words still comes out right.
    QByteArray utf8;
    qsizetype at = 0;
    // Latin-1 gives one character a byte, so the match positions can index value directly.
    for (const QRegularExpressionMatch& m : word.globalMatch(QString::fromLatin1(value))) {
        utf8 += value.mid(at, m.capturedStart() - at) + QByteArray::fromBase64(m.captured(1).toLatin1());
        at = m.capturedEnd();
    }
    return QString::fromUtf8(utf8 + value.mid(at));
}

// The subjects test different folds: words has blanks to break at, word is 1200 characters without
// one, and the last needs encoding. The 60 recipients come to over 2500 characters in one header.
TEST(ComposeMail, LongHeadersFitTheirLines)
{
    QStringList recipients;
    for (int i = 0; i < 60; ++i)
        recipients << QString("recipient.number.%1@long-domain-name.test").arg(i);
    const QString words = QString("alert ").repeated(200).trimmed();
    const QString word = QString(1200, 'x');
    const QString name = QString("Control, Room ").repeated(80).trimmed();
    for (const QString& subject : {words, word, QString::fromUtf8("Zoë ").repeated(300)}) {
        mail_request r = request();
        r.subject = subject;
        r.fromName = name;
        r.recipients = recipients.join(';');
        QString error;
        const auto mail = compose_mail(r, QDateTime::currentDateTime(), &error);
        ASSERT_TRUE(mail) << error.toStdString();
        EXPECT_EQ(mail->recipients, recipients);
        const QByteArray head = mail->message.left(mail->message.indexOf("\r\n\r\n"));
        // 998 is the mail standard's limit for a line without its CR LF; the CR left by the split
        // is taken off the count.
        for (const QByteArray& line : head.split('\n'))
            EXPECT_LE(line.size() - line.endsWith('\r'), 998) << line.left(40).toStdString();
        const qsizetype subjectStart = head.indexOf("Subject: ") + 9;
        const qsizetype subjectEnd = head.indexOf("\r\nDate: ");
        EXPECT_EQ(decodedHeader(head.mid(subjectStart, subjectEnd - subjectStart)).toStdString(),
                  subject.toStdString());
        const qsizetype toEnd = head.indexOf("\r\nSubject: ");
        const qsizetype toStart = head.indexOf("\r\nTo: ") + 6;
        // CR LF alone is taken out here, since the blank that starts a folded line belongs to the
        // ', ' between two addresses.
        EXPECT_EQ(head.mid(toStart, toEnd - toStart).replace("\r\n", ""), recipients.join(", ").toLatin1());
        const qsizetype fromEnd = head.indexOf(" <desk@corp.test>\r\nTo: ");
        EXPECT_EQ(decodedHeader(head.mid(6, fromEnd - 6)).toStdString(), name.toStdString());
    }
}

TEST(ComposeMail, QuotedPrintableKeepsEveryByte)
{
    struct Case
    {
        QByteArray text;
        QByteArray encoded;
    };
    // Blanks and tabs stay as they are inside a line, but the last one before a break or the end
    // is encoded: two blanks become one blank and =20. Eighty letters break after 75, since the =
    // of the soft break is the line's 76th character.
    const Case cases[] = {
        {"a\tb\r\nc", "a\tb\r\nc"},
        {"trailing  \r\nx\t", "trailing =20\r\nx=09"},
        {"1=1", "1=3D1"},
        {QString::fromUtf8("é").toUtf8(), "=C3=A9"},
        {QByteArray(80, 'a'), QByteArray(75, 'a') + "=\r\n" + QByteArray(5, 'a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quoted_printable(c.text), c.encoded) << c.text.toStdString();
}

} // namespace
