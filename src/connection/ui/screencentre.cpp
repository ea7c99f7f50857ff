/*
 * Centres a window by its outer frame on its screen's full geometry.
 */
#include "connection/ui/screencentre.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

void centreOnScreen(QWidget& window)
{
    QRect frame = window.frameGeometry();
    frame.moveCenter(window.screen()->geometry().center());
    window.move(frame.topLeft());
}
