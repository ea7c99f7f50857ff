#include "caseskit.h"
#include "common/eventlog.h"
#include "common/shownpart.h"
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

// A server that refuses alert after alert for a long field, whichever field, gets only as many
// kept as the bound holds. The newest stays, whole at the longest a text is kept whole, and is
// known again when it comes back.
TEST(Unstored, EveryTextOfAKeptAlertCountsTowardTheBound)
{
    const QString longest(UnstoredAlerts::kMaxTextChars - 50, QLatin1Char('x'));
    const int beyondTheBound = int(UnstoredAlerts::kMaxChars / UnstoredAlerts::kMaxTextChars) + 2;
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
        for (int n = 0; n < beyondTheBound; ++n) {
            newest = refused("CASE-U1", n);
            newest.*field += longest;
            k.receive(newest);
        }
        std::vector<msg_record> kept = k.lists.unstored().ofCase("CASE-U1");
        EXPECT_LE(keptChars(kept), UnstoredAlerts::kMaxChars);
        ASSERT_FALSE(kept.empty());
        EXPECT_LT(kept.size(), size_t(beyondTheBound));
        EXPECT_EQ(kept.back().message_id, newest.message_id);
        EXPECT_TRUE(kept.back().*field == newest.*field);

        // Known again whatever the letter case of its ids; the oldest, pushed out, is kept again.
        msg_record shouted = newest;
        shouted.message_id = newest.message_id.toLower();
        k.receive(shouted);
        EXPECT_EQ(k.lists.unstored().ofCase("case-u1").size(), kept.size());
        msg_record oldest = refused("CASE-U1", 0);
        oldest.*field += longest;
        k.receive(oldest);
        kept = k.lists.unstored().ofCase("CASE-U1");
        EXPECT_LE(keptChars(kept), UnstoredAlerts::kMaxChars);
        EXPECT_EQ(kept.back().message_id, oldest.message_id);
    }
}

// One alert with a text of megabytes (a sender name, say) is kept all the same, and says so, with
// each text cut to a start that still holds all that a view shows of it. A cut id is still its own: the alert
// is listed under its own case with the case's id whole, known again by its ids in any letter case, and
// another alert whose id differs only past the cut is another alert, listed as well.
TEST(Unstored, AnAlertWithATextOfMegabytesIsKeptCut)
{
    struct Field
    {
        const char* name;
        QString msg_record::*field;
        bool id;
    };
    const std::vector<Field> fields = {
        {"sender name", &msg_record::message_from_name, false},
        {"message text", &msg_record::message_text, false},
        {"message id", &msg_record::message_id, true},
        {"sender id", &msg_record::message_from, true},
        {"case id", &msg_record::message_source_id, true},
    };
    QString huge(16 * UnstoredAlerts::kMaxTextChars, QLatin1Char('h'));
    // A character in two halves across the cut stays whole or goes whole.
    huge[UnstoredAlerts::kMaxTextChars - 1] = QChar(0xD83D);
    huge[UnstoredAlerts::kMaxTextChars] = QChar(0xDE00);
    QString hugeOther = huge;
    hugeOther.back() = QLatin1Char('o');
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        CasesKit k;
        msg_record m = refused("CASE-H1", 1);
        m.*f.field = huge;
        const QString& caseId = m.message_source_id;
        const qsizetype before = k.t.logTexts().size();
        k.receive(m);

        std::vector<msg_record> kept = k.lists.unstored().ofCase(caseId);
        ASSERT_EQ(kept.size(), 1u);
        for (const auto& [mine, whole] : {std::pair{kept[0].message_text, m.message_text},
                                          std::pair{kept[0].message_from_name, m.message_from_name}}) {
            EXPECT_EQ(shownPartOf(mine).part.toStdString(), shownPartOf(whole).part.toStdString());
            EXPECT_EQ(shownPartOf(mine).cut(), shownPartOf(whole).cut());
        }
        EXPECT_TRUE(kept[0].message_source_id == caseId);
        if (f.field != &msg_record::message_source_id) {
            EXPECT_EQ((kept[0].*f.field).size(), UnstoredAlerts::kMaxTextChars - 1);
            EXPECT_TRUE(huge.startsWith(kept[0].*f.field));
        }
        const QString cutLine =
            QStringLiteral("store_message() Message %1 of case %2 kept for its list with its texts cut "
                           "to their first 65536 characters, %3 characters left out")
                .arg(cutForLog(m.message_id), cutForLog(caseId))
                .arg(huge.size() - UnstoredAlerts::kMaxTextChars + 1);
        EXPECT_EQ(k.t.logTexts().mid(before).filter(cutLine).size(), 1)
            << k.t.logTexts().mid(before).join(u'\n').left(4000).toStdString();

        if (!f.id)
            continue;
        msg_record shouted = m;
        shouted.*f.field = huge.toUpper();
        k.receive(shouted);
        EXPECT_EQ(k.lists.unstored().ofCase(caseId).size(), 1u);
        msg_record other = m;
        other.*f.field = hugeOther;
        k.receive(other);
        if (f.field == &msg_record::message_source_id) {
            EXPECT_EQ(k.lists.unstored().ofCase(huge).size(), 1u);
            ASSERT_EQ(k.lists.unstored().ofCase(hugeOther).size(), 1u);
            EXPECT_TRUE(k.lists.unstored().ofCase(hugeOther)[0].message_source_id == hugeOther);
            k.lists.unstored().forgetCase(huge.toLower());
            EXPECT_TRUE(k.lists.unstored().ofCase(huge).empty());
            EXPECT_EQ(k.lists.unstored().ofCase(hugeOther).size(), 1u);
        } else {
            EXPECT_EQ(k.lists.unstored().ofCase(caseId).size(), 2u);
        }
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

// A case whose id the table cannot store is held for this run and goes as a stored case goes:
// listed and sounded, its alerts listed with it once and kept in any letter case, listed again by a
// reload, its lone worker's connection answering the operator's take, taken by the server's echo,
// and closed by the server for good.
TEST(Unstored, ACaseTooLongToStoreGoesAsAStoredCaseGoes)
{
    CasesKit k;
    const QString siren = k.t.sandbox.file("red.wav");
    testing_support::writeFile(siren, "RIFF");
    k.state.appSettings.lw_red_audioNotifyFile = siren;
    k.state.appSettings.lw_red_playaudionotify = true;
    k.useServer("01");
    const QString longId = QStringLiteral("CASE-").leftJustified(40, u'X');
    GridModel& open = k.lists.caseGrid(CaseLists::RedOpen);
    GridModel& managed = k.lists.caseGrid(CaseLists::RedManaged);

    k.receive(alert(longId, MEDIA_CASE_OPENED, ALERT_RED));
    ASSERT_EQ(open.entries(), 1);
    EXPECT_EQ(open.caseId(0), longId);
    EXPECT_EQ(open.cell(0, 1), "Lone Worker");
    EXPECT_EQ(k.lists.tabCaption(CaseLists::RedOpen), "Red Alerts UnManaged (1)");
    EXPECT_EQ(k.alarm.calls, (std::vector<AlarmCall>{{siren, true, false, false}}));

    k.state.appSettings.selected_case.case_id = longId;
    const msg_record sos = alert(longId, MEDIA_SOS, ALERT_RED);
    k.receive(sos);
    k.receive(sos);
    ASSERT_EQ(k.lists.alertGrid(CaseLists::RedOpen).entries(), 1);
    EXPECT_EQ(k.lists.alertGrid(CaseLists::RedOpen).cell(0, 6), "35");
    k.receive(alert(longId.toLower(), MEDIA_SOS, ALERT_RED));
    EXPECT_EQ(open.entries(), 1);
    EXPECT_EQ(k.lists.unstored().ofCase(longId).size(), 3u);
    k.lists.load_case_grids();
    EXPECT_EQ(open.caseId(0), longId);

    ASSERT_TRUE(k.cases.actions.send_case_action(longId, MEDIA_TAKE_OWNERSHIP, "Taking it"));
    const msg_record take = parse_message_line(k.state.msgStackOutbox[0].back());
    EXPECT_EQ(take.message_source_id, longId);
    EXPECT_EQ(take.message_to, "ZC01");
    EXPECT_EQ(take.asset_id, "LW01");
    k.receive(alert(longId, MEDIA_TAKE_OWNERSHIP, ALERT_NONE));
    EXPECT_EQ(open.entries(), 0);
    k.lists.load_case_grids();
    ASSERT_EQ(managed.entries(), 1);
    EXPECT_EQ(managed.caseId(0), longId);

    k.receive(alert(longId, MEDIA_CASE_CLOSED, ALERT_RED));
    EXPECT_EQ(managed.entries(), 0);
    EXPECT_TRUE(k.lists.unstored().ofCase(longId).empty());
    k.receive(alert(longId, MEDIA_SOS, ALERT_RED));
    k.lists.load_case_grids();
    EXPECT_EQ(open.entries() + managed.entries(), 0);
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
