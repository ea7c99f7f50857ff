#include "protocol/fields.h"

#include "common/cp1252.h"

#include <QLocale>

namespace wire {

namespace {

// Credential field numbers of each login packet.
struct MaskedFields
{
    const char* code;
    std::initializer_list<int> fields;
};

const MaskedFields kMasked[] = {
    {"LGR", {2}},
    {"LGT", {8, 9, 13}},
    {"LGS", {8, 9, 13}},
};

} // namespace

QString packetText(QByteArrayView bytes)
{
    return cp1252::toUnicode(bytes.data(), bytes.size());
}

QByteArray toWire(const QString& text)
{
    QByteArray bytes = cp1252::fromUnicode(text);
    bytes.append('\0');
    return bytes;
}

QStringList splitFields(const QString& text)
{
    return text.split(kFieldSeparator, Qt::KeepEmptyParts);
}

QString joinFields(const QStringList& fields)
{
    return fields.join(kFieldSeparator);
}

QString packetCode(const QString& text)
{
    return text.left(3);
}

QString writeBoolean(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<bool> readBoolean(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number != 0;
}

std::optional<qint16> readInt16(QStringView text)
{
    bool ok = false;
    const short value = text.trimmed().toShort(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<qint32> readInt32(QStringView text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString writeDataVersion(double version)
{
    QString text = QString::number(version, 'g', 15);
    return text.replace(u'.', QLocale::system().decimalPoint());
}

std::optional<double> readDataVersion(QStringView text)
{
    bool ok = false;
    const double value = QLocale::system().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString maskCredentials(const QString& text)
{
    const QString code = packetCode(text);
    for (const MaskedFields& entry : kMasked) {
        if (code != QLatin1String(entry.code))
            continue;
        QStringList fields = splitFields(text);
        for (int field : entry.fields) {
            if (field < fields.size() && !fields[field].isEmpty())
                fields[field] = QStringLiteral("****");
        }
        return joinFields(fields);
    }
    return text;
}

} // namespace wire
