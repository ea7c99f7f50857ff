/*
 * Puts together the text of each packet as a code followed by its fields, or as the bare code
 * where there are none. The builders keep no state, so they can be called in any order. Both login
 * answers draw on one ordered field list, cut to the requested length before it is joined. ALU and
 * LTA build their text by hand, because their shape is not a fixed joined list.
 */
#include "protocol/packets.h"

#include "protocol/fields.h"

#include <algorithm>

namespace packets {

namespace {

QString join(std::initializer_list<QString> fields)
{
    return wire::joinFields(QStringList(fields));
}

QStringList loginAnswerFields(const QString& code, const LoginAnswer& answer)
{
    // The order here is the order on the wire, so a field moved or inserted shifts every later one
    // for the receiver.
    QStringList fields = {code,
                          answer.public_id,
                          answer.field2,
                          answer.field3,
                          answer.server_date,
                          answer.server_time,
                          answer.sql_driver,
                          answer.sql_server,
                          answer.sql_uid,
                          answer.sql_pwd,
                          answer.ssh_host,
                          answer.field11,
                          answer.ssh_rport,
                          answer.ssh_password};
    // The count includes the code: 6 sends up to server_time, 10 up to sql_pwd, 14 everything. The
    // clamp keeps at least the code and the public id and never asks for more than the list holds.
    return fields.mid(0, std::clamp(answer.fieldCount, 2, int(fields.size())));
}

} // namespace

const QStringList& knownCodes()
{
    // Built once at the first call, so the returned reference stays valid for later callers.
    static const QStringList codes = {"LGR", "ACK", "SSF", "SAK", "SAF", "MSG", "RSD", "EXE",
                                      "LTS", "RLT", "ALU", "UOL", "UOF", "HLO", "LFA", "LNP",
                                      "LGT", "LGS", "LTA", "LGF", "LGB", "HLT", "RES", "DBS"};
    return codes;
}

bool isKnownCode(const QString& code)
{
    return knownCodes().contains(code, Qt::CaseSensitive);
}

QString LGR(const QString& userName, const QString& password, const QString& programVersion,
            double dataVersion)
{
    return join({"LGR", userName, password, "1", programVersion, wire::writeDataVersion(dataVersion), "0"});
}

QString ACK()
{
    return QStringLiteral("ACK");
}

QString SSF()
{
    return QStringLiteral("SSF");
}

QString SAK(const QString& ownPublicId, const QString& fileName, qint32 fileSequence)
{
    return join({"SAK", ownPublicId, fileName, QString::number(fileSequence)});
}

QString SAF(const QString& ownPublicId, const QString& fileName, qint32 fileSequence)
{
    return join({"SAF", ownPublicId, fileName, QString::number(fileSequence)});
}

QString RSD()
{
    return QStringLiteral("RSD");
}

QString LTS(const QString& ownPublicId)
{
    return join({"LTS", ownPublicId});
}

QString RLT()
{
    return QStringLiteral("RLT");
}

QString ALU(const QStringList& publicIds)
{
    QString text = QStringLiteral("ALU");
    // The separator goes before each id, so an empty list gives the bare "ALU" and nothing trails
    // the last id.
    for (const QString& id : publicIds)
        text += wire::kFieldSeparator + id;
    return text;
}

QString UOL(const QString& publicId)
{
    return join({"UOL", publicId});
}

QString UOF(const QString& publicId)
{
    return join({"UOF", publicId});
}

QString HLO()
{
    return QStringLiteral("HLO");
}

QString LFA()
{
    return QStringLiteral("LFA");
}

QString LNP(const QString& reason)
{
    return join({"LNP", reason});
}

QString LGT(const LoginAnswer& answer)
{
    return wire::joinFields(loginAnswerFields("LGT", answer));
}

QString LGS(const LoginAnswer& answer, const QString& syncDataVersion, const QString& lastField)
{
    QStringList fields = loginAnswerFields("LGS", answer);
    // Appended after the cut, so their positions follow fieldCount: 14 and 15 for a full answer, 6
    // and 7 for a short one.
    fields << syncDataVersion << lastField;
    return wire::joinFields(fields);
}

// The client reads the public id as the four characters right after the code.
QString LTA(const QString& ownPublicId)
{
    // Joining as the other builders do would put a separator between the code and the id.
    return QStringLiteral("LTA") + ownPublicId;
}

QString LGF()
{
    return QStringLiteral("LGF");
}

QString LGB(const QString& newConnectionAddress)
{
    return join({"LGB", newConnectionAddress});
}

QString HLT()
{
    return QStringLiteral("HLT");
}

QString RES()
{
    return QStringLiteral("RES");
}

} // namespace packets
