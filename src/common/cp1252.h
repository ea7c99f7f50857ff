#pragma once

#include <QByteArray>
#include <QString>

// The single-byte Windows-1252 code page used on the wire, in the settings file and in the
// event log. Every one of the 256 bytes maps to one character and back again: the five bytes
// the code page leaves undefined map to the C1 controls of the same value.
namespace cp1252 {

QString toUnicode(const QByteArray& bytes);
QString toUnicode(const char* data, qsizetype size);

// Characters outside the code page become '?'.
QByteArray fromUnicode(const QString& text);

// True when every character of text has a byte in the code page.
bool canEncode(const QString& text);

} // namespace cp1252
