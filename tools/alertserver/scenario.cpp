/*
 * Turns scenario text into steps, one for each line that is neither blank nor a comment. A line is
 * split into byte arguments, the placeholders in them are expanded, and the command word decides
 * how the remaining arguments are read. The helpers throw a Fault on bad input, which
 * parseScenario() catches and reports with its line number, giving up at the first one. Files
 * named in a scenario are read here, during parsing, so the finished steps hold their bytes.
 */
#include "alertserver/scenario.h"

#include "common/cp1252.h"
#include "common/crc32.h"
#include "settings/crypto.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

using Kind = ScenarioStep::Kind;

// Carries only the wording of a fault; the helpers that throw it do not know the line number,
// which parseScenario() adds.
struct Fault
{
    QString text;
};

// Gives -1 for a character that is no hex digit, because indexOf() does; callers test for a
// negative value.
int hexValue(QChar c)
{
    return int(QStringLiteral("0123456789abcdef").indexOf(c.toLower()));
}

// Splits a line into arguments, each as wire bytes.
QList<QByteArray> tokenize(const QString& line)
{
    QList<QByteArray> tokens;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i].isSpace())
            ++i;
        if (i >= line.size())
            break;
        QByteArray token;
        bool quoted = false;
        bool started = false;
        while (i < line.size() && (quoted || !line[i].isSpace())) {
            const QChar c = line[i++];
            started = true;
            if (c == u'"') {
                // Quotes only switch the splitting at blanks off and on and may start inside a
                // word: 2="a b" becomes the single argument 2=a b.
                quoted = !quoted;
                continue;
            }
            if (c != u'\\') {
                token += cp1252::fromUnicode(QString(c));
                continue;
            }
            if (i >= line.size())
                throw Fault{"a line ends in \\"};
            const QChar e = line[i++];
            switch (e.unicode()) {
            case 't':
                token += '\t';
                break;
            case 'n':
                token += '\n';
                break;
            case 'r':
                token += '\r';
                break;
            case '0':
                token += '\0';
                break;
            case '\\':
                token += '\\';
                break;
            case '"':
                token += '"';
                break;
            case 'x': {
                const int hi = i < line.size() ? hexValue(line[i]) : -1;
                const int lo = i + 1 < line.size() ? hexValue(line[i + 1]) : -1;
                if (hi < 0 || lo < 0)
                    throw Fault{"\\x needs two hex digits"};
                // For \x41 this is 4 * 16 + 1 = 65, the letter A.
                token += char(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                throw Fault{QStringLiteral("unknown escape \\%1").arg(e)};
            }
        }
        if (quoted)
            throw Fault{"a quote is not closed"};
        if (started)
            tokens.append(token);
    }
    return tokens;
}

// An absolute path is used as it stands, since QDir::filePath() leaves it alone. An empty file is
// no fault and gives no bytes.
QByteArray readWhole(const ScenarioOptions& options, const QByteArray& path)
{
    const QString name = QDir(options.baseFolder).filePath(cp1252::toUnicode(path));
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw Fault{QStringLiteral("cannot read %1").arg(name)};
    return file.readAll();
}

// Copies the text between the placeholders and puts each result in place of its match: with a file
// f of 12 bytes, a{size:f}b becomes a12b. Results are not searched for further placeholders.
QByteArray expand(const QByteArray& token, const ScenarioOptions& options)
{
    // {date} and {time} have no colon and do not match, so they stay in the packet until it is
    // sent. An argument ends at the first closing brace.
    static const QRegularExpression pattern(QStringLiteral("\\{(scramble|crc32|size):([^}]*)\\}"));
    const QString text = cp1252::toUnicode(token);
    QString result;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += text.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(1);
        const QByteArray argument = cp1252::fromUnicode(m.captured(2));
        if (name == "scramble") {
            cls_crypto crypto(options.crypto);
            QString plain = m.captured(2);
            result += crypto.hex_encode(crypto.encrypt(plain));
        } else if (name == "crc32") {
            result += cls_crc32::toText(cls_crc32().GetByteArrayCrc32(readWhole(options, argument)));
        } else {
            result += QString::number(readWhole(options, argument).size());
        }
    }
    // A match ends beyond position 0, so 0 means there was none, and the bytes go back untouched
    // instead of through the text conversion.
    if (last == 0)
        return token;
    result += text.mid(last);
    return cp1252::fromUnicode(result);
}

// Refuses negative values too, which keeps -1 free in fieldCount for "no count asked".
int number(const QByteArray& text, const char* what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        throw Fault{
            QStringLiteral("%1 must be a whole number, not \"%2\"").arg(what, QString::fromUtf8(text))};
    return value;
}

bool isDigits(const QByteArray& text)
{
    // The test for empty is needed: all_of() is true for no characters, and a token without a key
    // would pass as a field number.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads the key=value options of a step; a token that is no option goes to rest.
void readOptions(ScenarioStep& step, const QList<QByteArray>& tokens, QList<QByteArray>* rest)
{
    for (const QByteArray& token : tokens) {
        const int eq = token.indexOf('=');
        // A token without "=", or beginning with it, gets an empty key and so matches no option.
        // Only the first "=" splits: 2=a=b checks field 2 for a=b.
        const QByteArray key = eq > 0 ? token.left(eq) : QByteArray();
        const QByteArray value = token.mid(eq + 1);
        if (key == "timeout") {
            step.timeoutMs = number(value, "timeout");
        } else if (key == "delay") {
            step.delayMs = number(value, "delay");
        } else if (key == "fields") {
            step.fieldCount = number(value, "fields");
        } else if (key == "pieces") {
            // An empty item, as in 3,,5, is a fault, since number() rejects empty text.
            for (const QByteArray& piece : value.split(','))
                step.pieces.append(number(piece, "a piece size"));
        } else if (step.kind == Kind::Expect && isDigits(key)) {
            // Numeric keys are checks for expect alone; in other steps such a token is an ordinary
            // argument.
            step.checks.push_back({number(key, "a field number"), value});
        } else if (rest) {
            // The quotes are gone by now, so even a quoted delay=5 has been taken as an option
            // above and does not get here.
            rest->append(token);
        } else {
            throw Fault{QStringLiteral("unexpected argument \"%1\"").arg(cp1252::toUnicode(token))};
        }
    }
}

ScenarioStep parseLine(const QString& line, const ScenarioOptions& options)
{
    // The caller passes trimmed lines that are not empty, so there is at least one token for
    // takeFirst() below. Expanding after the split keeps a result with blanks in it one argument.
    QList<QByteArray> tokens = tokenize(line);
    for (QByteArray& token : tokens)
        token = expand(token, options);
    const QByteArray command = tokens.takeFirst();
    ScenarioStep step;
    QList<QByteArray> rest;
    const auto needOne = [&](const char* what) {
        if (rest.size() != 1)
            throw Fault{QStringLiteral("%1 needs exactly one %2").arg(QString::fromLatin1(command), what)};
        return rest.first();
    };

    if (command == "expect_connect" || command == "expect_close" || command == "close") {
        step.kind = command == "close"          ? Kind::Close
                    : command == "expect_close" ? Kind::ExpectClose
                                                : Kind::ExpectConnect;
        // With no list for the rest, a stray argument is a fault.
        readOptions(step, tokens, nullptr);
    } else if (command == "expect") {
        step.kind = Kind::Expect;
        if (tokens.isEmpty())
            throw Fault{"expect needs a packet code"};
        step.code = tokens.takeFirst();
        readOptions(step, tokens, nullptr);
    } else if (command == "send") {
        step.kind = Kind::Send;
        if (tokens.isEmpty())
            throw Fault{"send needs a packet code"};
        // Options are not read here, so a field such as timeout=5 is sent as it stands. The fields
        // A and B give four bytes: A, TAB, B, NUL.
        step.bytes = tokens.join('\t') + '\0';
    } else if (command == "raw" || command == "rawfile") {
        step.kind = Kind::Raw;
        readOptions(step, tokens, &rest);
        step.bytes = command == "raw" ? needOne("text") : readWhole(options, needOne("path"));
    } else if (command == "sleep" || command == "silent" || command == "heartbeat") {
        step.kind = command == "sleep" ? Kind::Sleep : command == "silent" ? Kind::Silent : Kind::Heartbeat;
        if (step.kind == Kind::Heartbeat)
            readOptions(step, tokens, &rest);
        else
            rest = tokens;
        // Whole-number division: 1000 ms at speed 3 lasts 333 ms, and a duration below the factor
        // becomes 0. The lower bound of 1 prevents a division by zero.
        step.durationMs = number(needOne("duration"), "duration") / std::max(options.speed, 1);
    } else if (command == "hold") {
        step.kind = Kind::Hold;
        rest = tokens;
        step.code = needOne("cue");
    } else {
        throw Fault{QStringLiteral("unknown command \"%1\"").arg(QString::fromUtf8(command))};
    }
    return step;
}

} // namespace

// All or nothing: one bad line discards the steps before it. A text without commands is valid and
// gives an empty list.
std::optional<std::vector<ScenarioStep>> parseScenario(const QString& text, const ScenarioOptions& options,
                                                       QString* error)
{
    std::vector<ScenarioStep> steps;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also takes off the carriage return of a file with Windows line ends.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        try {
            ScenarioStep step = parseLine(line, options);
            // Blank and comment lines are counted too, so the number matches what an editor shows.
            step.line = i + 1;
            step.source = line;
            steps.push_back(std::move(step));
        } catch (const Fault& fault) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(fault.text);
            return std::nullopt;
        }
    }
    return steps;
}

qint64 pauseMs(const ScenarioStep& step)
{
    switch (step.kind) {
    case ScenarioStep::Kind::Send:
    case ScenarioStep::Kind::Raw:
        // Two pieces with a delay of 20 ms count as 40 ms, though no pause follows the piece that
        // ends the packet. Widening first keeps a long delay from overflowing an int.
        return qint64(step.delayMs) * step.pieces.size();
    case ScenarioStep::Kind::Sleep:
    case ScenarioStep::Kind::Silent:
        return step.durationMs;
    default:
        return 0;
    }
}
