#pragma once

#include <QString>

#include <map>
#include <memory>

class QComboBox;
class QTranslator;
class QWidget;

// The folder of the language packs below the program folder.
QString languageFolder(const QString& programFolder);

// The translation component. A language pack is a Qt translation file "<pack>.qm" in the
// language folder; its messages are grouped by window (the window's object name) and keyed by
// the caption the window was built with.
class cls_language
{
public:
    explicit cls_language(QString languageFolder);
    ~cls_language();

    // Translates the captions of form and its controls in place for pack. A pack that cannot be
    // loaded (or an empty name) leaves the captions as they are; a caption the pack does not
    // translate shows as it was built.
    void process_form(QWidget& form, const QString& pack);

    // Adds one entry per pack found in folder, in name order: its display name to displayNames
    // and its pack name to packNames, entry for entry.
    void load_language_files(QComboBox& displayNames, QComboBox& packNames, const QString& folder);

private:
    const QTranslator* pack(const QString& name);

    QString m_folder;
    std::map<QString, std::unique_ptr<QTranslator>> m_packs;
};
