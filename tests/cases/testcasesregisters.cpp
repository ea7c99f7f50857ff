/*
 * Puts rows into the tpa table or receives on-duty messages, makes a register call, and checks
 * what that call left in the database or loaded into a grid. The fixture's kit supplies the
 * message database, the registers and a clock that tests can set or advance. Google Test builds
 * the fixture anew for each test, so rows and clock changes do not carry over. addTpa() writes its
 * rows by plain SQL, past the message handler, and state() reads back one row's active and closed
 * columns.
 */
#include "cases/gridmodel.h"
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
        // bind() with an index alone binds NULL, so an empty expiry stands for an alert without an
        // end time, not one whose end time is an empty text.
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
        // Without ifnull() a NULL closed would make the whole joined text NULL. With it a running
        // alert reads "-1|" and an ended one "0|2026-03-13 00:00:00".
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
    // The quarter second of the clock does not count: 10:15:07 has come and 10:15:08 has not. A
    // row already inactive gets no closed day, and one without an expiry stays active.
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

// On a day whose clocks go forward at midnight the day an alert ended is still that day.
TEST_F(RegistersTest, EndedAlertsKeepTheirDayWhenMidnightIsSkipped)
{
    testing_support::ScopedTimeZone zone("America/Havana");
    k.t.clock.set(QDateTime(QDate(2026, 3, 8), QTime(10, 0)));
    addTpa("EXPD", "Expired", "2026-03-08 09:00:00", true);
    addTpa("SHUT", "Closed", "2026-03-08 11:00:00", true);
    k.registers.db_expire_tpa();
    k.registers.db_close_tpa("SHUT");
    EXPECT_EQ(state("EXPD"), "0|2026-03-08 00:00:00");
    EXPECT_EQ(state("SHUT"), "0|2026-03-08 00:00:00");
}

TEST_F(RegistersTest, ViewerGridsListActiveRowsInOrderWithTheLeadingBlank)
{
    GridModel tpa(titlesOf(tpa_grid_columns()));
    k.registers.load_tpa_grid(tpa);
    EXPECT_EQ(tpa.entries(), 0) << "no active alert: the header alone";

    addTpa("LATE", "Late Worker", "2026-03-13 12:00:00", true, "Gone to site 4");
    addTpa("SOON", "Soon Worker", "2026-03-13 10:30:00", true);
    addTpa("GONE", "Ended Worker", "2026-03-13 09:00:00", false);
    // The stale row must be gone after the load: two entries, not three, show that the grid is
    // emptied before it is filled.
    tpa.appendRow(QStringList(8, "stale"));
    k.registers.load_tpa_grid(tpa);
    ASSERT_EQ(tpa.entries(), 2);
    EXPECT_EQ(tpa.cell(0, 0), "SOON");
    EXPECT_EQ(tpa.cell(1, 0), "LATE");
    EXPECT_EQ(QStringList({tpa.cell(1, 1), tpa.cell(1, 2), tpa.cell(1, 3), tpa.cell(1, 4), tpa.cell(1, 5),
                           tpa.cell(1, 6), tpa.cell(1, 7)}),
              QStringList(
                  {"CASE-LATE", "Late Worker", "0711", "", "30", " 2026/03/13 12:00:00", "Gone to site 4"}));

    k.addUser("LW02", "Second Worker", "0722");
    msg_record on = alert("", 40, 0);
    on.message_text = "Starting rounds";
    k.receive(on);
    // One minute on, the second worker goes on duty at 10:16:07 against 10:15:07 for the first, so
    // the two rows do not tie on their time.
    k.t.clock.advanceMs(60000);
    on.asset_id = "LW02";
    on.message_text = "Night shift";
    k.receive(on);
    GridModel onduty(titlesOf(onduty_grid_columns()));
    k.registers.load_onduty_grid(onduty);
    ASSERT_EQ(onduty.entries(), 2);
    EXPECT_EQ(QStringList({onduty.cell(0, 0), onduty.cell(0, 1), onduty.cell(0, 2), onduty.cell(0, 4),
                           onduty.cell(0, 5)}),
              QStringList({"LW01", "Lone Worker", "0700111222", " 2026/03/13 10:15:07", "Starting rounds"}));
    EXPECT_EQ(onduty.cell(1, 0), "LW02");
}

} // namespace
