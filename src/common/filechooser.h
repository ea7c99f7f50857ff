#pragma once

#include <QString>

#include <optional>

// Every file-open chooser goes through a FileChooser, so that tests script the operator's pick.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    // The chosen file's full path, or nothing when the operator cancelled. filter is in the form
    // "description (*.a *.b)"; defaultSuffix is added to a typed name that has none.
    virtual std::optional<QString> open_file(const QString& filter, const QString& defaultSuffix) = 0;
};
