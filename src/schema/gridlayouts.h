#pragma once

#include <SQLiteCpp/Database.h>
#include <vector>

namespace schema {

struct GridRow
{
    const char* grid_name;
    const char* grid_title;
    const char* grid_field;
    bool grid_visible;
    int grid_order;
    bool grid_wrap;
    double grid_size; // twips
};

// The 26 default rows of grids, in the order they are written.
const std::vector<GridRow>& defaultGridRows();

// Replaces every row of grids by the default rows in one transaction: a failure (or a crash)
// part-way leaves the rows as they were, never an empty table. Throws on failure.
void writeDefaultGridRows(SQLite::Database& db);

} // namespace schema
