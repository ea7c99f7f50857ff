/*
 * Imports Access files into an empty in-memory SQLite database and checks the result with SQL.
 * Each query's result is flattened to one string per row, so that texts, dates and nulls compare
 * as plain strings. The date conversion is also called directly with values at the edges of its
 * range, and a file of another kind must fail with an error text and leave the database empty.
 */
#include "connection/mdbimport.h"
#include "support/testsupport.h"

#include <QStringList>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

using testing_support::fixturePath;

namespace {

// Cells are joined with '|', and a null becomes "<null>" so that it differs from an empty text.
QStringList rows(SQLite::Database& db, const std::string& sql)
{
    SQLite::Statement q(db, sql);
    QStringList out;
    while (q.executeStep()) {
        QStringList cells;
        for (int i = 0; i < q.getColumnCount(); ++i)
            cells << (q.getColumn(i).isNull() ? QStringLiteral("<null>")
                                              : QString::fromUtf8(q.getColumn(i).getText()));
        out << cells.join('|');
    }
    return out;
}

} // namespace

TEST(ConnectionMdbImport, NorthwindTablesTextsAndDates)
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    QString error;
    ASSERT_TRUE(mdbimport::importAccessFile(fixturePath("access/nwind.mdb"), db, &error))
        << error.toStdString();
    const auto count = [&](const char* table) {
        return rows(db, std::string("SELECT count(*) FROM \"") + table + "\"").join("");
    };
    EXPECT_EQ(count("Orders"), "830");
    EXPECT_EQ(count("Order Details"), "2155");
    EXPECT_EQ(count("Customers"), "91");
    EXPECT_EQ(count("Umsätze"), "830");
    EXPECT_EQ(
        rows(db, "SELECT ShipName, ShipCity, OrderDate, RequiredDate FROM Orders WHERE OrderID = 10332"),
        QStringList{"Mère Paillarde|Montréal|1994-11-17 00:00:00|1994-12-29 00:00:00"});
    // The lower-case name must still find the row, so the imported column has to compare without
    // regard to case.
    EXPECT_EQ(rows(db, "SELECT BirthDate FROM Employees WHERE LastName = 'davolio'"),
              QStringList{"1948-12-08 00:00:00"});
    // typeof() shows how SQLite stored the value: a number, not text.
    EXPECT_EQ(rows(db, "SELECT typeof(UnitPrice), UnitPrice FROM Products WHERE ProductID = 2"),
              QStringList{"real|19.0"});
}

TEST(ConnectionMdbImport, EarlyAndLateDatesKeepTheirDay)
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    QString error;
    ASSERT_TRUE(mdbimport::importAccessFile(fixturePath("access/DateTestDatabase.mdb"), db, &error))
        << error.toStdString();
    const QStringList dates = rows(db, "SELECT * FROM DateTest ORDER BY 1");
    // The checks below index into the list, so a wrong row count must end the test first.
    ASSERT_EQ(dates.size(), 6);
    EXPECT_TRUE(dates[1].startsWith("2|9999-01-01 00:00:00|")) << dates[1].toStdString();
    EXPECT_TRUE(dates[2].startsWith("3|1898-01-01 00:00:00|1899-01-01 00:00:00|1900-01-01 00:00:00|"))
        << dates[2].toStdString();

    struct Case
    {
        double stored;
        const char* text;
    };
    // The whole part counts days from 1899-12-30 and the fraction is the time of day, counted
    // forward even for negative values: -1.25 is one day back, then 0.25 of a day, giving 06:00 on
    // the 29th. Plain addition would give 18:00 on the 28th.
    for (const Case c : {Case{0, "1899-12-30 00:00:00"}, Case{-1.25, "1899-12-29 06:00:00"},
                         Case{2.5, "1900-01-01 12:00:00"}, Case{2958465.999988426, "9999-12-31 23:59:59"},
                         Case{-657434, "0100-01-01 00:00:00"}})
        EXPECT_EQ(mdbimport::dateFromJet(c.stored).toString("yyyy-MM-dd hh:mm:ss").toStdString(), c.text);
}

TEST(ConnectionMdbImport, AFileThatIsNoAccessDatabaseIsRefused)
{
    testing_support::TestState t;
    const QString path = t.sandbox.file("broken.mdb");
    testing_support::writeFile(path, QByteArray(4096, 'x'));
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    QString error;
    EXPECT_FALSE(mdbimport::importAccessFile(path, db, &error));
    EXPECT_FALSE(error.isEmpty());
    // A refused file must not leave a table behind.
    EXPECT_TRUE(rows(db, "SELECT name FROM sqlite_master").isEmpty());
}
