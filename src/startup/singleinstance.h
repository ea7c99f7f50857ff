#pragma once

#include <QString>

// One running console per user: an advisory lock on a file in the user's runtime folder. The
// system drops the lock when the holder ends, so a crashed instance never leaves it stuck, and
// a second acquire in the holding process succeeds.
class SingleInstance
{
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another process holds the lock.
    bool acquire();
    static QString lockFilePath();

private:
    int m_fd = -1;
};
