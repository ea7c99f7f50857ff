#pragma once

#include <QString>

// An advisory lock on a file, shared or exclusive. The system drops it when its holder ends,
// however that ends, so no lock outlives a player.
class FolderLock
{
public:
    enum class Mode
    {
        Shared,
        Exclusive
    };

    explicit FolderLock(QString path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock in the mode, or changes the mode of the lock held; false when that could not
    // be done within timeoutMs.
    bool lock(Mode mode, int timeoutMs);
    void unlock();

private:
    QString m_path;
    int m_fd = -1;
};
