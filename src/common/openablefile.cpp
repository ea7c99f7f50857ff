/*
 * Decides whether a local file may be opened, giving the first reason against it or an empty text.
 * Checks on the name alone come first, then those that ask the file system, and last those on the
 * file that a symbolic link leads to. A suffix must be on the list to pass.
 */
#include "common/openablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// What the desktop may open for the operator: files it shows or plays, never runs.
const char* const kOpenableSuffixes[] = {
    // sounds
    "wav", "mp3", "ogg", "oga", "opus", "flac", "m4a", "aac", "wma",
    // pictures
    "jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp",
    // videos
    "mp4", "m4v", "avi", "mkv", "mov", "wmv", "mpg", "mpeg", "webm",
    // web pages
    "htm", "html",
    // documents
    "pdf", "txt", "rtf", "csv", "doc", "docx", "odt", "xls", "xlsx", "ods", "ppt", "pptx", "odp"};

const char* const kSystemFolders[] = {"/proc", "/sys", "/dev", "/net"};

bool openableSuffix(const QString& fileName)
{
    // Only the last suffix counts: "a.pdf.sh" gives "sh" and is not on the list.
    const QString suffix = QFileInfo(fileName).suffix();
    for (const char* allowed : kOpenableSuffixes)
        if (suffix.compare(QLatin1String(allowed), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// By name alone: "/.." is "/" to the system, and "//net" is "/net".
bool inSystemFolder(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    // Each pass drops one leading "/..": "/../../proc/1" becomes "/../proc/1", then "/proc/1".
    while (clean.startsWith(QLatin1String("/../")))
        clean.remove(0, 3);
    for (const char* folder : kSystemFolders) {
        const QLatin1String name(folder);
        // The character after the name must be "/", so "/devices/a" does not count as "/dev". The
        // equality test comes first, which leaves a longer path here and keeps at() in range.
        if (clean == name || (clean.startsWith(name) && clean.at(name.size()) == QLatin1Char('/')))
            return true;
    }
    return false;
}

bool isDesktopLauncher(const QString& path)
{
    for (const char* suffix : {"desktop", "kdelnk"})
        if (QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0)
            return true;
    // A launcher is known by its first group or its KDE mark, whatever its name says.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // At most 64 reads of up to 4096 bytes, so a large file costs little.
    for (int lines = 0; lines < 64 && !file.atEnd(); ++lines) {
        const QByteArray line = file.readLine(4096).trimmed();
        if (line == "# KDE Config File")
            return true;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The first line that is neither blank nor a comment decides.
        return line == "[Desktop Entry]" || line == "[KDE Desktop Entry]";
    }
    return false;
}

} // namespace

QString localFileRefusal(const QString& path)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty())
        return QStringLiteral("no file name");
    if (!info.isAbsolute())
        return QStringLiteral("no such local file");
    if (inSystemFolder(path))
        return QStringLiteral("in a system folder");
    if (!info.exists())
        return QStringLiteral("no such local file");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    // With links resolved, a link "a.pdf" to a program is judged by the program's folder,
    // permissions and suffix.
    const QFileInfo target(info.canonicalFilePath());
    if (inSystemFolder(target.filePath()))
        return QStringLiteral("in a system folder");
    if (target.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther))
        return QStringLiteral("an executable");
    // Both names are tried, as either the link or its target may carry a launcher's suffix.
    if (isDesktopLauncher(info.filePath()) || isDesktopLauncher(target.filePath()))
        return QStringLiteral("a desktop launcher");
    if (!openableSuffix(target.fileName()))
        return QStringLiteral("not a sound, picture, video, web page or document");
    return {};
}
