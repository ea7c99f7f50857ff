#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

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

// Runs a check on each event of one type that reaches the object, before the object has it.
class EventWatch final : public QObject
{
public:
    EventWatch(QObject& watched, QEvent::Type type, std::function<void()> check);
    ~EventWatch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject& m_watched;
    QEvent::Type m_type;
    std::function<void()> m_check;
};

} // namespace testing_support
