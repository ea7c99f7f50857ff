// The sound check as the console runs it, with programs that stand in for it: what each outcome
// answers, and that a check that has not answered is not left behind.
#include "common/soundcheck.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <memory>
#include <sched.h>

using namespace testing_support;

namespace {

// A program standing in for the check, written into the sandbox; it writes its process id to
// the file "pid" beside it.
QString checkProgram(const Sandbox& box, const QByteArray& afterStart)
{
    const QString path = box.file(QStringLiteral("check"));
    writeFile(path, "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\n" + afterStart);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

qint64 checkPid(const Sandbox& box)
{
    return readFile(box.file(QStringLiteral("pid"))).trimmed().toLongLong();
}

bool hasEnded(qint64 pid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The most memory this process has held since it was made, over what it held then, in KiB.
class PeakMemory
{
public:
    PeakMemory()
    {
        writeFile(QStringLiteral("/proc/self/clear_refs"), "5");
        m_from = peakKiB();
    }
    qint64 growthKiB() const { return peakKiB() - m_from; }

private:
    static qint64 peakKiB()
    {
        for (const QByteArray& line : readFile(QStringLiteral("/proc/self/status")).split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    qint64 m_from = 0;
};

// A program standing in for the check, and what the check answers with it.
struct Case
{
    const char* what;
    QByteArray script;
    bool opened;
    const char* why;
};

// The check started, and run until it answers; how long an output may take to open or a library
// to load is what bounds the wait, not the machine's load.
QList<QVariant> answerOf(SoundOutputCheck& check, const QString& program)
{
    QSignalSpy answered(&check, &SoundOutputCheck::answered);
    check.start(program);
    waitForOwn(answered, SoundOutputCheck::kLoadMs + SoundOutputCheck::kOpenMs + kLoadSlackMs);
    return answered.isEmpty() ? QList<QVariant>{} : answered.takeFirst();
}

} // namespace

TEST(SoundOutputCheck, AnswersWhetherTheOutputOpenedAndWhyNot)
{
    const Case cases[] = {
        {"opens", "echo loaded\necho opened\n", true, ""},
        {"opens and stays a while", "echo loaded\necho opened\nexec sleep 600\n", true, ""},
        {"ends first", "echo loaded\nexit 3\n", false, "check ended before the sound output opened"},
        {"opens on no device", "echo loaded\necho 'no device'\nexec sleep 600\n", false,
         "the sound system has no output device"},
        {"stuck in the output", "echo loaded\nexec sleep 600\n", false,
         "the sound output did not open within 3 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        SoundOutputCheck check;
        const QList<QVariant> answer = answerOf(check, checkProgram(box, c.script));
        ASSERT_EQ(answer.size(), 2);
        EXPECT_EQ(answer[0].toBool(), c.opened);
        EXPECT_EQ(answer[1].toString().toStdString(), c.why);
        EXPECT_FALSE(check.running());
        // A check that failed is ended; one whose output opened ends by itself.
        if (!c.opened) {
            const qint64 pid = checkPid(box);
            EXPECT_TRUE(waitForOwn([&] { return hasEnded(pid); })) << "the check still runs";
        }
    }

    Sandbox box;
    SoundOutputCheck check;
    const QList<QVariant> missing = answerOf(check, box.file(QStringLiteral("absent")));
    ASSERT_EQ(missing.size(), 2);
    EXPECT_FALSE(missing[0].toBool());
    EXPECT_EQ(missing[1].toString(), QStringLiteral("absent did not start"));
}

// A check on a processor that busy loops share, its output opening after a second of its own
// processor time (in the check, or in a helper it starts as the library starts its plugin
// scanner): on the clock it takes several times the time an output has to open, and it opens.
TEST(SoundOutputCheck, ACheckHeldUpByABusyProcessorHasItsOwnTime)
{
    // Works until the shell has had a second of processor time.
    const QByteArray work = "hz=$(getconf CLK_TCK); while read -r p c s a b d e f g h i j k u t rest < "
                            "/proc/$$/stat && [ $((u + t)) -lt $hz ]; do :; done";
    const struct
    {
        const char* what;
        QByteArray work;
    } cases[] = {{"working itself", work}, {"its helper working", "sh -c '" + work + "'"}};
    const int processor = ::sched_getcpu();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        SoundOutputCheck check;
        const BusyLoops busy(4,
                             {QStringLiteral("taskset"), QStringLiteral("-c"), QString::number(processor)});
        QElapsedTimer clock;
        clock.start();
        const QList<QVariant> answer = answerOf(
            check, checkProgram(box, "taskset -pc " + QByteArray::number(processor) +
                                         " $$ > /dev/null\necho loaded\n" + c.work + "\necho opened\n"));
        EXPECT_GT(clock.elapsed(), SoundOutputCheck::kOpenMs) << "held up past its time on the clock";
        ASSERT_EQ(answer.size(), 2);
        EXPECT_TRUE(answer[0].toBool());
        EXPECT_EQ(answer[1].toString().toStdString(), "");
    }
}

// Cancelled, or gone with its owner, a check that waits in the output ends at once, unanswered.
TEST(SoundOutputCheck, ACheckNoLongerWantedEndsAtOnce)
{
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "cancelled");
        Sandbox box;
        auto check = std::make_unique<SoundOutputCheck>();
        QSignalSpy answered(check.get(), &SoundOutputCheck::answered);
        check->start(checkProgram(box, "echo loaded\nexec sleep 600\n"));
        ASSERT_TRUE(waitForOwn([&] { return checkPid(box) > 0; }));
        const qint64 pid = checkPid(box);
        if (destroyed) {
            check.reset();
            EXPECT_TRUE(hasEnded(pid)) << "the check outlived its owner";
        } else {
            check->cancel();
            EXPECT_FALSE(check->running());
            EXPECT_TRUE(waitForOwn([&] { return hasEnded(pid); })) << "the check still runs";
            QCoreApplication::processEvents();
            EXPECT_TRUE(answered.isEmpty());
        }
    }
}

// A check that writes megabytes, before its answer or after it, costs the console no more
// memory than a few of its own lines, and answers as it would have without them; a line of its
// own lost in a longer one is said in a failure's reason.
TEST(SoundOutputCheck, WhatTheCheckWritesIsReadWithinBounds)
{
    constexpr int kFloodMiB = 16;
    const QByteArray head = "head -c " + QByteArray::number(kFloodMiB << 20);
    const Case cases[] = {
        {"one endless line first", head + " /dev/zero | tr '\\0' x\necho\necho loaded\necho opened\n", true,
         ""},
        {"a library's lines first",
         "yes 'a library talking on the standard output' | " + head + "\necho loaded\necho opened\n", true,
         ""},
        {"after the answer", "echo loaded\necho opened\n" + head + " /dev/zero\n", true, ""},
        {"its own line in a long one", "echo loaded\nprintf %0300d 0\necho opened\nexit 3\n", false,
         "check ended before the sound output opened (1 line of over 256 bytes from check dropped)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        SoundOutputCheck check;
        const PeakMemory memory;
        const QList<QVariant> answer = answerOf(check, checkProgram(box, c.script));
        ASSERT_EQ(answer.size(), 2);
        EXPECT_EQ(answer[0].toBool(), c.opened);
        EXPECT_EQ(answer[1].toString().toStdString(), c.why);
        const qint64 pid = checkPid(box);
        EXPECT_TRUE(waitForOwn([&] { return hasEnded(pid); }, kProgramStepMs)) << "the check still runs";
        EXPECT_LT(memory.growthKiB(), (kFloodMiB << 10) / 4);
    }
}
