#pragma once

class QWidget;

// Puts the window's frame in the middle of its screen. Called as the window is shown, once its
// size is fixed: Qt's own placement of a dialog without a parent guesses the frame from the other
// windows, and takes 10 by 40 pixels when it finds none, so a frameless window came up that far
// left of and above the middle.
void centreOnScreen(QWidget& window);
