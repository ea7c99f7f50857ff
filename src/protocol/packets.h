#pragma once

#include <QString>
#include <QStringList>

// Builders of every packet text exchanged with the alerting server, without the ending NUL
// (wire::toWire adds it). The "MSG" line is built from a message record by msg_to_packet.
namespace packets {

// Every code that the connection sends or handles.
const QStringList& knownCodes();
bool isKnownCode(const QString& code);

// Client to server.
QString LGR(const QString& userName, const QString& password, const QString& programVersion,
            double dataVersion);
QString ACK();
QString SSF();
QString SAK(const QString& ownPublicId, const QString& fileName, qint32 fileSequence);
QString SAF(const QString& ownPublicId, const QString& fileName, qint32 fileSequence);

// The fields of a login answer after the code; the credentials are already scrambled and
// hex-encoded. fieldCount (6, 10 or 14, the code included) says how much is sent.
struct LoginAnswer
{
    QString public_id;
    QString field2;
    QString field3;
    QString server_date;
    QString server_time;
    QString sql_driver;
    QString sql_server;
    QString sql_uid;
    QString sql_pwd;
    QString ssh_host;
    QString field11;
    QString ssh_rport;
    QString ssh_password;
    int fieldCount = 14;
};

// Server to client.
QString RSD();
QString LTS(const QString& ownPublicId);
QString RLT();
QString ALU(const QStringList& publicIds);
QString UOL(const QString& publicId);
QString UOF(const QString& publicId);
QString HLO();
QString LFA();
QString LNP(const QString& reason);
QString LGT(const LoginAnswer& answer);
QString LGS(const LoginAnswer& answer, const QString& syncDataVersion, const QString& lastField);
QString LTA(const QString& ownPublicId);
QString LGF();
QString LGB(const QString& newConnectionAddress);
QString HLT();
QString RES();
// "EXE" and "DBS" are built by ExeAnnouncement and DbsAnnouncement (protocol/rawmodes.h).

} // namespace packets
