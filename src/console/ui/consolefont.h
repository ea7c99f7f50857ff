#pragma once

#include <QFont>

// The font of the console and of the windows it opens that have none of their own: Liberation
// Sans (Arial's measures, as the printed reports use it) at 7.5 pt, the size at which the grids'
// and the calendar's captions fit in the widths they have always had, on any desktop.
QFont consoleFont();
