/*
 * Checks that calling an interface member nobody has overridden leaves one log line naming the
 * interface and the member, for as long as a NotConnectedLog exists. The members' default bodies
 * make the report, so an override silences its own member alone.
 */
#include "common/seam.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

namespace outer {
// An interface shaped like the ones between subsystems, inside namespaces as some are.
class Neighbour
{
public:
    virtual ~Neighbour() = default;
    virtual void ring() { notConnected(); }
    virtual bool answer(int times, const QString& text)
    {
        (void)times, (void)text;
        notConnected();
        return false;
    }
};
} // namespace outer

class Filled final : public outer::Neighbour
{
public:
    void ring() override {}
};

} // namespace

TEST(NotConnected, LogsEachUnfilledMemberOnceWithItsInterface)
{
    TestState t;
    NotConnectedLog reports(*t.log);
    outer::Neighbour neighbour;
    Filled filled;

    neighbour.ring();
    neighbour.ring();
    filled.ring();
    // Filled does not override answer, so the default body runs and reports under the interface's
    // name, not the derived class's. The same call on neighbour below then adds no second line.
    filled.answer(2, QStringLiteral("x"));
    neighbour.answer(1, QString());

    EXPECT_EQ(t.logTexts(), QStringList({QStringLiteral("Neighbour.ring is not connected"),
                                         QStringLiteral("Neighbour.answer is not connected")}));
}

TEST(NotConnected, StaysSilentWithoutALogAndReportsAgainForTheNextOne)
{
    outer::Neighbour neighbour;
    // Made without a log, this call must not count as reported, or the first log would stay empty.
    neighbour.ring();

    TestState first;
    {
        NotConnectedLog reports(*first.log);
        neighbour.ring();
    }
    neighbour.ring();
    TestState second;
    NotConnectedLog reports(*second.log);
    neighbour.ring();

    EXPECT_EQ(first.logTexts(), QStringList({QStringLiteral("Neighbour.ring is not connected")}));
    EXPECT_EQ(second.logTexts(), QStringList({QStringLiteral("Neighbour.ring is not connected")}));
}
