/*
 * Translates a window's captions in place from Qt translation packs and lists the packs in a
 * folder. For a window, the pack is loaded or taken from the cache, and then the window and all
 * its descendants are visited. Each object yields pairs of a getter and a setter for its captions,
 * and the text looked up goes in through the setter. The captions first seen stay on the object as
 * a property, which is the source for each later language.
 */
#include "common/ui/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTabWidget>
#include <QTranslator>

#include <functional>
#include <vector>

namespace {

// The captions as the window was built, kept on each object so that a later pass for another
// language translates from them and not from an earlier translation.
const char* const kBuiltCaptions = "dv_built_captions";

struct Caption
{
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

// The order of the entries matters, as translate pairs them with the stored texts by position. The
// type tests add up: a push button inside a window gives two entries, its tool tip and its text.
// The lambdas hold the bare object pointer, so the list must not outlive the object.
std::vector<Caption> captionsOf(QObject* object)
{
    std::vector<Caption> captions;
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (widget->isWindow())
            captions.push_back({[widget] { return widget->windowTitle(); },
                                [widget](const QString& t) { widget->setWindowTitle(t); }});
        captions.push_back(
            {[widget] { return widget->toolTip(); }, [widget](const QString& t) { widget->setToolTip(t); }});
    }
    if (auto* label = qobject_cast<QLabel*>(object))
        captions.push_back(
            {[label] { return label->text(); }, [label](const QString& t) { label->setText(t); }});
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        captions.push_back(
            {[button] { return button->text(); }, [button](const QString& t) { button->setText(t); }});
    if (auto* group = qobject_cast<QGroupBox*>(object))
        captions.push_back(
            {[group] { return group->title(); }, [group](const QString& t) { group->setTitle(t); }});
    if (auto* menu = qobject_cast<QMenu*>(object))
        captions.push_back(
            {[menu] { return menu->title(); }, [menu](const QString& t) { menu->setTitle(t); }});
    if (auto* action = qobject_cast<QAction*>(object))
        captions.push_back(
            {[action] { return action->text(); }, [action](const QString& t) { action->setText(t); }});
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        for (int i = 0; i < tabs->count(); ++i)
            captions.push_back({[tabs, i] { return tabs->tabText(i); },
                                [tabs, i](const QString& t) { tabs->setTabText(i, t); }});
    }
    return captions;
}

void translate(QObject* object, const QTranslator& pack, const char* context)
{
    const std::vector<Caption> captions = captionsOf(object);
    QStringList built = object->property(kBuiltCaptions).toStringList();
    // On the first pass the property is missing, so an empty list meets, say, two captions of a
    // button, and the texts are stored before any of them is overwritten.
    if (built.size() != qsizetype(captions.size())) {
        built.clear();
        for (const Caption& caption : captions)
            built << caption.get();
        object->setProperty(kBuiltCaptions, built);
    }
    for (size_t i = 0; i < captions.size(); ++i) {
        const QString& source = built[qsizetype(i)];
        // A caption that was empty when stored is left alone, so a text the program has put there
        // since is not wiped.
        if (source.isEmpty())
            continue;
        const QString translated = pack.translate(context, source.toUtf8().constData());
        captions[i].set(translated.isEmpty() ? source : translated);
    }
}

} // namespace

QString languageFolder(const QString& programFolder)
{
    return programFolder + QStringLiteral("/lpk");
}

cls_language::cls_language(QString languageFolder) : m_folder(std::move(languageFolder)) {}

cls_language::~cls_language() = default;

// Loads a pack on first use and keeps it in the map, which owns it; entries are not removed, so
// the pointer holds as long as this object. A failed load is not remembered, and the next call
// tries the file again.
const QTranslator* cls_language::pack(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return nullptr;
    auto found = m_packs.find(name);
    if (found == m_packs.end()) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(name, m_folder))
            return nullptr;
        found = m_packs.emplace(name, std::move(translator)).first;
    }
    return found->second.get();
}

void cls_language::process_form(QWidget& form, const QString& packName)
{
    const QTranslator* translator = pack(packName);
    if (!translator)
        return;
    // The whole window shares one context, so a child's own object name plays no part in the
    // lookup. A window without a name falls back to its class name.
    const QByteArray context =
        form.objectName().isEmpty() ? QByteArray(form.metaObject()->className()) : form.objectName().toUtf8();
    translate(&form, *translator, context.constData());
    for (QObject* child : form.findChildren<QObject*>())
        translate(child, *translator, context.constData());
}

void cls_language::load_language_files(QComboBox& displayNames, QComboBox& packNames, const QString& folder)
{
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name)) {
        // This translator only serves to test the file and read its language; it is not kept.
        QTranslator translator;
        if (!translator.load(file.absoluteFilePath()))
            continue;
        const QString name = file.completeBaseName();
        // A pack that declares the language "de" is listed as "Deutsch"; one that declares none is
        // listed by its file name.
        const QString language =
            translator.language().isEmpty() ? name : QLocale(translator.language()).nativeLanguageName();
        displayNames.addItem(language.isEmpty() ? name : language);
        packNames.addItem(name);
    }
}
