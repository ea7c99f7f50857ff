#pragma once

#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <stdexcept>

// A contacts file read line by line, so that neither a large file nor a long line is ever held
// whole. It is UTF-16 when it starts with a UTF-16 byte-order mark, else UTF-8 when the whole
// of it is valid UTF-8, else Windows-1252. CR, LF and CR LF each end a line.
class ContactsFile
{
public:
    // Larger files are refused unread: some hundreds of thousands of contacts.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    enum class Opened
    {
        Ok,
        // Not a regular file, or over kMaxBytes: error() says which.
        Refused,
        // error() holds the system's reason.
        Unreadable,
    };

    // Thrown by readLine when the file grows past kMaxBytes or a read fails.
    struct Refused : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // Never waits on a pipe or a device: only a regular file is read.
    Opened open(const QString& path);
    const QString& error() const { return m_error; }

    // The next line without its line end, cut after maxLength + 1 characters so that an
    // overlong line still shows as one. False at the end of the file.
    bool readLine(QString& line, qsizetype maxLength);

private:
    bool fill();
    void readBytes(QByteArray& into);
    QString sizeRefusal() const;

    QFile m_file;
    QString m_error;
    bool m_cp1252 = false;
    QStringDecoder m_decoder;
    qint64 m_bytesRead = 0;
    QString m_chunk;
    qsizetype m_at = 0;
    // The chunk before ended in CR: a LF that starts this one belongs to it.
    bool m_afterCR = false;
};
