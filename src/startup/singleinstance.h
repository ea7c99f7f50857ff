#pragma once

#include <QString>

// One running console per user: an advisory lock on a file in the user's runtime folder, or in
// the private data folder when there is no usable runtime folder (never the shared temporary
// folder, where another user could create the file first and hold it). The system drops the
// lock when the holder ends, so a crashed instance never leaves it stuck, and a second acquire
// in the holding process succeeds.
class SingleInstance
{
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another process holds the lock. dataFolder ends with "/".
    bool acquire(const QString& dataFolder);
    static QString lockFilePath(const QString& dataFolder);

private:
    int m_fd = -1;
};
