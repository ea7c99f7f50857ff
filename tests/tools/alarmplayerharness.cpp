#include "alarmplayerharness.h"

#include "common/cp1252.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtEndian>

#include <cmath>

using namespace testing_support;

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace alarm_harness {

void writeTone(const QString& path, int lengthMs, int hz, int rate, int peak)
{
    const int samples = rate * lengthMs / 1000;
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(peak * std::sin(2 * M_PI * hz * i / rate)), data.data() + 2 * i);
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

void PlayerFixture::request(const alarm_player::Request& r)
{
    requestIn(dataFolder(), r);
}

void PlayerFixture::requestIn(const QString& folder, const alarm_player::Request& r)
{
    writeFile(alarm_player::controlFilePath(folder), *alarm_player::encodeRequest(r));
}

QProcess* PlayerFixture::startPlayer(const QProcessEnvironment& extra)
{
    return startPlayerIn(dataFolder(), extra);
}

QProcess* PlayerFixture::startPlayerIn(const QString& folder, const QProcessEnvironment& extra)
{
    auto* process = new QProcess;
    m_players.emplace_back(process);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QDX_DVAP27_LOG_ONLY"));
    // The sound server is the test's own or none, never the desktop session's.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.insert(extra);
    process->setProcessEnvironment(env);
    process->start(qEnvironmentVariable("DV_BIN") + QLatin1String("/qdx_dvap27"),
                   {QLatin1String("/path=") + folder});
    EXPECT_TRUE(process->waitForStarted(5000));
    process->setProperty("pid", process->processId());
    process->setProperty("folder", folder);
    return process;
}

QProcessEnvironment PlayerFixture::logOnly()
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("QDX_DVAP27_LOG_ONLY"), QStringLiteral("1"));
    return env;
}

QStringList PlayerFixture::playerLog() const
{
    return playerLogIn(dataFolder());
}

QStringList PlayerFixture::playerLogIn(const QString& folder)
{
    QStringList texts;
    const QString all = cp1252::toUnicode(readFile(folder + QLatin1String("qdx_dvap27.log")));
    for (const QString& line : all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        texts << line.section(QLatin1Char('\t'), 1);
    return texts;
}

QStringList PlayerFixture::logOf(const QProcess* process) const
{
    const QString prefix = QString::number(process->property("pid").toLongLong()) + QLatin1Char('\t');
    QStringList texts;
    for (const QString& line : playerLogIn(process->property("folder").toString())) {
        if (line.startsWith(prefix))
            texts << line.mid(prefix.size());
    }
    return texts;
}

bool PlayerFixture::waitForLog(const QProcess* process, const QString& text, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (logOf(process).contains(text))
            return true;
        QThread::msleep(20);
    }
    return logOf(process).contains(text);
}

bool PlayerFixture::ends(QProcess* process, int timeoutMs)
{
    const bool finished = process->waitForFinished(timeoutMs);
    if (finished && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0)
        return true;
    ADD_FAILURE() << "player " << process->property("pid").toLongLong()
                  << (finished ? " ended with status " : " still running, status ") << process->exitStatus()
                  << " code " << process->exitCode()
                  << "; stderr: " << process->readAllStandardError().toStdString();
    return false;
}

void PlayerFixture::TearDown()
{
    for (auto& process : m_players) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
}

} // namespace alarm_harness
