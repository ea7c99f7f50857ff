// The sound check as the console runs it, with programs that stand in for it: what each outcome
// answers, and that a check that has not answered is not left behind.
#include "common/soundcheck.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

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
    struct Case
    {
        const char* what;
        QByteArray script;
        bool opened;
        const char* why;
    };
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
