#include "caseskit.h"
#include "common/eventlog.h"
#include "messages/codes.h"

#include <QDate>

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace cases_test;

namespace {

// An alert of the case that the inbox refuses: its message id is too long for its column.
msg_record refused(const QString& caseId, int n)
{
    msg_record m = alert(caseId, MEDIA_SOS, ALERT_RED);
    m.message_id = QStringLiteral("REFUSED-%1-").arg(n).leftJustified(40, QLatin1Char('x'));
    m.message_text = QStringLiteral("Refused alert %1").arg(n);
    return m;
}

qsizetype keptChars(const std::vector<msg_record>& kept)
{
    qsizetype chars = 0;
    for (const msg_record& m : kept)
        chars += text_chars(m);
    return chars;
}

} // namespace

// A server that refuses alert after alert for a field of a megabyte, whichever field, gets only
// as many kept as the bound holds. The newest stays, whole, and is known again when it comes
// back.
TEST(Unstored, EveryTextOfAKeptAlertCountsTowardTheBound)
{
    const QString megabyte(1024 * 1024, QLatin1Char('x'));
    const std::vector<std::pair<const char*, QString msg_record::*>> fields = {
        {"sender name", &msg_record::message_from_name},
        {"addressee name", &msg_record::message_to_name},
        {"message id", &msg_record::message_id},
        {"mobile address", &msg_record::message_mobile_address},
    };
    for (const auto& [name, field] : fields) {
        SCOPED_TRACE(name);
        CasesKit k;
        k.receive(alert("CASE-U1", MEDIA_CASE_OPENED, ALERT_RED));
        msg_record newest;
        for (int n = 0; n < 10; ++n) {
            newest = refused("CASE-U1", n);
            newest.*field += megabyte;
            k.receive(newest);
        }
        std::vector<msg_record> kept = k.lists.unstored().ofCase("CASE-U1");
        EXPECT_LE(keptChars(kept), UnstoredAlerts::kMaxChars);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back().message_id, newest.message_id);
        EXPECT_EQ(kept.back().*field, newest.*field);

        // Known again whatever the letter case of its ids; the oldest, pushed out, is kept again.
        msg_record shouted = newest;
        shouted.message_id = newest.message_id.toLower();
        k.receive(shouted);
        EXPECT_EQ(k.lists.unstored().ofCase("case-u1").size(), kept.size());
        msg_record oldest = refused("CASE-U1", 0);
        oldest.*field += megabyte;
        k.receive(oldest);
        kept = k.lists.unstored().ofCase("CASE-U1");
        EXPECT_LE(keptChars(kept), UnstoredAlerts::kMaxChars);
        EXPECT_EQ(kept.back().message_id, oldest.message_id);
    }
}

// Only the cases still open in this run keep their refused alerts: a case closed by the server,
// closed by the responder check at login or purged lets its own go, whatever the letter case of
// the id it was kept under, and another case keeps its.
TEST(Unstored, EveryCloseOrPurgeLetsTheCasesKeptAlertsGo)
{
    struct Case
    {
        const char* name;
        std::function<void(CasesKit&)> close;
    };
    const std::vector<Case> cases = {
        {"server close", [](CasesKit& k) { k.receive(alert("CASE-K1", MEDIA_CASE_CLOSED, ALERT_RED)); }},
        {"responder check", [](CasesKit& k) { k.responders.validate_open_case_responders(); }},
        {"purge", [](CasesKit& k) { k.lists.purge(QDate(2026, 3, 13)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CasesKit k;
        // The other case is newer and its team lists the operator.
        k.addTeamMember("T002", "OP01", "Operator One");
        msg_record other = alert("CASE-K2", MEDIA_CASE_OPENED, ALERT_RED);
        other.message_date = "2026/03/20 10:14:00";
        other.zrv_team_id = "T002";
        k.receive(alert("CASE-K1", MEDIA_CASE_OPENED, ALERT_RED));
        k.receive(other);
        k.receive(refused("case-k1", 1));
        k.receive(refused("CASE-K2", 2));
        ASSERT_EQ(k.lists.unstored().ofCase("CASE-K1").size(), 1u);

        c.close(k);
        EXPECT_TRUE(k.lists.unstored().ofCase("CASE-K1").empty());
        EXPECT_EQ(k.lists.unstored().ofCase("CASE-K2").size(), 1u);
    }

    // The server closes a case that has no row (its id too long for the table) all the same.
    CasesKit k;
    const QString longId(31, QLatin1Char('L'));
    k.receive(refused(longId, 1));
    ASSERT_EQ(k.lists.unstored().ofCase(longId).size(), 1u);
    k.receive(alert(longId, MEDIA_CASE_CLOSED, ALERT_RED));
    EXPECT_TRUE(k.lists.unstored().ofCase(longId).empty());
}

// A refused alert says once that it was not stored; sent again, it is listed already and says
// that alone.
TEST(Unstored, AResentRefusedAlertIsLoggedOnlyAsListedAlready)
{
    CasesKit k;
    k.receive(alert("CASE-L1", MEDIA_CASE_OPENED, ALERT_RED));
    const msg_record m = refused("CASE-L1", 1);
    const qsizetype before = k.t.logTexts().size();
    k.receive(m);
    k.receive(m);
    const QString id = cutForLog(m.message_id);
    const QStringList lines = k.t.logTexts().mid(before).filter(QStringLiteral("store_message() Message "));
    EXPECT_EQ(lines.join(u'\n').toStdString(),
              ("store_message() Message " + id +
               " of case CASE-L1 not stored, listed all the same: Field 'inbox.message_id' is too small for "
               "the data (at most 30 characters)\n"
               "store_message() Message " +
               id + " of case CASE-L1 is listed already, not listed again")
                  .toStdString());
}
