/*
 * Checks the code lookups that turn numbers into texts and picture keys, and the lists behind
 * them. Single codes go through the lookup functions, while the whole lists are walked to catch
 * repeated codes and keys without an entry. The last link, from key to picture, is tested on one
 * real icon.
 */
#include "messages/codes.h"

#include <QFile>
#include <QSize>
#include <QtEndian>

#include <gtest/gtest.h>
#include <set>

namespace {

// A picture's size from its PNG header, so that the test needs no image library.
QSize pngSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A PNG starts with an 8-byte signature, then 4 bytes of chunk length and 4 of chunk type, so
    // the width sits at byte 16 and the height at byte 20, both big-endian. A shorter or different
    // file gives the invalid QSize, which equals no real size.
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n"))
        return {};
    return QSize(int(qFromBigEndian<quint32>(head.constData() + 16)),
                 int(qFromBigEndian<quint32>(head.constData() + 20)));
}

} // namespace

TEST(Codes, MediaTypesNameTheirImageKeys)
{
    const struct
    {
        std::vector<qint16> codes;
        const char* key;
    } cases[] = {
        {{12, 32}, "noresponse"},
        {{14, 25}, "tpaexpired"},
        {{18, 33}, "caseclosednote"},
        {{24, 29}, "maponline"},
        {{30, 43, 44, 45, 46}, "mapoffline"},
        {{27, 31}, "digital_switchon"},
        {{0, 19, 28, 40, 41, 42, 48, 78, 107, 26, 34, 36, 38, 47, -1, 32767}, "information"},
        {{7}, "takeownership"},
        {{96}, "dac_supply_mains"},
    };
    for (const auto& c : cases) {
        for (qint16 code : c.codes)
            EXPECT_EQ(get_media_type_name(code), c.key) << code;
    }

    std::set<qint16> seen;
    for (const MediaType& type : media_types()) {
        // insert() reports false for a code seen before, so a duplicate is named here and not just
        // missed in the count below.
        EXPECT_TRUE(seen.insert(type.code).second) << type.code;
        EXPECT_TRUE(image_list_keys().contains(type.imageKey)) << type.imageKey;
    }
    EXPECT_EQ(seen.size(), 54u);
}

TEST(Codes, AlertTypesAndCaseStatusHaveTheirTexts)
{
    EXPECT_EQ(get_alert_type_name(0), "tpa");
    EXPECT_EQ(get_alert_type_name(1), "amber");
    EXPECT_EQ(get_alert_type_name(2), "red");
    EXPECT_EQ(get_alert_type_name(3), "white");
    EXPECT_EQ(get_alert_type_name(4), "information");
    EXPECT_EQ(case_status_text(CASE_OPEN), "Open ");
    EXPECT_EQ(case_status_text(CASE_MANAGED), "Managed ");
    EXPECT_EQ(case_status_text(CASE_CLOSED), "Closed ");
    EXPECT_EQ(case_status_text(2), "");
}

TEST(Codes, EveryImageKeyHasAPictureOrFallsBack)
{
    EXPECT_EQ(image_list_keys().size(), 45);
    EXPECT_EQ(image_list_key("digital_switchon"), "digital_switchon");
    EXPECT_EQ(image_list_key("sos"), "sos");
    EXPECT_EQ(image_list_key("no_such_picture"), "information");

    register_code_icons();
    EXPECT_EQ(pngSize(":/icons/digital_switchon.png"), QSize(16, 16));
}

TEST(Codes, RespondersAreTeamMediaTypes)
{
    std::vector<qint16> shown;
    for (const ResponderType& type : responder_types()) {
        if (type.shown)
            shown.push_back(type.code);
    }
    // Comparing vectors also fixes the order in which the shown responders are listed.
    EXPECT_EQ(shown, (std::vector<qint16>{23, 25, 32}));
    EXPECT_EQ(get_media_type_name(MEDIA_ORMIC_ALERTTEAM), "digital_switchon");
}
