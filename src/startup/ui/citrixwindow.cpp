#include "startup/ui/citrixwindow.h"

#include "common/appstate.h"
#include "common/eventlog.h"

#include <QCloseEvent>
#include <QGuiApplication>

namespace {
// 2580 by 150 twips at 15 twips a pixel.
constexpr QSize kSize(172, 10);
} // namespace

frmCitrix::frmCitrix(AppState& state, std::function<void()> mMaximize_Click, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state), m_maximizeConsole(std::move(mMaximize_Click))
{
    setObjectName(QStringLiteral("frmCitrix"));
    setWindowTitle(QStringLiteral("Dovrane: Citrix"));
    setFixedSize(kSize);
    setBackgroundRole(QPalette::Window);
    setWindowState(Qt::WindowMinimized);
    // A desktop session that ends closes the program the orderly way, as a close would.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this] { Form_QueryUnload(kUnloadBySessionEnd); });
}

bool frmCitrix::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(event);
}

void frmCitrix::Form_Activate()
{
    if (m_maximizeConsole)
        m_maximizeConsole();
    setWindowState(windowState() | Qt::WindowMinimized);
}

void frmCitrix::closeEvent(QCloseEvent* event)
{
    Form_QueryUnload(kUnloadByCloseCommand);
    event->accept();
}

void frmCitrix::Form_QueryUnload(int unloadMode)
{
    m_state.log->Writelog(QLatin1String("Critrix Unloading, UnloadMode  = ") + QString::number(unloadMode));
    m_state.exit_requested = -1;
    m_state.log->Writelog(QStringLiteral("Critrix Unloading"));
}
