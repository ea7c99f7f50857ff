/*
 * Checks the translation of windows from .qm packs and the listing of the packs in a folder.
 * LoginLikeWindow builds a dialog with known captions, process_form puts a pack's texts on it, and
 * captions() returns them in a fixed order for comparison. A caption that a pack lacks shows its
 * built-in text, even after another pack had changed it.
 */
#include "common/ui/language.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const QString kPacks = QStringLiteral(DV_TEST_LPK);

struct LoginLikeWindow
{
    LoginLikeWindow()
    {
        window.setObjectName(QStringLiteral("frmLogin"));
        window.setWindowTitle(QStringLiteral("Login"));
        userName = new QLabel(QStringLiteral("User Name"), &window);
        cancel = new QPushButton(QStringLiteral("&Cancel"), &window);
        // Neither pack changes this tip, so it must come through each call as it is.
        cancel->setToolTip(QStringLiteral("Untranslated tip"));
        tabs = new QTabWidget(&window);
        tabs->addTab(new QWidget, QStringLiteral("SYSTEM"));
    }
    QStringList captions() const
    {
        return {window.windowTitle(), userName->text(), cancel->text(), cancel->toolTip(), tabs->tabText(0)};
    }
    QDialog window;
    // The window owns these as their Qt parent, so they are not deleted here.
    QLabel* userName;
    QPushButton* cancel;
    QTabWidget* tabs;
};

} // namespace

TEST(Language, APackRenamesTheWindowsCaptionsAndAnotherPackStartsFromTheBuiltOnes)
{
    cls_language component(kPacks);
    LoginLikeWindow w;
    component.process_form(w.window, QStringLiteral("dovrane_de"));
    EXPECT_EQ(w.captions(), (QStringList{QStringLiteral("Anmeldung"), QStringLiteral("Benutzername"),
                                         QStringLiteral("&Abbrechen"), QStringLiteral("Untranslated tip"),
                                         QStringLiteral("SYSTEM-\u00dc")}));

    component.process_form(w.window, QStringLiteral("dovrane_fr"));
    // French changes only the title. The others return to the built-in texts: Benutzername becomes
    // User Name again instead of staying German.
    const QStringList french{QStringLiteral("Connexion"), QStringLiteral("User Name"),
                             QStringLiteral("&Cancel"), QStringLiteral("Untranslated tip"),
                             QStringLiteral("SYSTEM")};
    EXPECT_EQ(w.captions(), french);

    // An unknown pack, an empty name and a path in place of a name leave the French captions
    // standing; they do not bring back the built-in ones.
    for (const QString& missing :
         {QStringLiteral("dovrane_xx"), QString(), QStringLiteral("../lpk/dovrane_de")}) {
        component.process_form(w.window, missing);
        EXPECT_EQ(w.captions(), french) << missing.toStdString();
    }
}

TEST(Language, MessagesBelongToTheirWindow)
{
    cls_language component(kPacks);
    QDialog other;
    other.setObjectName(QStringLiteral("frmOther"));
    auto* label = new QLabel(QStringLiteral("User Name"), &other);
    component.process_form(other, QStringLiteral("dovrane_de"));
    // The same source text gives Benutzername in frmLogin, so the object name of the window
    // decides which entry applies.
    EXPECT_EQ(label->text(), QStringLiteral("Nutzer"));
}

TEST(Language, ListsEveryReadablePackEntryForEntry)
{
    TestState t;
    const QString folder = t.sandbox.file(QStringLiteral("lpk"));
    QDir().mkpath(folder);
    for (const char* name : {"dovrane_de.qm", "dovrane_fr.qm"})
        QFile::copy(kPacks + QLatin1Char('/') + QLatin1String(name),
                    folder + QLatin1Char('/') + QLatin1String(name));
    // Neither file gets an entry: this one has the right ending but no pack inside, and notes.txt
    // has the wrong ending.
    writeFile(folder + QLatin1String("/broken.qm"), "not a pack");
    writeFile(folder + QLatin1String("/notes.txt"), "x");

    cls_language component(folder);
    QComboBox displayNames;
    QComboBox packNames;
    component.load_language_files(displayNames, packNames, folder);
    ASSERT_EQ(packNames.count(), 2);
    ASSERT_EQ(displayNames.count(), 2);
    // Both boxes are filled in step, so one index stands for the same pack in each: 0 is
    // dovrane_de and Deutsch.
    EXPECT_EQ(packNames.itemText(0), QStringLiteral("dovrane_de"));
    EXPECT_EQ(displayNames.itemText(0), QStringLiteral("Deutsch"));
    EXPECT_EQ(packNames.itemText(1), QStringLiteral("dovrane_fr"));
    EXPECT_EQ(displayNames.itemText(1), QStringLiteral("fran\u00e7ais"));

    component.load_language_files(displayNames, packNames, t.sandbox.file(QStringLiteral("missing")));
    // A missing folder leaves the two entries in place.
    EXPECT_EQ(packNames.count(), 2);
}
