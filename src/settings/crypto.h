#pragma once

#include "common/records.h"

#include <QString>

#include <optional>
#include <random>

class EventLog;

// Reversible scrambling of short texts, as the alerting server does it, and the hex form in
// which scrambled text is stored and sent. Texts are handled by their Windows-1252 codes.
class cls_crypto
{
public:
    explicit cls_crypto(const crypto_constants& constants = crypto_constants(),
                        std::optional<unsigned> seed = std::nullopt);

    // Scrambles the trimmed text; text itself is trimmed as well. Empty when a shifted code
    // leaves the code page.
    QString encrypt(QString& text);
    // Empty when the text is not a scrambled text that fits the constants.
    QString decrypt(const QString& text) const;
    // Two upper-case hex digits per code.
    QString hex_encode(const QString& text) const;
    // The decoded codes; text itself when any pair is not hexadecimal.
    QString hex_decode(const QString& text) const;

    // Failure texts, as the remembered-login pair logs them.
    static const QString kInvalidArgument;

private:
    crypto_constants m_constants;
    std::mt19937 m_random;
    bool m_seeded;
};

// The second pair, which serves only the remembered login, with its own hex form
// ("A " to "F " for the codes 10 to 15).
namespace modFunctions {

QString encrypt(EventLog& log, const crypto_constants& constants, QString& text);
QString decrypt(EventLog& log, const crypto_constants& constants, const QString& text);
QString text_to_hex(const QString& text);
QString hex_to_text(const QString& text);
// The stored form of a remembered login text: scrambled without its outer blanks, then hex.
QString login_hex_text(EventLog& log, const crypto_constants& constants, const QString& text);

} // namespace modFunctions
