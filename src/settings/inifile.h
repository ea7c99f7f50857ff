#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A Windows private-profile file: sections and keys found without regard to letter case, a
// missing or empty value reads as empty, lines that are not touched keep their bytes. Text is
// Windows-1252 with CR LF line ends.
class IniFile
{
public:
    // Values longer than this come back cut, as the platform's reader cuts them.
    static constexpr qsizetype kMaxValueLength = 2047;

    // A missing or unreadable file loads as empty.
    void load(const QString& path);
    void parse(const QByteArray& bytes);

    QString value(const QString& section, const QString& key) const;
    // Replaces the value in place, appends the key to its section, or the section to the file.
    // A key or value with CR, LF or NUL would inject lines: it is refused with false.
    bool setValue(const QString& section, const QString& key, const QString& value);

    QByteArray serialise() const;
    // Writes the whole file to a temporary file and renames it over path, mode 0600.
    // error, when given, receives why a failed save failed.
    bool save(const QString& path, QString* error = nullptr) const;

private:
    struct Line
    {
        QString key; // empty for comments and blank lines
        QString value;
        QByteArray raw;
    };
    struct Section
    {
        QString name;
        QByteArray header;
        std::vector<Line> lines;
    };

    const Section* findSection(const QString& name) const;

    std::vector<Line> m_preamble;
    std::vector<Section> m_sections;
};
