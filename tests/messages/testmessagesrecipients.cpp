/*
 * Checks how a typed recipient list is tidied and judged, and how a user's online state is read
 * from a grid. The list is split at semicolons and its entries are looked up in a directory, here
 * a small fake one, which supplies the names put into the text. The result carries the new text,
 * whether the list may be used and how long the message may be. The grid tests use a small table
 * model instead of a window.
 */
#include "messages/recipients.h"

#include <QAbstractTableModel>

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// A directory of two users, one connection and one mobile contact.
class FakeDirectory final : public RecipientDirectory
{
public:
    std::optional<QString> userNameById(const QString& publicId) override
    {
        const auto it = m_users.find(publicId);
        return it == m_users.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    bool userExistsByName(const QString& accountName) override
    {
        for (const auto& [id, name] : m_users)
            if (name == accountName)
                return true;
        return false;
    }
    bool connectionExistsByName(const QString& name) override { return name == "Alert Centre"; }
    QString contactName(const QString& number, const QString& ownerId, bool exact) override
    {
        // An exact search needs the full number and its owner, a loose one just the last digits,
        // so the two kinds of lookup can give different answers for one number.
        if (exact ? (number == "07700900123" && ownerId == "AB12") : number.endsWith("900123"))
            return "Site Phone";
        return "(UnKnown)";
    }

private:
    // The blank after Anna Berg is there to be trimmed. The id 1234 is also a number, and shows
    // that a known id is replaced by its name even so.
    std::map<QString, QString> m_users = {{"AB12", "Anna Berg "}, {"1234", "Numeric Id"}};
};

// One typed list with the external SMS setting, and the text, verdict and length limit expected
// for it.
struct Case
{
    const char* typed;
    bool externalSms;
    const char* text;
    bool valid;
    int maxLength;
};

TEST(RecipientList, EntriesAreTidiedAndJudged)
{
    // One unknown entry makes the whole list invalid, but a semicolon at the end does no harm. A
    // bare number is valid only with external SMS. The limit is 160 characters, less the sender's
    // prefix where external SMS is on: "AB12@" has 5, which leaves 155. An unknown contact shows
    // double brackets because the directory's own answer has a pair.
    const Case cases[] = {
        {"AB12;XY99", false, "Anna Berg;XY99", false, 160},
        {"Numeric Id ;", false, "Numeric Id;", true, 160},
        {"1234", false, "Numeric Id", true, 160},
        {"07700900123", false, "07700900123", false, 160},
        {"07700900123", true, "07700900123", true, 160},
        {"AB12@07700900123(Old Name)", true, "AB12@07700900123(Site Phone)", true, 155},
        {"AB12@07700900123", false, "AB12@07700900123(Site Phone)", false, 160},
        {"07700900123(Someone)", true, "07700900123(Site Phone)", true, 160},
        {"0800111222(x)", true, "0800111222((UnKnown))", true, 160},
        {"a@b", true, "a@b", false, 160},
        {"Alert Centre;;Nobody Here", false, "Alert Centre;;Nobody Here", false, 160},
        {"   ", false, "", false, 160},
        {"1 2", false, "1 2", false, 160},
    };
    for (const Case& c : cases) {
        FakeDirectory directory;
        const auto check = check_recipient_list(c.typed, c.externalSms, false, QString(), directory);
        ASSERT_TRUE(check.has_value()) << c.typed;
        EXPECT_EQ(check->text, c.text) << c.typed;
        EXPECT_EQ(check->valid, c.valid) << c.typed;
        EXPECT_EQ(check->maxTextLength, c.maxLength) << c.typed;
    }
}

TEST(RecipientList, EmptyBoxChangesNothingAndSigningShortensTheText)
{
    FakeDirectory directory;
    // An empty box gives no result at all, whereas the blanks-only case above gives an empty,
    // invalid one.
    EXPECT_FALSE(check_recipient_list("", true, true, "(Signature!)", directory).has_value());
    // The signature has 12 characters, so 160 becomes 148; with the 5 of "AB12@" as well it
    // becomes 143.
    EXPECT_EQ(check_recipient_list("AB12", true, true, "(Signature!)", directory)->maxTextLength, 148);
    EXPECT_EQ(check_recipient_list("AB12@07700900123", true, true, "(Signature!)", directory)->maxTextLength,
              143);
}

TEST(RecipientList, NumericMeansADigitRunWithAnOptionalSign)
{
    for (const char* yes : {"0", "+44", "-7", "0123456789"})
        EXPECT_TRUE(is_numeric(yes)) << yes;
    for (const char* no : {"", "+", "1 2", "1.5", "1e3", "12a", " 12"})
        EXPECT_FALSE(is_numeric(no)) << no;
}

// The host window's users grid: rows of cells, column 1 the public id, column 4 the state.
class UsersGrid final : public QAbstractTableModel
{
public:
    explicit UsersGrid(std::vector<QStringList> rows) : m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex& = {}) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 5; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // value() gives an empty string for a column the row lacks, so short rows do no harm.
        return role == Qt::DisplayRole ? m_rows[size_t(index.row())].value(index.column()) : QVariant();
    }

private:
    std::vector<QStringList> m_rows;
};

TEST(RecipientList, UserOnlineReadsTheFirstRowOfTheId)
{
    // AB12 comes twice with opposite states, so the answer shows which row was used. The
    // unreadable state of GH78 throws only when that id is asked for: the search for ZZ99 passes
    // over it.
    const UsersGrid grid({{"", "AB12", "", "", "True"},
                          {"", "AB12", "", "", "False"},
                          {"", "CD34", "", "", "false"},
                          {"", "EF56", "", "", "-1"},
                          {"", "GH78", "", "", "maybe"}});
    EXPECT_TRUE(is_user_online(grid, "AB12"));
    EXPECT_FALSE(is_user_online(grid, "CD34"));
    EXPECT_TRUE(is_user_online(grid, "EF56"));
    EXPECT_FALSE(is_user_online(grid, "ab12")) << "the id is compared exactly";
    EXPECT_FALSE(is_user_online(grid, "ZZ99"));
    EXPECT_FALSE(is_user_online(UsersGrid({}), "AB12"));
    EXPECT_THROW(is_user_online(grid, "GH78"), std::invalid_argument);
    // The blank state of that row reads as offline and does not throw as "maybe" does.
    EXPECT_FALSE(is_user_online(UsersGrid({{"", "", "", "", ""}}), ""))
        << "a recipient without an id meets the titled grid's blank row";
}

} // namespace
