/*
 * Checks the checksum of whole files and the test for a file's presence. fileCrc feeds a path
 * through cls_BinaryFileStream to GetFileCrc32, and zlib's crc32 over the same bytes serves as the
 * independent reference. The presence tests read the log to see whether opening the file or
 * listing it gave the answer.
 */
#include "common/crc32.h"
#include "common/fileexists.h"
#include "support/testsupport.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace testing_support;

namespace {
qint32 fileCrc(const QString& path)
{
    cls_BinaryFileStream stream;
    stream.setFile(path);
    return cls_crc32().GetFileCrc32(stream);
}
} // namespace

TEST(Crc32, CheckValueAndTextForm)
{
    const qint32 crc = cls_crc32().GetByteArrayCrc32("123456789");
    // This is the well-known CRC-32 check value for these nine digits. Its top bit is set, so the
    // signed result is negative and has to be compared as unsigned.
    EXPECT_EQ(static_cast<quint32>(crc), 0xCBF43926u);
    EXPECT_LT(crc, 0);
    EXPECT_EQ(cls_crc32::toText(crc), QStringLiteral("CBF43926"));
    // Leading zeros are dropped, so the text can be shorter than eight digits.
    EXPECT_EQ(cls_crc32::toText(0x0000ABCD), QStringLiteral("ABCD"));
}

TEST(Crc32, FilesAcrossChunkBoundariesMatchOnePass)
{
    TestState t;
    for (const qint64 size : {qint64(1), cls_crc32::kChunkSize, cls_crc32::kChunkSize + 1, qint64(100'003)}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // Seeding with the size gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator rng(static_cast<quint32>(size));
        for (char& b : bytes)
            b = static_cast<char>(rng.bounded(256));
        const QString path = t.sandbox.file(QStringLiteral("f%1").arg(size));
        writeFile(path, bytes);
        const quint32 expected =
            crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                  static_cast<uInt>(bytes.size()));
        EXPECT_EQ(static_cast<quint32>(fileCrc(path)), expected) << size;
    }
}

TEST(Crc32, EmptyAndMissingFilesGiveZero)
{
    TestState t;
    writeFile(t.sandbox.file(QStringLiteral("empty")), {});
    // An empty file and a missing one give the same 0, so the result alone does not tell them
    // apart.
    EXPECT_EQ(fileCrc(t.sandbox.file(QStringLiteral("empty"))), 0);
    EXPECT_EQ(fileCrc(t.sandbox.file(QStringLiteral("missing"))), 0);
}

TEST(BinaryFileStream, ExactChunkThenEndClosesTheFile)
{
    TestState t;
    const QString path = t.sandbox.file(QStringLiteral("exact"));
    writeFile(path, QByteArray(cls_crc32::kChunkSize, 'x'));
    cls_BinaryFileStream stream;
    stream.setFile(path);
    EXPECT_EQ(stream.Length(), cls_crc32::kChunkSize);
    QByteArray buffer(cls_crc32::kChunkSize, '\0');
    EXPECT_EQ(stream.Read(buffer, cls_crc32::kChunkSize), cls_crc32::kChunkSize);
    // The file held exactly one chunk, so its end shows only at the next read, which returns 0.
    EXPECT_EQ(stream.Read(buffer, cls_crc32::kChunkSize), 0);
    EXPECT_TRUE(QFile::remove(path));
}

TEST(IsFile, LogsOnlyWhenTheFileIsMissing)
{
    TestState t;
    const QString present = t.sandbox.file(QStringLiteral("present"));
    writeFile(present, "x");
    EXPECT_TRUE(is_file(*t.log, present));
    EXPECT_TRUE(t.logTexts().isEmpty());

    const QString missing = t.sandbox.file(QStringLiteral("missing"));
    EXPECT_FALSE(is_file(*t.log, missing));
    EXPECT_EQ(t.logTexts(), (QStringList{QStringLiteral("is_file()OpenFile FAILED ") + missing,
                                         QStringLiteral("is_file()Trying DIR ") + missing,
                                         QStringLiteral("is_file()DIR FAILED ") + missing}));
}

TEST(IsFile, AnUnreadableFileIsFoundInTheListing)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens every file";
    TestState t;
    const QString locked = t.sandbox.file(QStringLiteral("locked"));
    writeFile(locked, "x");
    // With no permissions left the open fails, but the folder can still be listed.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    EXPECT_TRUE(is_file(*t.log, locked));
    EXPECT_EQ(t.logTexts().last(), QStringLiteral("is_file()DIR PASSED ") + locked);
}
