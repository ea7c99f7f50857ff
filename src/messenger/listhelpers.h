#pragma once

#include <QString>

namespace localdb {
class DataAccess;
class GridState;
} // namespace localdb

// Copies one conversation list into another.
class cls_poplist
{
public:
    // The target takes the source's columns, rows, minimum row height and texts; every column
    // becomes as wide as the whole target grid. With withPicture, each cell also takes the
    // source cell's background and picture, placed at the right edge. The first failing step
    // ends the copy and reaches the caller; cells already copied stay.
    void pop_list(localdb::GridState& source_grid, localdb::GridState& target_grid, bool withPicture);
};

// Conversations of a list, and their removal.
class cls_globalfunctions
{
public:
    explicit cls_globalfunctions(localdb::DataAccess& access) : m_access(access) {}

    // The distinct conversations of the rows from sRow to eRow (either order, both included):
    // each row's second-last and last column texts and one TAB, in the order first met. A row
    // with an empty second-last column is passed over. lconversations grows by one per new
    // conversation and is never reset. A row that cannot be read is passed over.
    QString get_unique_conversations(localdb::GridState& grid, int sRow, int eRow, qint32& lconversations);

    // Deletes the conversation's messages from the inbox and the outbox. When reminders are set
    // for it the operator is asked first: Yes deletes them too, No keeps everything. The
    // archive is left alone. Failures reach the caller; statements already run stay done.
    void delete_conversation(const QString& sourcePID, const QString& sourceID);

private:
    localdb::DataAccess& m_access;
};
