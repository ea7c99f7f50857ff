#include "console/ui/consoleicons.h"
#include "console/ui/consoletoolbars.h"
#include "messages/codes.h"
#include "support/testsupport.h"

#include <QAction>
#include <QImage>
#include <QSet>

#include <algorithm>
#include <gtest/gtest.h>

using testing_support::TestState;

namespace {

// Every key the console asks a picture for: the grids' image list (every media and alert type's
// key, the responders' membership keys), both toolbars, the history's quick ranges, the
// push-to-talk lights and the host window's toolbar with its Logon button's other pictures.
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
    keys.append({"new", "autosign", "find", "silent", "idle", "manage", "mouseleft", "mouseright", "highlite",
                 "remember", "speak", "groups", "mycontacts", "app_login", "app_logout", "Disconnect",
                 "Connect", "lt"});
    keys.removeDuplicates();
    return keys;
}

QImage imageOf(const QString& key)
{
    return consoleIcon(key, nullptr).pixmap(16).toImage();
}

// How far a picture's colours move from one form to the other: the largest change of a colour
// channel, averaged over the pixels the picture paints.
double meanChange(const QPixmap& from, const QPixmap& to)
{
    const QImage a = from.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage b = to.toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int painted = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            ++painted;
            sum += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return painted ? sum / painted : 0;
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

// A disabled button of the media toolbar shows it at a glance: the style's disabled form of every
// picture moves its colours by an eighth of their range on average, as e-mail's and print's do.
TEST(ConsoleIcons, MediaButtonsLookDifferentWhenDisabled)
{
    ConsoleMediaToolbar bar([](const QString&) {}, nullptr);
    bar.showPictures(nullptr);
    for (const char* key : {"open", "copy", "email", "print"}) {
        SCOPED_TRACE(key);
        const QIcon icon = bar.findChild<QAction*>(QLatin1String(key))->icon();
        EXPECT_GE(meanChange(icon.pixmap(bar.iconSize(), QIcon::Normal),
                             icon.pixmap(bar.iconSize(), QIcon::Disabled)),
                  255 / 8);
    }
}
