// A SQL Server that never answers, behind the host window wired to the real SQL Server link as the
// program wires it: the alerting server's link goes on meanwhile.
#include "sqllinkhost.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <optional>
#include <utility>

using namespace connection_testkit;
using namespace testing_support;

// A SQL Server that accepts and never answers: the connect waits out its login time-out on the
// worker thread while the alerting server's heartbeats are answered as ever.
TEST_F(SqlLinkTest, AHungSqlServerLeavesTheHeartbeatAnswered)
{
    QTcpServer hung;
    ASSERT_TRUE(hung.listen(QHostAddress::LocalHost));
    wire(QStringLiteral("FreeTDS"));
    bench->sql->setLoginTimeoutSeconds(8);
    QSignalSpy attempt(bench->sql.get(), &mod_sql::connectFinished);
    // Read as the attempt ends: the next tick may start the next attempt before the test looks.
    std::optional<std::pair<qint16, qint16>> statesAtEnd;
    QObject::connect(bench->sql.get(), &mod_sql::connectFinished, bench->sql.get(), [&] {
        if (!statesAtEnd)
            statesAtEnd = {ts.state.appSettings.ado_system.state, ts.state.appSettings.ado_core.state};
    });
    QString heartbeats;
    for (int i = 0; i < 3; ++i)
        heartbeats += QStringLiteral("sleep 700\nsend HLO\nexpect ACK timeout=1000\n");
    ASSERT_TRUE(serve(QStringLiteral("expect_connect\nexpect LGR\n") +
                      sendLine(packets::LGT(answer(QStringLiteral("127.0.0.1,%1").arg(hung.serverPort())))) +
                      QStringLiteral("expect ACK\n") + heartbeats));
    startHost();
    ASSERT_TRUE(scenarioPassed());
    // The attempt had begun before the first heartbeat and was still waiting after the last.
    const QStringList log = ts.logTexts();
    EXPECT_LT(log.indexOf(QStringLiteral("mod_sql:sql_connect(), Connecting to 127.0.0.1,%1, KV_SYSTEM")
                              .arg(hung.serverPort())),
              log.indexOf(QStringLiteral("SENDING HEARTBEAT ACK")));
    EXPECT_TRUE(spinUntil([&hung] { return hung.hasPendingConnections(); }, 100));
    EXPECT_TRUE(attempt.isEmpty());

    ASSERT_TRUE(
        spinUntil([&attempt] { return !attempt.isEmpty(); }, bench->sql->attemptLimitMs() + kLoadSlackMs));
    ASSERT_TRUE(statesAtEnd);
    EXPECT_EQ(statesAtEnd->first, 0);
    EXPECT_EQ(statesAtEnd->second, 0);
    EXPECT_TRUE(ts.logTexts().contains(
        QStringLiteral("mod_sql:sql_connect(), Failed to connect to 127.0.0.1,%1, KV_CORE")
            .arg(hung.serverPort())));
}
