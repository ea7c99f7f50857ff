/*
 * Drives the mail window's logic, without its widgets, through a real CurlMailer against servers
 * on the local machine. A test loads the window for a case, fills the boxes and clicks Send; the
 * window then reports through its changed signal, and the status lines hold the outcome once Send
 * is enabled again. The scripted servers need aiosmtpd, and tests that use them are skipped where
 * it is absent. The boxes outlive a window through email.ini, read on load and written on unload.
 */
#include "cases/caselists.h"
#include "reports/mailreport.h"
#include "reports/sendmail.h"
#include "reports/smtpmailer.h"
#include "reportskit.h"
#include "support/ownclock.h"
#include "support/servers.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>

using namespace reports_test;

namespace {

using testing_support::SmtpServer;

struct Smtp : ::testing::Test
{
    cases_test::CasesKit kit;
    FakeReportConsole console;
    // Short limits, so that a server that never answers is given up well within the wait in
    // send(). The mailer stands before window, which is built with it.
    CurlMailer mailer{CurlMailer::Timeouts{2000, 3000}};
    SendMail window{kit.state, kit.access, kit.lists, console, mailer};

    Smtp()
    {
        console.profile = QStringList{"Lone Worker", "0700111222"};
        addTeam(kit, "T001", "Night Team");
        addCase(kit, "C3", 3, "LW01", "T001", "2026-03-13 08:00:00");
        kit.state.appSettings.selected_case.case_id = "C3";
        console.history["C3"] = {{"2026/03/13 09:00:00 ", "SOS  "}};
        kit.lists.showTab(CaseLists::White);
        // Loading comes before the boxes are filled because it reads them from email.ini and would
        // replace what was typed.
        window.Form_Load();
        window.smtp = "127.0.0.1:1";
        window.fromName = "Smith, John";
        window.from = "desk@corp.test";
        // Recipients as typed over two lines, each closed by a semicolon; both the mail and
        // email.ini have to cope with the line break.
        window.to = "a@x.test;\r\nb@y.test;";
    }
    // Sends and waits for Send to come back.
    void send()
    {
        window.cmdSendMailSend_Click();
        QEventLoop loop;
        // Bounds the wait at ten seconds. Running out is no failure here; the caller sees it in
        // sendEnabled() or the status lines.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // The loop is the connection's context, so the connection ends with it and the lambda
        // never touches a loop that is gone.
        QObject::connect(&window, &SendMail::changed, &loop, [&] {
            if (window.sendEnabled())
                loop.quit();
        });
        // A mail refused at once has enabled Send before the loop could start, and no further
        // signal would come to end it.
        if (!window.sendEnabled())
            loop.exec();
    }
    QString failure() const
    {
        // Empty when no line holds the failure text, so isEmpty() means that no failed attempt was
        // reported.
        return window.statusLines()
            .filter("Your attempt to send mail failed for the following reason(s): ")
            .value(0);
    }
};

TEST_F(Smtp, DeliversTheReport)
{
    QTemporaryDir dir;
    SmtpServer server(dir.path(), "ok");
    if (!server.available())
        GTEST_SKIP() << "aiosmtpd is not available";
    window.smtp = QString("smtp://127.0.0.1:%1").arg(server.port());
    // A line break in a subject would start a new header. It has to become one blank, leaving a
    // single Subject that merely contains the text "Bcc:".
    window.subject = "Typed\r\nBcc: evil@z.test";
    send();
    ASSERT_EQ(window.statusLines().last(), "Send Successful!")
        << window.statusLines().join('|').toStdString();
    ASSERT_EQ(server.mails(), 1);
    const QJsonObject mail = server.mail(1);
    EXPECT_EQ(mail["from"].toString(), "desk@corp.test");
    EXPECT_EQ(mail["to"].toArray(), (QJsonArray{"a@x.test", "b@y.test"}));
    // MAIL alone, without STARTTLS before it, shows that the mail went over the plain connection.
    EXPECT_EQ(mail["commands"].toArray(), QJsonArray{"MAIL"}) << "a server without TLS still takes the mail";
    EXPECT_FALSE(mail["multipart"].toBool());
    QStringList subjects, types;
    for (const QJsonValue h : mail["headers"].toArray()) {
        if (h[0].toString() == "Subject")
            subjects << h[1].toString();
        if (h[0].toString() == "Content-Type")
            types << h[1].toString();
        if (h[0].toString() == "From") {
            // The comma in the name separates addresses in a header, so the name has to be quoted
            // to remain one sender.
            EXPECT_EQ(h[1].toString(), "\"Smith, John\" <desk@corp.test>");
        }
    }
    EXPECT_EQ(subjects, QStringList{"Typed Bcc: evil@z.test"});
    EXPECT_EQ(types, QStringList{"text/plain; charset=UTF-8"});
    // The body byte for byte, trailing blanks included; the transport ends its last line.
    const QString body = mail["body"].toString();
    // The expected body is built from the same history the window used, so this compares the
    // transport and not the wording.
    GridModel alerts{QStringList()};
    console.draw_history("C3", alerts);
    EXPECT_EQ(body.toStdString(), (alert_report_mail_body(kit.access, "C3", alerts) + "\r\n").toStdString());
    EXPECT_TRUE(body.contains("\r\n2026/03/13 09:00:00 \tFrom: A\tTo: B\tAbout: C\r\nSOS  \r\n\r\n"));

    // The boxes survive in email.ini, the recipients on one line.
    window.Form_Unload();
    // A second window on the same settings sees only what the first wrote on unload, so the unload
    // has to come first.
    SendMail again{kit.state, kit.access, kit.lists, console, mailer};
    again.Form_Load();
    EXPECT_EQ(again.to, "a@x.test; b@y.test;");
    EXPECT_EQ(again.fromName, "Smith, John");
}

TEST_F(Smtp, FailedAttemptsReEnableSend)
{
    // A refused recipient, refused content and a server that says nothing: each ends the attempt
    // at a different stage, and each must give Send back to the same window.
    for (const QString mode : {"rcpt550", "data554", "silent"}) {
        QTemporaryDir dir;
        SmtpServer server(dir.path(), mode);
        if (!server.available())
            GTEST_SKIP() << "aiosmtpd is not available";
        window.smtp = QString("127.0.0.1:%1").arg(server.port());
        send();
        EXPECT_TRUE(window.sendEnabled()) << mode.toStdString();
        EXPECT_FALSE(failure().isEmpty())
            << mode.toStdString() << window.statusLines().join('|').toStdString();
        EXPECT_EQ(server.mails(), 0);
    }
    // A refused port.
    QTcpServer closed;
    // Listening and closing again yields a port number that was just free, so the connection is
    // refused rather than left waiting.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    window.smtp = QString("127.0.0.1:%1").arg(port);
    send();
    EXPECT_FALSE(failure().isEmpty());
}

TEST_F(Smtp, TakesTlsWhereOfferedAndChecksSmtpsCertificates)
{
    // The fixture's certificate is self-made: smtp:// takes it to hide the report, smtps:// refuses it.
    struct Case
    {
        QString mode;
        QString scheme;
        QJsonArray commands;
    };
    const Case cases[] = {
        {"starttls", "smtp://", {"STARTTLS", "MAIL"}},
        {"smtps", "smtps://", {}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        SmtpServer server(dir.path(), c.mode);
        if (!server.available())
            GTEST_SKIP() << "aiosmtpd is not available";
        window.smtp = c.scheme + QString("127.0.0.1:%1").arg(server.port());
        send();
        EXPECT_EQ(server.mail(1)["commands"].toArray(), c.commands) << c.mode.toStdString();
        if (c.commands.isEmpty()) {
            EXPECT_TRUE(failure().contains("certificate")) << window.statusLines().join('|').toStdString();
        } else {
            EXPECT_EQ(window.statusLines().last(), "Send Successful!")
                << window.statusLines().join('|').toStdString();
        }
    }
}

// A server that takes the mail and never answers its final dot.
TEST_F(Smtp, AStuckServerHoldsNeitherSendNorTheExit)
{
    QTemporaryDir dir;
    SmtpServer server(dir.path(), "nodot");
    if (!server.available())
        GTEST_SKIP() << "aiosmtpd is not available";
    const QString host = QString("127.0.0.1:%1").arg(server.port());
    // The time limit bounds the whole dialogue, the farewell included.
    window.smtp = host;
    send();
    EXPECT_TRUE(window.sendEnabled());
    EXPECT_FALSE(failure().isEmpty()) << window.statusLines().join('|').toStdString();

    QString error;
    // The mail is composed and sent without the window here, so that the mailer alone can be
    // destroyed while the server holds it.
    const auto mail = compose_mail({host, "", "desk@corp.test", "a@x.test", "Stuck", "Body"},
                                   QDateTime::currentDateTime(), &error);
    ASSERT_TRUE(mail) << error.toStdString();
    const QString held = dir.filePath("dot");
    // The server leaves this file when a mail reaches its final dot. The first mail's file must
    // go, or the wait below would end before the second mail got there.
    ASSERT_TRUE(QFile::remove(held)) << "the first mail was held at its final dot";
    // Built without the fixture's short limits, so those cannot be what ends the mail early.
    auto stuck = std::make_unique<CurlMailer>();
    ASSERT_TRUE(stuck->send(*mail));
    ASSERT_TRUE(testing_support::waitForOwn([&] { return QFile::exists(held); }));
    QElapsedTimer clock;
    clock.start();
    // Destroying the mailer must abandon the transfer; only this step is timed.
    stuck.reset();
    const qint64 ms = clock.elapsed();
    testing_support::reportMs("abandon_ms", "abandoning a mail held at its final dot", ms);
    EXPECT_LT(ms, kWaitingForTheMailMs) << "the mailer waited for the server";
}

TEST_F(Smtp, RefusedBoxesAndMissingCasesFailWithoutConnecting)
{
    // Nothing accepts from this listener, so a connection made by any attempt in the test would
    // still be pending at the end.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    window.smtp = QString("127.0.0.1:%1").arg(listener.serverPort());
    window.to = "not an address";
    send();
    EXPECT_FALSE(failure().isEmpty());
    window.to = "a@x.test";
    window.smtp.clear();
    send();
    EXPECT_FALSE(failure().isEmpty());

    // A window loaded over the operator messages, or for a case without a row.
    const QString buildFailure = "The following error '";
    // Which list is showing decides what the window loads, so the list is switched first and the
    // window loaded again. The boxes are refilled afterwards because loading reads them anew.
    kit.lists.showTab(CaseLists::OperatorMessages);
    window.Form_Load();
    window.smtp = QString("127.0.0.1:%1").arg(listener.serverPort());
    window.from = "desk@corp.test";
    window.to = "a@x.test";
    send();
    ASSERT_EQ(window.statusLines().size(), 1);
    EXPECT_TRUE(window.statusLines()[0].startsWith(buildFailure));
    // The reason stands between this ending and the prefix above; its wording is left open.
    EXPECT_TRUE(window.statusLines()[0].endsWith("' has occurred while trying send email "));
    kit.lists.showTab(CaseLists::White);
    kit.state.appSettings.selected_case.case_id = "missing";
    window.Form_Load();
    send();
    EXPECT_TRUE(window.statusLines().value(0).startsWith(buildFailure));
    EXPECT_TRUE(window.sendEnabled());
    // Lets the listener notice a connection that has already arrived; without it the next check
    // could pass too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(listener.hasPendingConnections());
}

TEST_F(Smtp, EmailIniRoundTrip)
{
    // Without the file, loading must give empty boxes rather than fail.
    QFile::remove(window.iniPath());
    SendMail fresh{kit.state, kit.access, kit.lists, console, mailer};
    fresh.Form_Load();
    EXPECT_TRUE(fresh.smtp.isEmpty() && fresh.from.isEmpty() && fresh.to.isEmpty() &&
                fresh.fromName.isEmpty());
    // Unloading stores a box as it stands, without judging it as an address, and a long value must
    // come back uncut.
    fresh.to = QString(300, 'r');
    fresh.Form_Unload();
    const QByteArray ini = testing_support::readFile(window.iniPath());
    // The keys are expected even for boxes left empty.
    for (const char* key : {"smtp=", "fromname=", "from=", "to="})
        EXPECT_TRUE(ini.contains(key)) << key;
    SendMail back{kit.state, kit.access, kit.lists, console, mailer};
    back.Form_Load();
    EXPECT_EQ(back.to, QString(300, 'r'));
}

} // namespace
