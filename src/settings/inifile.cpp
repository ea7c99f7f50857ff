/*
 * Holds an INI file in memory as sections of lines, each with its original bytes beside the parsed
 * key and value. Reading goes through parse into value; a change goes through setValue, which
 * rebuilds just the affected line, and reaches the disk only with save. Comments, blank lines and
 * unknown text thus survive a round trip, though every line ending becomes CR LF. Section and key
 * names match without regard to letter case, and the first match wins.
 */
#include "settings/inifile.h"

#include "common/cp1252.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Surrounding blanks go; a value quoted at both ends loses its quotes, as the platform's
// reader does it.
QString cleanValue(QString value)
{
    value = value.trimmed();
    // The length test keeps a lone quote, which is its own first and last character. Trimming came
    // first, so blanks inside the quotes stay: '" x "' gives ' x '.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// A line break inside a name or value would be read back as a further line, perhaps even as a
// section header.
bool injects(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

} // namespace

void IniFile::load(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened counts as empty, and earlier content is dropped.
    parse(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

void IniFile::parse(const QByteArray& bytes)
{
    m_preamble.clear();
    m_sections.clear();
    QList<QByteArray> rawLines = bytes.split('\n');
    // Text ending in a line feed splits into one empty piece too many, which would add a blank
    // line at each save.
    if (!rawLines.isEmpty() && rawLines.last().isEmpty())
        rawLines.removeLast();
    for (QByteArray raw : rawLines) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString text = cp1252::toUnicode(raw);
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.contains(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1).trimmed();
            m_sections.push_back({name, raw, {}});
            continue;
        }
        Line line{QString(), QString(), raw};
        // The first equals sign divides, so "a=b=c" gives key "a" and value "b=c". Lines without a
        // key keep an empty one and are skipped in searches.
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq > 0 && !trimmed.startsWith(QLatin1Char(';'))) {
            line.key = text.left(eq).trimmed();
            line.value = cleanValue(text.mid(eq + 1));
        }
        (m_sections.empty() ? m_preamble : m_sections.back().lines).push_back(std::move(line));
    }
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (const Section& section : m_sections) {
        if (sameName(section.name, name))
            return &section;
    }
    return nullptr;
}

QString IniFile::value(const QString& section, const QString& key) const
{
    const Section* found = findSection(section);
    if (!found)
        return QString();
    for (const Line& line : found->lines) {
        if (!line.key.isEmpty() && sameName(line.key, key))
            return line.value.left(kMaxValueLength);
    }
    return QString();
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    if (injects(section) || injects(key) || injects(value) || key.contains(QLatin1Char('=')))
        return false;
    Line fresh{key, value, cp1252::fromUnicode(key + QLatin1Char('=') + value)};
    // The cast is sound because this method is not const.
    Section* target = const_cast<Section*>(findSection(section));
    if (!target) {
        m_sections.push_back({section, cp1252::fromUnicode(QLatin1Char('[') + section + QLatin1Char(']')), {}});
        target = &m_sections.back();
    }
    for (Line& line : target->lines) {
        if (!line.key.isEmpty() && sameName(line.key, key)) {
            // The key keeps the spelling it has in the file.
            line.value = value;
            line.raw = cp1252::fromUnicode(line.key + QLatin1Char('=') + value);
            return true;
        }
    }
    // A new key goes after the section's last key, before any trailing blank lines.
    auto insertAt = target->lines.end();
    // A closing comment line ends the walk, as its bytes are not blank.
    while (insertAt != target->lines.begin() && (insertAt - 1)->key.isEmpty() && (insertAt - 1)->raw.trimmed().isEmpty())
        --insertAt;
    target->lines.insert(insertAt, std::move(fresh));
    return true;
}

QByteArray IniFile::serialise() const
{
    QByteArray out;
    for (const Line& line : m_preamble)
        out += line.raw + "\r\n";
    for (const Section& section : m_sections) {
        out += section.header + "\r\n";
        for (const Line& line : section.lines)
            out += line.raw + "\r\n";
    }
    return out;
}

bool IniFile::save(const QString& path, QString* error) const
{
    QSaveFile file(path);
    // Access is narrowed to the owner before any content is written. The target is replaced only
    // by commit, so a failure earlier in the chain leaves the old file in place.
    const bool saved = file.open(QIODevice::WriteOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0 &&
                       file.write(serialise()) >= 0 && file.commit();
    if (!saved && error)
        *error = file.errorString();
    return saved;
}
