#include "caseskit.h"

#include <gtest/gtest.h>

using namespace cases_test;

namespace {

class RegistersTest : public ::testing::Test
{
protected:
    void addTpa(const QString& id, const QString& name, const QString& expiry, bool active,
                const QString& note = QString())
    {
        SQLite::Statement insert(k.message(), "INSERT INTO tpa (loneworker_id, case_id, loneworker_name, "
                                              "phone_1, tpa_minutes, tpa_expiry, message, active) "
                                              "VALUES (?, ?, ?, '0711', 30, ?, ?, ?)");
        insert.bind(1, id.toStdString());
        insert.bind(2, ("CASE-" + id).toStdString());
        insert.bind(3, name.toStdString());
        if (expiry.isEmpty())
            insert.bind(4);
        else
            insert.bind(4, expiry.toStdString());
        insert.bind(5, note.toStdString());
        insert.bind(6, active ? -1 : 0);
        insert.exec();
    }
    QString state(const QString& id)
    {
        return k.value(k.message(),
                       "SELECT active || '|' || ifnull(closed, '') FROM tpa WHERE loneworker_id = '" + id +
                           "'");
    }

    CasesKit k;
};

// The clock reads 2026-03-13 10:15:07.250.
TEST_F(RegistersTest, ExpiryEndsActiveAlertsWhoseTimeHasComeThisSecondIncluded)
{
    struct Row
    {
        const char* id;
        const char* expiry;
        bool active;
        const char* after;
    };
    const Row rows[] = {
        {"EXAC", "2026-03-13 10:15:07", true, "0|2026-03-13 00:00:00"},
        {"PAST", "2026-03-12 23:59:59", true, "0|2026-03-13 00:00:00"},
        {"NEXT", "2026-03-13 10:15:08", true, "-1|"},
        {"DONE", "2026-03-12 09:00:00", false, "0|"},
        {"NONE", "", true, "-1|"},
    };
    for (const Row& r : rows)
        addTpa(r.id, r.id, r.expiry, r.active);
    k.registers.db_expire_tpa();
    for (const Row& r : rows)
        EXPECT_EQ(state(r.id), r.after) << r.id;
}

} // namespace
