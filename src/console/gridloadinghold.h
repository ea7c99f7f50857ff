#pragma once

#include "common/appstate.h"

// Holds grid_loading for its life, so that the grids' row-selection handlers keep quiet, and
// gives back the value it found: nested writers keep the outer state.
class GridLoadingHold
{
public:
    explicit GridLoadingHold(AppState& state) : m_flag(state.grid_loading), m_saved(state.grid_loading)
    {
        m_flag = true;
    }
    ~GridLoadingHold() { m_flag = m_saved; }
    GridLoadingHold(const GridLoadingHold&) = delete;
    GridLoadingHold& operator=(const GridLoadingHold&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};
