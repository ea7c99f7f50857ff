/*
 * Turns what a widget paints into strings that a test can compare. drawnTexts and visibleTexts
 * render the widget onto a recording device, whose engine stores text items, joins neighbouring
 * pieces and notes whether each text lies whole inside the painted region. The list of texts and
 * the list of flags grow together, and visibleTexts pairs them by index. Smaller helpers save a
 * screenshot, reduce a tooltip to its plain text and run a callback ahead of an object's events.
 */
#include "widgetsupport.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QWidget>

#include <cmath>
#include <utility>

namespace testing_support {

namespace {

// A paint engine that keeps the texts painted through it and draws nothing.
class TextRecordingEngine final : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating some itself, so text arrives as text
    // items and not as shapes.
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        // Mapped to device coordinates, so that pieces painted under different offsets can be
        // compared.
        const QPointF transformed = state ? state->transform().map(at) : at;
        // With the last piece ending at x 40 on baseline 12, a piece at 40.6 and 12.3 continues
        // that text, while one at 43 starts a new text.
        const bool sameLine = !texts.isEmpty() && std::abs(transformed.y() - m_lastY) < 0.5 &&
                              std::abs(transformed.x() - m_lastEnd) < 1.0;
        const bool whole = shownWhole(at, item);
        if (sameLine) {
            texts.last() += item.text();
            // One cut piece makes the whole joined text unreadable, whatever follows it.
            readable.last() = readable.last() && whole;
        } else {
            texts << item.text();
            readable << whole;
        }
        m_lastY = transformed.y();
        m_lastEnd = transformed.x() + item.width();
    }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
    // For each text, whether all of it falls inside the region being painted.
    QList<bool> readable;

private:
    // Whether the item's box lies inside both the painter's clip and the region of the widget
    // being painted, which leaves out what lies past the widget's edge or its parent's.
    bool shownWhole(const QPointF& at, const QTextItem& item) const
    {
        const QFontMetricsF metrics(item.font(), paintDevice());
        // The item's position is its baseline: at y 12, with ascent 10 and descent 3, the box runs
        // from 2 to 15.
        const QRectF box(at.x(), at.y() - metrics.ascent(), item.width(),
                         metrics.ascent() + metrics.descent());
        // The painter's clip is in logical coordinates, so it is held against the unmapped box;
        // the system clip below is in device coordinates and needs the mapped one.
        if (painter()->hasClipping() && !painter()->clipBoundingRect().contains(box))
            return false;
        // An empty system clip means that none is set, so the whole device counts as painted.
        const QRect painted = systemClip().isEmpty()
                                  ? QRect(0, 0, paintDevice()->width(), paintDevice()->height())
                                  : systemClip().boundingRect();
        return QRectF(painted).contains(state ? state->transform().mapRect(box) : box);
    }

    qreal m_lastY = 0;
    qreal m_lastEnd = 0;
};

// A device of the widget's size and resolution, so that texts are laid out as on the screen.
class TextRecordingDevice final : public QPaintDevice
{
public:
    explicit TextRecordingDevice(const QWidget& widget)
        : m_size(widget.size()), m_dpiX(widget.logicalDpiX()), m_dpiY(widget.logicalDpiY())
    {
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }
    QList<bool> readable() const { return m_engine.readable; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // 25.4 mm to the inch, with both sides times ten to stay in integers: 960 pixels at 96
            // dpi give 254 mm.
            return m_size.width() * 254 / (m_dpiX * 10);
        case PdmHeightMM:
            return m_size.height() * 254 / (m_dpiY * 10);
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Mutable because paintEngine() is const but must hand out a pointer that can be written
    // through.
    mutable TextRecordingEngine m_engine;
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
};

} // namespace

void saveScreenshot(QWidget& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("DV_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(name + QLatin1String(".png")));
}

QStringList drawnTexts(QWidget& widget)
{
    TextRecordingDevice device(widget);
    widget.render(&device);
    return device.texts();
}

// Renders anew on a device of its own, so nothing recorded by an earlier call is mixed in.
QStringList visibleTexts(QWidget& widget)
{
    TextRecordingDevice device(widget);
    widget.render(&device);
    QStringList visible;
    for (qsizetype i = 0; i < device.texts().size(); ++i) {
        if (device.readable().at(i))
            visible << device.texts().at(i);
    }
    return visible;
}

// Markup such as "<b>Save</b>" comes back as "Save".
QString tooltipShows(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The watched object is held by reference and used again in the destructor, so it must outlive the
// watch.
EventWatch::EventWatch(QObject& watched, QEvent::Type type, std::function<void()> check)
    : m_watched(watched), m_type(type), m_check(std::move(check))
{
    watched.installEventFilter(this);
}

EventWatch::~EventWatch()
{
    m_watched.removeEventFilter(this);
}

bool EventWatch::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == m_type)
        m_check();
    // False lets the event go on to the object; true would swallow it.
    return false;
}

} // namespace testing_support
