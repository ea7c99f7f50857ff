#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// The two raw transfer modes in which the server pushes data without packet framing: a
// database delta block after "DBS" and a file after "EXE". While one is on, every received
// byte belongs to it and no packet code is read.
enum class RawMode
{
    None,
    Delta,
    File,
};

// "DBS": a delta block follows.
struct DbsAnnouncement
{
    qint32 blockSize = 0;
    double dataVersion = 0;

    QString packet() const;
    // Needs fields 1 and 2 as numbers.
    static std::optional<DbsAnnouncement> fromFields(const QStringList& fields);
};

// "EXE": a file of a software delivery follows once the client has answered "SSF".
struct ExeAnnouncement
{
    qint32 fileSequence = 0;
    qint32 lastFileSequence = 0;
    QString fileName;
    QString destinationName;
    qint32 fileSize = 0;
    bool runCommand = false;
    QString runParameters;
    // Upper-case hexadecimal without leading zeros (cls_crc32::toText).
    QString crc;

    QString packet() const;
    // Needs all 8 fields after the code, with the numbers and the flag readable.
    static std::optional<ExeAnnouncement> fromFields(const QStringList& fields);
};

// The delta block: everything from the first byte after the "DBS" packet up to the block's
// first NUL. The size announced in "DBS" does not end it.
class DeltaBlock
{
public:
    // What already followed the "DBS" packet in the receive buffer. True when the block is complete.
    bool start(const QByteArray& alreadyReceived);
    // A received piece; bytes after the ending NUL are discarded. True when the block is complete.
    bool feed(QByteArrayView piece);

    bool complete() const { return m_nulAt >= 0; }
    // Position of the ending NUL in everything received for the block, -1 until it came.
    qsizetype nulPosition() const { return m_nulAt; }
    // The block without its NUL (what has arrived so far while incomplete).
    QByteArray text() const;

private:
    QByteArray m_received;
    qsizetype m_nulAt = -1;
};

// The file: exactly the announced number of bytes, NULs included.
class FileTransfer
{
public:
    enum class Progress
    {
        Incomplete,
        Complete,
        // More bytes arrived than announced: the file fails.
        Overrun,
    };

    explicit FileTransfer(qint64 expectedSize = 0) : m_expected(expectedSize) {}
    Progress add(qint64 pieceSize);
    qint64 count() const { return m_count; }
    qint64 expected() const { return m_expected; }

private:
    qint64 m_expected;
    qint64 m_count = 0;
};
