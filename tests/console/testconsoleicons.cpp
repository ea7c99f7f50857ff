#include "console/ui/consoleicons.h"
#include "messages/codes.h"
#include "support/testsupport.h"

#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

using testing_support::TestState;

namespace {

// Every key the console asks a picture for: the grids' image list (every media and alert type's
// key, the responders' membership keys), both toolbars, the history's quick ranges and the
// push-to-talk lights.
QStringList keysTheConsoleEmits()
{
    QStringList keys = image_list_keys();
    for (const MediaType& type : media_types())
        keys << get_media_type_name(type.code);
    for (const qint16 alertType : {ALERT_NONE, ALERT_AMBER, ALERT_RED, ALERT_WHITE, qint16(9)})
        keys << get_alert_type_name(alertType);
    keys << "teammembervalid"
         << "teammemberinvalid";
    keys << "open"
         << "copy"
         << "email"
         << "print";
    keys << "case_deal"
         << "case_ignore"
         << "case_close"
         << "case_props"
         << "print_case"
         << "print_case_list"
         << "idlemode"
         << "autopopup"
         << "settings"
         << "sip"
         << "tpa"
         << "odm";
    keys << "history_today"
         << "history_7"
         << "history_14"
         << "history_21"
         << "history_28"
         << "history_all";
    keys << "ptt_green"
         << "ptt_red"
         << "ptt_grey";
    keys.removeDuplicates();
    return keys;
}

QImage imageOf(const QString& key)
{
    return consoleIcon(key, nullptr).pixmap(16).toImage();
}

} // namespace

TEST(ConsoleIcons, EveryKeyTheConsoleEmitsHasAPictureOfItsOwn)
{
    const QStringList keys = keysTheConsoleEmits();
    const QStringList painted = consoleIconKeys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(painted.begin(), painted.end()))
        << "a painted key the console never asks for, or the other way round";
    for (const QString& key : keys) {
        const QIcon icon = consoleIcon(key, nullptr);
        ASSERT_FALSE(icon.isNull()) << key.toStdString();
        const QImage image = imageOf(key);
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                covered += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(covered, 30) << key.toStdString();
        EXPECT_EQ(icon.pixmap(24).size(), QSize(24, 24)) << "toolbars get a sharp larger picture";
    }
    // Keys of one meaning share a picture; the alert colours must not.
    EXPECT_EQ(imageOf("case_deal"), imageOf("takeownership"));
    EXPECT_NE(imageOf("red"), imageOf("amber"));
    EXPECT_NE(imageOf("amber"), imageOf("white"));
    EXPECT_EQ(imageOf("red").pixelColor(8, 8), QColor(220, 0, 0));
}

// No key at all asks for no picture: nothing is logged for it.
TEST(ConsoleIcons, AnUnknownKeyGivesNoPictureAndOneLogLine)
{
    TestState t;
    EXPECT_TRUE(consoleIcon("no_such_key", t.log.get()).isNull());
    EXPECT_TRUE(consoleIcon("no_such_key", t.log.get()).isNull());
    EXPECT_TRUE(consoleIcon("", t.log.get()).isNull());
    EXPECT_FALSE(consoleIcon("sos", t.log.get()).isNull());
    EXPECT_EQ(t.logTexts(), QStringList({"consoleIcon() no picture for key \"no_such_key\""}));
}
