#pragma once

#include <QString>

// Why the local file at path may not be handed to the desktop's opener, or "" when it may.
// path uses "/" separators. Only an existing regular file whose suffix names a sound, a
// picture, a video, a web page or a document opens, and never an executable, a desktop
// launcher or anything under /proc, /sys, /dev or /net. Those folders are refused by name
// before the file system is asked, so a host behind /net never holds the caller.
QString localFileRefusal(const QString& path);
