#include "protocol/fields.h"

#include "common/cp1252.h"

#include <QLocale>

#include <limits>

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

// Plain digits, the form nearly every number on the wire takes, read without the locale
// machinery: no more digits than the type always holds, no sign, no blanks. Anything else is
// left to the general reading, which gives the same value for these.
template <typename Number> std::optional<Number> plainDigits(QStringView text)
{
    if (text.isEmpty() || text.size() > std::numeric_limits<Number>::digits10)
        return std::nullopt;
    Number value = 0;
    for (const QChar c : text) {
        const char16_t digit = c.unicode() - u'0';
        if (digit > 9)
            return std::nullopt;
        value = Number(value * 10 + digit);
    }
    return value;
}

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
    // The words as they are written, before any blank or letter case is looked at.
    if (text == u"True")
        return true;
    if (text == u"False")
        return false;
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
    if (const auto plain = plainDigits<qint16>(text))
        return plain;
    bool ok = false;
    const short value = text.trimmed().toShort(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<qint32> readInt32(QStringView text)
{
    if (const auto plain = plainDigits<qint32>(text))
        return plain;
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
