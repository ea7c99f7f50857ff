#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class GridModel;

namespace localdb {
class DataAccess;
}

// The plain-text report of a case that the e-mail window sends: the case's facts, then every
// alert of the alerts grid. Throws when the case has no row or the grid no alert.
QString alert_report_mail_body(localdb::DataAccess& access, const QString& caseId, const GridModel& alerts);

// "ZRV Alert for <name> (<phone>), Case ID <case id>".
QString alert_report_subject(const QString& accountName, const QString& phone, const QString& caseId);

// What the e-mail window hands to the mailer.
struct mail_request
{
    QString host;
    QString fromName;
    QString from;
    QString recipients;
    QString subject;
    QString body;
};

// A mail ready for the SMTP dialogue: where it goes and its bytes.
struct smtp_mail
{
    // "smtp://host[:port]" or "smtps://host[:port]".
    QString url;
    QString sender;
    QStringList recipients;
    QByteArray message;
};

// The mail of a request, or why it cannot go: an SMTP host that is not host[:port] (after an
// optional "smtp://" or "smtps://"), a sender or recipient that is not one plain address, or no
// recipient. Header values have their line breaks made blanks; non-ASCII ones, and ones too long
// for a header line, are encoded and folded.
std::optional<smtp_mail> compose_mail(const mail_request& request, const QDateTime& date, QString* error);

// One address: one "@", with text on both sides, ASCII only, and no blank, angle bracket or
// control character.
bool plain_address(const QString& address);

// The recipients of the "Recipient's" box: its ";" entries without surrounding blanks and line
// breaks, empty ones skipped.
QStringList recipient_list(const QString& box);

// The body in quoted-printable form, CR LF line ends kept as line ends.
QByteArray quoted_printable(const QByteArray& text);
