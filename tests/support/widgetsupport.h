#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace testing_support {

// Saves what the window shows as <name>.png in the folder named by DV_SCREENSHOTS, when set.
void saveScreenshot(QWidget& window, const QString& name);

// The texts the widget and its children paint, in the order painted, as the operator reads them:
// a text cut to fit ends in (or holds) its ellipsis. Pieces painted one after the other on one
// line make one text.
QStringList drawnTexts(QWidget& widget);

// The texts of drawnTexts that the operator can read whole: a text that runs past the edge of its
// widget, or of the view it scrolls in, is left out.
QStringList visibleTexts(QWidget& widget);

// The text a tooltip shows, read as the tooltip reads it: rich text when it looks like markup,
// else as it stands.
QString tooltipShows(const QString& tip);

} // namespace testing_support
