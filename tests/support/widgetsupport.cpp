#include "widgetsupport.h"

#include <QDir>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPixmap>
#include <QTextDocument>
#include <QWidget>

#include <cmath>

namespace testing_support {

namespace {

// A paint engine that keeps the texts painted through it and draws nothing.
class TextRecordingEngine final : public QPaintEngine
{
public:
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        const QPointF transformed = state ? state->transform().map(at) : at;
        const bool sameLine = !texts.isEmpty() && std::abs(transformed.y() - m_lastY) < 0.5 &&
                              std::abs(transformed.x() - m_lastEnd) < 1.0;
        if (sameLine)
            texts.last() += item.text();
        else
            texts << item.text();
        m_lastY = transformed.y();
        m_lastEnd = transformed.x() + item.width();
    }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;

private:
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

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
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

QString tooltipShows(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace testing_support
