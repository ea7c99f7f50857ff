#pragma once

#include "cases/services.h"
#include "console/ui/consolewindow.h"
#include "settings/hotsettings.h"
#include "sync/sqltestlink.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

// What the console window asks of its neighbours, answered with nothing, for benchmarks that
// drive the real window offscreen; and a watch for its paints.
namespace benchkit {

class SilentAlarm final : public AlarmRequests
{
public:
    void set_alarm(const QString&, bool, bool, bool) override {}
};

class NoMenus final : public HostMenus
{
public:
    void set_menu_tick(Item, bool) override {}
    void set_idle_time_tick(int) override {}
    void set_select_audio_caption(int, const QString&) override {}
};

class NoSqlLink final : public SqlTestLink
{
public:
    QStringList list_odbc_drivers() override { return {}; }
    void test_connection(const sql_connection&, std::function<void(const Outcome&)>) override {}
};

class NoWindowOrder final : public WindowOrder
{
public:
    void raiseOnce(QWidget&) override {}
};

// Notes a paint of the widget while it is watched, and calls back on each, when given.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QWidget& widget, std::function<void()> onPaint = {})
        : m_widget(widget), m_onPaint(std::move(onPaint))
    {
        widget.installEventFilter(this);
    }
    ~PaintWatch() override { m_widget.removeEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        painted = true;
        if (m_onPaint)
            m_onPaint();
        return false;
    }

private:
    QWidget& m_widget;
    std::function<void()> m_onPaint;
};

} // namespace benchkit
