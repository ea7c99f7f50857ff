#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The text and value rules of the packets exchanged with the alerting server.
namespace wire {

inline constexpr QChar kFieldSeparator = u'\t';

// A received packet's bytes as text (Windows-1252, one character per byte).
QString packetText(QByteArrayView bytes);
// A packet text as it goes on the socket: one byte per character, then the ending NUL.
QByteArray toWire(const QString& text);

// Every field of a packet, empty ones included; field 0 is the packet code.
QStringList splitFields(const QString& text);
QString joinFields(const QStringList& fields);

// The first three characters, compared with the known codes letter case included.
QString packetCode(const QString& text);

// "True" or "False".
QString writeBoolean(bool value);
// "True" or "False" in any letter case, or a number (non-zero is true).
std::optional<bool> readBoolean(QStringView text);
// Whole decimal numbers within the type's range; blanks around them are allowed.
std::optional<qint16> readInt16(QStringView text);
std::optional<qint32> readInt32(QStringView text);

// The data version, written and read with the system's decimal separator.
QString writeDataVersion(double version);
std::optional<double> readDataVersion(QStringView text);

// The packet text with its credential fields replaced, for the event log.
QString maskCredentials(const QString& text);

} // namespace wire
