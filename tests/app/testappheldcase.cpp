// A server that does not keep to the case table's 30-character ids: the demonstration, played by
// the bundled server to the whole console, with its case id 40 characters long. The case cannot
// be stored, yet it reaches the operator as any red case does: listed with its lone worker and
// counted, its alerts' texts and its lone worker on show, the alarm asked to play, and the log
// saying why it is not stored.
#include "console/ui/consolewindow.h"
#include "democonsole.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

using connection_testkit::spinUntil;

namespace {

class AppHeldCase : public DemoConsole
{
};

TEST_F(AppHeldCase, ARedCaseWhoseIdIsTooLongToStoreIsListedAndSounded)
{
    const QString demoCase = QStringLiteral("7EA0000000000000000000000CASE");
    const QString longCase = QStringLiteral("7EA00000000000000000000000000000000-CASE");
    ASSERT_EQ(longCase.size(), 40);
    const QString scenario = t.sandbox.file(QStringLiteral("longcase.scn"));
    testing_support::writeFile(
        scenario, QString::fromUtf8(testing_support::readFile(connection_testkit::demoScenarioPath()))
                      .replace(demoCase, longCase)
                      .toUtf8());
    logIn(scenario);
    ASSERT_FALSE(HasFatalFailure());

    frmZRVConsole* console = consoleWithARedCase();
    ASSERT_TRUE(console) << t.logTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(openRedCases(*console), QStringList{longCase});
    EXPECT_EQ(gridColumn(*console, "grid_opencases", 1), QStringList{QStringLiteral("Lone Worker One")});
    EXPECT_EQ(console->findChild<QTabWidget*>(QStringLiteral("tsAlerts"))->tabText(0),
              QStringLiteral("Red Alerts UnManaged (1)"));
    // The case comes on show with both alerts of the scenario, in the order the settings give,
    // and its lone worker.
    const auto alertTexts = [&] {
        QStringList texts = gridColumn(*console, "grid_opencases_alerts", 5);
        texts.sort();
        return texts;
    };
    EXPECT_TRUE(spinUntil(
        [&] {
            return alertTexts() == QStringList{QStringLiteral("Red alert case opened for Lone Worker One"),
                                               QStringLiteral("SOS alarm raised - Lone Worker One")};
        },
        30000))
        << alertTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(console->findChild<QLineEdit*>(QStringLiteral("txtProfile_3"))->text(), QStringLiteral("LW01"));

    const alarm_player::Request sounded = alarmOnceSounded();
    EXPECT_TRUE(sounded.play);
    EXPECT_FALSE(sounded.terminate);
    EXPECT_EQ(QFileInfo(sounded.filename).fileName(), QStringLiteral("Siren.wav"));
    EXPECT_TRUE(t.logTexts().contains(
        QStringLiteral("WARNING - db_create_alert_case() Case %1 not stored, listed until the console ends: "
                       "case_id of 40 characters, Field 'alertcase.case_id' is too small for the data (at "
                       "most 30 characters)")
            .arg(longCase)));
}

} // namespace
