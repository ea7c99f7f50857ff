#include "common/alarmplayer.h"
#include "common/cp1252.h"
#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace testing_support;

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Request = alarm_player::Request;

// A mono 16-bit wave file holding a sine tone.
void writeTone(const QString& path, int lengthMs, int hz = 880, int rate = 8000)
{
    const int samples = rate * lengthMs / 1000;
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(16000 * std::sin(2 * M_PI * hz * i / rate)), data.data() + 2 * i);
    QByteArray head = "RIFF....WAVEfmt ";
    auto put32 = [&head](quint32 v) { head.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&head](quint16 v) { head.append(reinterpret_cast<const char*>(&v), 2); };
    put32(16);
    put16(1);
    put16(1);
    put32(quint32(rate));
    put32(quint32(rate * 2));
    put16(2);
    put16(16);
    head += "data";
    put32(quint32(data.size()));
    qToLittleEndian<quint32>(quint32(head.size() - 8 + data.size()), head.data() + 4);
    writeFile(path, head + data);
}

class PlayerFixture : public ::testing::Test
{
protected:
    QString dataFolder() const { return t.state.appSettings.SysPath; }
    QString file(const QString& name) const { return t.sandbox.file(name); }

    void request(const Request& r)
    {
        writeFile(alarm_player::controlFilePath(dataFolder()), *alarm_player::encodeRequest(r));
    }

    QProcess* startPlayer(const QProcessEnvironment& extra = logOnly())
    {
        auto* process = new QProcess;
        m_players.emplace_back(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        process->setProcessEnvironment(env);
        process->start(qEnvironmentVariable("DV_BIN") + QLatin1String("/qdx_dvap27"),
                       {QLatin1String("/path=") + dataFolder()});
        EXPECT_TRUE(process->waitForStarted(5000));
        process->setProperty("pid", process->processId());
        return process;
    }

    static QProcessEnvironment logOnly()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QDX_DVAP27_LOG_ONLY"), QStringLiteral("1"));
        return env;
    }

    // The texts of the player's log, as "<pid>\t<text>" without the time.
    QStringList playerLog() const
    {
        QStringList texts;
        const QString all = cp1252::toUnicode(readFile(dataFolder() + QLatin1String("qdx_dvap27.log")));
        for (const QString& line : all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            texts << line.section(QLatin1Char('\t'), 1);
        return texts;
    }

    // The texts logged by one process, without its pid.
    QStringList logOf(const QProcess* process) const
    {
        const QString prefix = QString::number(process->property("pid").toLongLong()) + QLatin1Char('\t');
        QStringList texts;
        for (const QString& line : playerLog()) {
            if (line.startsWith(prefix))
                texts << line.mid(prefix.size());
        }
        return texts;
    }

    bool waitForLog(const QProcess* process, const QString& text, int timeoutMs = 5000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (logOf(process).contains(text))
                return true;
            QThread::msleep(20);
        }
        return logOf(process).contains(text);
    }

    static bool ends(QProcess* process, int timeoutMs = 5000)
    {
        return process->waitForFinished(timeoutMs) && process->exitStatus() == QProcess::NormalExit &&
               process->exitCode() == 0;
    }

    void TearDown() override
    {
        for (auto& process : m_players) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
    }

    TestState t;
    std::vector<std::unique_ptr<QProcess>> m_players;
};

const QString kLogOnly = QStringLiteral("logging mode: nothing is played");

} // namespace

TEST_F(PlayerFixture, PlaysRepeatsAndStopsOnTerminateHandedOverByTheNextStart)
{
    const QString red = file(QStringLiteral("red alarm.wav"));
    writeTone(red, 150);
    request({red, true, true, false});
    QProcess* first = startPlayer();
    ASSERT_TRUE(waitForLog(first, QLatin1String("repeat ") + red));
    ASSERT_TRUE(waitForLog(first, QLatin1String("repeat ") + red)); // a few passes, then stop
    QThread::msleep(300);

    request({QString(), false, false, true});
    QProcess* second = startPlayer();
    EXPECT_TRUE(ends(second));
    EXPECT_TRUE(ends(first));
    EXPECT_EQ(logOf(second), (QStringList{kLogOnly, QLatin1String("started for ") + dataFolder(),
                                          QStringLiteral("handed over to the running player")}));
    QStringList tail = logOf(first).mid(logOf(first).lastIndexOf(QLatin1String("repeat ") + red) + 1);
    EXPECT_EQ(tail, (QStringList{QStringLiteral("request handed over by a new player"),
                                 QLatin1String("stop ") + red, QStringLiteral("terminate"),
                                 QStringLiteral("end")}));
    EXPECT_GE(logOf(first).count(QLatin1String("repeat ") + red), 2);
}

TEST_F(PlayerFixture, ASoundPlayedOnceEndsThePlayerAtItsEnd)
{
    const QString amber = file(QStringLiteral("amber.wav"));
    writeTone(amber, 400);
    request({amber, false, true, false});
    QElapsedTimer clock;
    clock.start();
    QProcess* player = startPlayer();
    EXPECT_TRUE(ends(player));
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(logOf(player).mid(2), (QStringList{QLatin1String("play ") + amber,
                                                 QLatin1String("finished ") + amber, QStringLiteral("end")}));
}

TEST_F(PlayerFixture, ANewRequestReplacesTheSoundOfTheRunningPlayer)
{
    const QString red = file(QStringLiteral("red.wav"));
    const QString amber = file(QStringLiteral("amber.wav"));
    writeTone(red, 200);
    writeTone(amber, 200);
    request({red, true, true, false});
    QProcess* first = startPlayer();
    ASSERT_TRUE(waitForLog(first, QLatin1String("play ") + red + QLatin1String(", repeating")));

    request({amber, false, true, false});
    QProcess* second = startPlayer();
    EXPECT_TRUE(ends(second));
    EXPECT_TRUE(ends(first));
    const QStringList log = logOf(first);
    const qsizetype handOver = log.indexOf(QStringLiteral("request handed over by a new player"));
    ASSERT_GE(handOver, 0);
    EXPECT_EQ(log.mid(handOver + 1),
              (QStringList{QLatin1String("stop ") + red, QLatin1String("play ") + amber,
                           QLatin1String("finished ") + amber, QStringLiteral("end")}));
}

TEST_F(PlayerFixture, TwoStartsAtOnceSoundOneAlarm)
{
    const QString red = file(QStringLiteral("red.wav"));
    writeTone(red, 200);
    request({red, true, true, false});
    QProcess* a = startPlayer();
    QProcess* b = startPlayer();
    QDeadlineTimer deadline(5000);
    while ((a->state() == QProcess::Running) == (b->state() == QProcess::Running) && !deadline.hasExpired()) {
        a->waitForFinished(20);
        b->waitForFinished(20);
    }
    ASSERT_NE(a->state() == QProcess::Running, b->state() == QProcess::Running);
    QProcess* playing = a->state() == QProcess::Running ? a : b;
    QProcess* handedOver = playing == a ? b : a;
    EXPECT_TRUE(logOf(handedOver).contains(QStringLiteral("handed over to the running player")));
    EXPECT_TRUE(logOf(handedOver).filter(QRegularExpression(QStringLiteral("^play "))).isEmpty());

    request({QString(), false, false, false});
    QProcess* stopper = startPlayer();
    EXPECT_TRUE(ends(stopper));
    EXPECT_TRUE(ends(playing));
}

TEST_F(PlayerFixture, AMissingSoundFileIsLoggedAndKeepsTheSoundingAlarm)
{
    const QString missing = file(QStringLiteral("gone.wav"));
    request({missing, false, true, false});
    QProcess* alone = startPlayer();
    EXPECT_TRUE(ends(alone));
    EXPECT_EQ(logOf(alone).mid(2),
              (QStringList{QLatin1String("sound file missing: ") + missing, QStringLiteral("end")}));

    const QString red = file(QStringLiteral("red.wav"));
    writeTone(red, 150);
    request({red, true, true, false});
    QProcess* playing = startPlayer();
    ASSERT_TRUE(waitForLog(playing, QLatin1String("play ") + red + QLatin1String(", repeating")));
    request({missing, false, true, false});
    EXPECT_TRUE(ends(startPlayer()));
    ASSERT_TRUE(waitForLog(playing, QLatin1String("sound file missing: ") + missing));
    const int repeats = logOf(playing).count(QLatin1String("repeat ") + red);
    QThread::msleep(400);
    EXPECT_GT(logOf(playing).count(QLatin1String("repeat ") + red), repeats);
    EXPECT_EQ(playing->state(), QProcess::Running);
}

TEST_F(PlayerFixture, NothingToPlayEndsAtOnce)
{
    // The start-up launch on a stop left by the last run, and on a first run without a file.
    request({QString(), false, false, true});
    QProcess* stopped = startPlayer();
    EXPECT_TRUE(ends(stopped));
    EXPECT_EQ(logOf(stopped).mid(2), (QStringList{QStringLiteral("terminate"), QStringLiteral("end")}));

    QFile::remove(alarm_player::controlFilePath(dataFolder()));
    QProcess* firstRun = startPlayer();
    EXPECT_TRUE(ends(firstRun));
    EXPECT_EQ(logOf(firstRun).last(), QStringLiteral("end"));
}
