/*
 * Puts a layer over SQLite's default file system that passes calls on to the real one and counts
 * the syncs of files whose name ends with a given suffix. Construction registers the layer as the
 * default, and opening a file places a wrapper in front of the real file's own state. From then on
 * SQLite calls the wrapper's methods, which find the real file through it. The sync method also
 * raises the counter shared by the matching files, so the object must stay in place until their
 * connections are closed.
 */
#include "walsyncs.h"

#include <QByteArrayView>

#include <utility>

namespace cases_test {

namespace {

// What SQLite holds for a file opened through the counting file system: the real file follows
// it in the same allocation.
struct CountedFile
{
    // Must stay the first member: SQLite holds a pointer to it, and counted() casts that pointer
    // back to the whole struct.
    sqlite3_file base;
    sqlite3_file* real;
    // Null for a file not counted.
    std::atomic<int>* syncs;
    sqlite3_io_methods methods;
};

CountedFile& counted(sqlite3_file* file)
{
    return *reinterpret_cast<CountedFile*>(file);
}

// The method is a template argument, so each instance is a plain function that fits SQLite's
// table. The real method gets the real file, not the wrapper, since it reads its own state there.
template <auto Method, typename... Args> auto forward(sqlite3_file* file, Args... args)
{
    sqlite3_file* real = counted(file).real;
    return (real->pMethods->*Method)(real, args...);
}

// The count goes up before the real sync runs, so a sync that fails is counted too.
int countedSync(sqlite3_file* file, int flags)
{
    if (std::atomic<int>* syncs = counted(file).syncs)
        ++*syncs;
    return forward<&sqlite3_io_methods::xSync>(file, flags);
}

// Each file's own copy takes the version of its real methods, so that SQLite calls no more of
// them than the real file has.
constexpr sqlite3_io_methods kMethods = {
    .iVersion = 3,
    .xClose = forward<&sqlite3_io_methods::xClose>,
    .xRead = forward<&sqlite3_io_methods::xRead>,
    .xWrite = forward<&sqlite3_io_methods::xWrite>,
    .xTruncate = forward<&sqlite3_io_methods::xTruncate>,
    .xSync = countedSync,
    .xFileSize = forward<&sqlite3_io_methods::xFileSize>,
    .xLock = forward<&sqlite3_io_methods::xLock>,
    .xUnlock = forward<&sqlite3_io_methods::xUnlock>,
    .xCheckReservedLock = forward<&sqlite3_io_methods::xCheckReservedLock>,
    .xFileControl = forward<&sqlite3_io_methods::xFileControl>,
    .xSectorSize = forward<&sqlite3_io_methods::xSectorSize>,
    .xDeviceCharacteristics = forward<&sqlite3_io_methods::xDeviceCharacteristics>,
    .xShmMap = forward<&sqlite3_io_methods::xShmMap>,
    .xShmLock = forward<&sqlite3_io_methods::xShmLock>,
    .xShmBarrier = forward<&sqlite3_io_methods::xShmBarrier>,
    .xShmUnmap = forward<&sqlite3_io_methods::xShmUnmap>,
    .xFetch = forward<&sqlite3_io_methods::xFetch>,
    .xUnfetch = forward<&sqlite3_io_methods::xUnfetch>,
};

} // namespace

template <auto Method, typename... Args> auto WalSyncs::forward(sqlite3_vfs* vfs, Args... args)
{
    sqlite3_vfs* real = static_cast<WalSyncs*>(vfs->pAppData)->m_real;
    return (real->*Method)(real, args...);
}

// m_real is declared before m_vfs, so it is set by the time its structure is copied. The copy
// keeps the real version and path limit.
WalSyncs::WalSyncs(QByteArray suffix)
    : m_real(sqlite3_vfs_find(nullptr)), m_vfs(*m_real), m_suffix(std::move(suffix))
{
    // SQLite allocates this many bytes for each file: the wrapper first, then the space the real
    // file system asks for.
    m_vfs.szOsFile = int(sizeof(CountedFile)) + m_real->szOsFile;
    m_vfs.pNext = nullptr;
    m_vfs.zName = "walsyncs";
    m_vfs.pAppData = this;
    m_vfs.xOpen = open;
    m_vfs.xDelete = forward<&sqlite3_vfs::xDelete>;
    m_vfs.xAccess = forward<&sqlite3_vfs::xAccess>;
    m_vfs.xFullPathname = forward<&sqlite3_vfs::xFullPathname>;
    m_vfs.xDlOpen = forward<&sqlite3_vfs::xDlOpen>;
    m_vfs.xDlError = forward<&sqlite3_vfs::xDlError>;
    m_vfs.xDlSym = forward<&sqlite3_vfs::xDlSym>;
    m_vfs.xDlClose = forward<&sqlite3_vfs::xDlClose>;
    m_vfs.xRandomness = forward<&sqlite3_vfs::xRandomness>;
    m_vfs.xSleep = forward<&sqlite3_vfs::xSleep>;
    m_vfs.xCurrentTime = forward<&sqlite3_vfs::xCurrentTime>;
    m_vfs.xGetLastError = forward<&sqlite3_vfs::xGetLastError>;
    m_vfs.xCurrentTimeInt64 = forward<&sqlite3_vfs::xCurrentTimeInt64>;
    m_vfs.xSetSystemCall = forward<&sqlite3_vfs::xSetSystemCall>;
    m_vfs.xGetSystemCall = forward<&sqlite3_vfs::xGetSystemCall>;
    m_vfs.xNextSystemCall = forward<&sqlite3_vfs::xNextSystemCall>;
    sqlite3_vfs_register(&m_vfs, 1);
}

WalSyncs::~WalSyncs()
{
    sqlite3_vfs_unregister(&m_vfs);
    // Registering a file system that is already registered only makes it the default again.
    sqlite3_vfs_register(m_real, 1);
}

int WalSyncs::open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* self = static_cast<WalSyncs*>(vfs->pAppData);
    CountedFile& f = counted(file);
    f.real = reinterpret_cast<sqlite3_file*>(&f + 1);
    // Cleared first, so that after xOpen a non-null value can only come from the real file system.
    f.real->pMethods = nullptr;
    // SQLite passes a null name for a temporary file, which is then not counted. With the default
    // suffix, "/d/kv_message.mdb-wal" counts and "/d/kv_message.mdb" does not.
    f.syncs = name && QByteArrayView(name).endsWith(self->m_suffix) ? &self->m_syncs : nullptr;
    const int rc = self->m_real->xOpen(self->m_real, name, f.real, flags, outFlags);
    // A real file with methods is closed through them even when its opening failed.
    if (f.real->pMethods) {
        f.methods = kMethods;
        f.methods.iVersion = f.real->pMethods->iVersion;
        f.base.pMethods = &f.methods;
    } else {
        // Null methods tell SQLite that there is nothing to close.
        f.base.pMethods = nullptr;
    }
    return rc;
}

} // namespace cases_test
