#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdint>

// Hands out a file's bytes in chunks; one object serves one file.
class cls_BinaryFileStream
{
public:
    cls_BinaryFileStream() = default;
    ~cls_BinaryFileStream();
    cls_BinaryFileStream(const cls_BinaryFileStream&) = delete;
    cls_BinaryFileStream& operator=(const cls_BinaryFileStream&) = delete;

    // Closes any open file and opens path when it exists; a missing file leaves the stream closed.
    void setFile(const QString& path);
    QString file() const { return m_path; }
    qint64 Length() const { return m_length; }
    // Puts up to wanted bytes at the start of buffer and returns how many; 0 at the end,
    // which also closes the file.
    qint64 Read(QByteArray& buffer, qint64 wanted);
    void Dispose();

private:
    QString m_path;
    QFile m_file;
    qint64 m_length = 0;
    qint64 m_position = 0;
};

// The standard CRC-32 (reflected polynomial 0xEDB88320), as zlib computes it.
class cls_crc32
{
public:
    static constexpr qint64 kChunkSize = 8192;

    // The CRC's 32 bits carried unchanged in a signed value.
    qint32 GetByteArrayCrc32(const QByteArray& bytes) const;
    qint32 GetFileCrc32(cls_BinaryFileStream& stream) const;

    // Upper-case hex without leading zeros, as delivery packets carry it ("CBF43926").
    static QString toText(qint32 crc);
};

// A stopwatch over the steady clock.
class cls_hirestimer
{
public:
    void StartTimer();
    void StopTimer();
    double ElapsedTime() const;
    bool HasHiResCounter() const { return true; }
    std::int64_t Frequency() const;

private:
    using clock = std::chrono::steady_clock;
    clock::time_point m_start{};
    clock::duration m_elapsed{};
};
