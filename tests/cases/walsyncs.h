#pragma once

#include <QByteArray>

#include <atomic>
#include <sqlite3.h>

namespace cases_test {

// Counts, while it lives, the syncs of the files whose name ends with a suffix: by default the
// message database's write-ahead log, which a commit that waits for the disk syncs and one that
// does not leaves to the next checkpoint (the first commit to a log started anew syncs its
// header too, even without waiting). It is SQLite's default file system from its construction
// on, over the one that was: only connections opened after it are counted, and it must outlive
// them.
class WalSyncs
{
public:
    explicit WalSyncs(QByteArray suffix = "kv_message.mdb-wal");
    ~WalSyncs();
    WalSyncs(const WalSyncs&) = delete;
    WalSyncs& operator=(const WalSyncs&) = delete;

    int count() const { return m_syncs; }

private:
    template <auto Method, typename... Args> static auto forward(sqlite3_vfs* vfs, Args... args);
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags);

    sqlite3_vfs* m_real;
    sqlite3_vfs m_vfs;
    QByteArray m_suffix;
    std::atomic<int> m_syncs = 0;
};

} // namespace cases_test
