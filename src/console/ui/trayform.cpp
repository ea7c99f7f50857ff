/*
 * Draws the console's tray icon in code and keeps it, its tip, balloons and menu in step with the
 * program. A timer tick gathers the lists, settings and window state into one input, hands it to
 * ConsoleTray to decide, and carries out the result through the host and the icon view. Every
 * change to the icon goes through passToShell, which remembers the key and tip last handed over.
 * Mouse activations travel the other way, from the view's handler to a command or the menu. load()
 * must run first: it adds the icon and starts the timer.
 */
#include "console/ui/trayform.h"

#include "cases/caselists.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/plaintooltip.h"
#include "common/popupmenu.h"
#include "settings/settings.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>
#include <map>

namespace {

// Same form as the keys UpdateIcon builds, so the icon shown before the first tick is drawn as
// frame 1.
const QString kFirstImage = QStringLiteral("imlZRV1");

constexpr int kIconSize = 32;

// The logo: a beacon, a ring around a dot.
void paintLogo(QPainter& p, const QColor& colour)
{
    // The pen straddles the outline: a 4-wide pen on the circle from 5 to 27 paints a ring from 3
    // to 29 outside and 7 to 25 inside, leaving a gap of 5 around the dot at 12 to 20.
    p.setPen(QPen(colour, 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 5, 22, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(12, 12, 8, 8));
}

} // namespace

// "wembOff" gives a white logo on red; any other key is read as a frame number after its first six
// characters.
QImage trayIconImage(const QString& key)
{
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(1, 1, kIconSize - 2, kIconSize - 2);
    if (key == QLatin1String("wembOff")) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 0, 0));
        p.drawRoundedRect(square, 6, 6);
        paintLogo(p, Qt::white);
    } else {
        // "imlZRV3" leaves "3", so frame 3. Text that is no number reads as 0 and is clamped to 1,
        // so an unknown key still gives a picture.
        const int frame = std::clamp(key.mid(6).toInt(), 1, ConsoleTray::kImages);
        p.setPen(Qt::NoPen);
        p.setBrush(frame == 1 ? QColor(255, 212, 0) : QColor(Qt::white));
        p.drawRoundedRect(square, 6, 6);
        QColor logo = frame == 1 ? QColor(40, 40, 40) : QColor(220, 0, 0);
        // The red logo fades by frame: 2 is opaque (255), 3 has 230, 4 has 205. Frame 12 is down
        // to 5, so more than twelve images would need a smaller step to keep the alpha from going
        // below zero.
        if (frame > 1)
            logo.setAlpha(255 - (frame - 2) * 25);
        paintLogo(p, logo);
    }
    p.end();
    return image;
}

QImage logoImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // paintLogo works in a 32-unit square; at size 64 everything doubles, the ring's width going
    // from 4 to 8 pixels.
    p.scale(double(size) / kIconSize, double(size) / kIconSize);
    paintLogo(p, QColor(200, 0, 0));
    return image;
}

namespace {

TrayMouse trayMouseOf(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return TrayMouse::LeftButtonDown;
    case QSystemTrayIcon::DoubleClick:
        return TrayMouse::LeftDoubleClick;
    case QSystemTrayIcon::Context:
        return TrayMouse::RightButtonUp;
    default:
        return TrayMouse::Other;
    }
}

// The view over Qt's tray icon. It decides nothing itself: it shows the key and tip it is given
// and reports activations to the handler its owner sets.
class SystemTrayIconView final : public TrayIconView
{
public:
    SystemTrayIconView()
    {
        // Queued: an X tray delivers the activation from inside the icon widget's own mouse
        // handler, and what the action does (the menu's Exit hides the icon, which deletes that
        // widget) must not pull the widget from under it.
        QObject::connect(
            &m_icon, &QSystemTrayIcon::activated, &m_icon,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // The handler is unset until an owner sets it and again once that owner goes; an
                // activation then is dropped.
                if (mouse)
                    mouse(trayMouseOf(reason));
            },
            Qt::QueuedConnection);
    }

    bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    // The picture before the show, which refuses an icon without one; the tip after it, since
    // how the tip is given depends on the tray that shows the icon.
    void add(const QString& iconKey, const QString& tip) override
    {
        m_icon.setIcon(icon(iconKey));
        m_icon.show();
        setTip(tip);
    }

    void modify(const QString& iconKey, const QString& tip) override
    {
        m_icon.setIcon(icon(iconKey));
        setTip(tip);
    }

    void remove() override { m_icon.hide(); }

    void showBalloon(const TrayBalloon& balloon) override
    {
        // The count lines are written with CR LF; a notification shows a CR as a stray glyph.
        QString text = balloon.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Icon value 1 shows the information sign; any other value shows none.
        const auto kind = balloon.icon == 1 ? QSystemTrayIcon::Information : QSystemTrayIcon::NoIcon;
        m_icon.showMessage(balloon.title, text, kind, balloon.timeoutMs);
    }

private:
    // The tip carries the server's name as the server list has it: shown as it stands.
    void setTip(const QString& tip) { m_icon.setToolTip(tipTakesMarkup() ? plainTooltip(tip) : tip); }

    // Qt draws the tip itself, as a tooltip that reads markup, on an XEmbed tray and while no tray
    // is there yet; a StatusNotifier host gets it as its title, which it shows as plain text.
    bool tipTakesMarkup() const
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return true;
        const QWidgetList windows = QApplication::topLevelWidgets();
        // The widget's class is private to Qt, so it can be recognised only by its class name.
        return std::any_of(windows.begin(), windows.end(),
                           [](const QWidget* window) { return window->inherits("QSystemTrayIconSys"); });
    }

    // Each key's picture is drawn once and kept, as ticks change frames often. The reference
    // handed back stays good when more keys are added, since a std::map does not move its entries.
    const QIcon& icon(const QString& key)
    {
        auto found = m_icons.find(key);
        if (found == m_icons.end())
            found = m_icons.emplace(key, QIcon(QPixmap::fromImage(trayIconImage(key)))).first;
        return found->second;
    }

    QSystemTrayIcon m_icon;
    std::map<QString, QIcon> m_icons;
};

// Positions in popUpMenu's item list, its empty items at 1 and 5 counted. An item added or moved
// there must be renumbered here.
enum MenuEntry
{
    RememberMe = 0,
    Maximize = 2,
    Restore = 3,
    Minimize = 4,
    Exit = 6
};

} // namespace

std::unique_ptr<TrayIconView> systemTrayIconView()
{
    return std::make_unique<SystemTrayIconView>();
}

FrmSysTrayZRV::FrmSysTrayZRV(AppState& state, CaseLists& lists, TrayHost& host,
                             std::unique_ptr<TrayIconView> view, QObject* parent)
    : QObject(parent), m_state(state), m_lists(lists), m_host(host), m_view(std::move(view))
{
    m_tmrFlash.setInterval(ConsoleTray::kIntervalMs);
    connect(&m_tmrFlash, &QTimer::timeout, this, &FrmSysTrayZRV::tmrFlash_Timer);
    // Without a view the ticks and commands still run; just the icon, tip and balloons are left
    // out.
    if (m_view)
        m_view->mouse = [this](TrayMouse mouse) { trayMouse(mouse); };
}

FrmSysTrayZRV::~FrmSysTrayZRV()
{
    if (m_view)
        m_view->mouse = nullptr;
}

// Runs once until stopForRestart clears the flag. A fresh ConsoleTray drops what earlier ticks
// left behind, and the icon is added before the timer starts because ticks normally just modify
// it. A missing tray is logged and the timer runs on, since the ticks also open the popup and end
// the program.
void FrmSysTrayZRV::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_tray = ConsoleTray();
    m_state.log->Writelog(QStringLiteral("FrmSysTrayZRV() Form_Load"));
    m_iconKey = kFirstImage;
    m_tooltip = QStringLiteral("Wendrel");
    passToShell(0);
    m_tmrFlash.start();
    m_state.log->Writelog(QStringLiteral("FrmSysTrayZRV() Form_Load Finished"));
    if (!m_view || !m_view->available())
        m_state.log->Writelog(
            QStringLiteral("FrmSysTrayZRV() Form_Load Error = no system tray is available"));
}

// The timer stops first: a tick that asks for the icon to be added again would bring it back.
// m_loaded stays set, so restoreTray, not load(), undoes this.
void FrmSysTrayZRV::hideForSessionBounce()
{
    m_tmrFlash.stop();
    UpdateIcon(2);
}

void FrmSysTrayZRV::restoreTray()
{
    UpdateIcon(0);
    m_tmrFlash.start();
}

// Unlike hideForSessionBounce, this clears m_loaded, so the next load() starts from the beginning.
void FrmSysTrayZRV::stopForRestart()
{
    m_tmrFlash.stop();
    UpdateIcon(2);
    m_loaded = false;
}

// Takes passToShell's values. A tray frame of 0 is raised to 1, giving "imlZRV1".
void FrmSysTrayZRV::UpdateIcon(int value)
{
    // While disconnected the icon stays what the tick made it.
    if (m_host.serverConnected())
        m_iconKey = QStringLiteral("imlZRV%1").arg(std::max(1, m_tray.tray_frame()));
    passToShell(value);
}

// 0 adds the icon, 1 modifies it, 2 removes it; other values do nothing. Removal leaves the
// remembered key and tip alone, so an icon must come back through 0: a 1 with the same pair would
// return early, and with another pair would change an icon that stays hidden.
void FrmSysTrayZRV::passToShell(int value)
{
    if (!m_view)
        return;
    switch (value) {
    case 0:
        m_view->add(m_iconKey, m_tooltip);
        break;
    case 1:
        // Forty ticks a second: only a change reaches the notification area.
        if (m_iconKey == m_shownIconKey && m_tooltip == m_shownTooltip)
            return;
        m_view->modify(m_iconKey, m_tooltip);
        break;
    case 2:
        m_view->remove();
        return;
    default:
        return;
    }
    m_shownIconKey = m_iconKey;
    m_shownTooltip = m_tooltip;
}

void FrmSysTrayZRV::tmrFlash_Timer()
{
    const AppSettings& settings = m_state.appSettings;
    TrayInput in;
    in.nowMs = m_state.clock->monotonicMs();
    in.connected = m_host.serverConnected();
    // The first connection names the server; with none, the input keeps its default name.
    if (!m_state.wsConn.empty())
        in.server_name = m_state.wsConn.front().server_name;
    in.unmanagedRed = m_lists.caseGrid(CaseLists::RedOpen).entries();
    in.managedRed = m_lists.caseGrid(CaseLists::RedManaged).entries();
    in.silentmodeActive = settings.silentmodeActive;
    in.lw_red_playsilentmode = settings.lw_red_playsilentmode;
    in.lw_red_miniMode = settings.lw_red_miniMode;
    in.citrix_mode = m_state.citrix_mode;
    in.consoleVisible = m_host.consoleVisible();
    in.receivedWaiting = m_host.receivedWaiting();
    in.alert_popup_showing = m_state.alert_popup_showing;
    in.exit_requested = m_state.exit_requested != 0;

    const TrayTickResult r = m_tray.tmrFlash_Timer(in);
    m_tooltip = r.tooltip;
    if (r.restoreConsole)
        mRestore_ClickZRV();
    if (r.showSmallPopup)
        m_host.showSmallPopup();
    if (r.balloon && m_view)
        m_view->showBalloon(*r.balloon);
    m_iconKey = r.iconKey;
    // Adding records the key and tip as shown, so the modify below then finds nothing changed.
    if (r.reAddIcon) {
        passToShell(2);
        passToShell(0);
    }
    passToShell(1);
    // Exit comes last, after this tick's popup, balloon and icon have been dealt with, as it
    // unloads the windows they belong to.
    if (r.exitProgram) {
        m_tmrFlash.stop();
        m_state.log->Writelog(r.logLine);
        mExit_Click();
    }
}

void FrmSysTrayZRV::trayMouse(TrayMouse mouse)
{
    switch (trayMouseCommand(mouse, m_host.fileArriving())) {
    case TrayMouseCommand::RestoreConsole:
        mRestore_ClickZRV();
        break;
    case TrayMouseCommand::PopUpMenu:
        popUpMenu();
        break;
    case TrayMouseCommand::None:
        break;
    }
}

void FrmSysTrayZRV::popUpMenu()
{
    const std::vector<PopupMenu::Item> items{
        {QStringLiteral("Remember Me"), true, m_state.appSettings.loginremember},
        {},
        {QStringLiteral("Ma&ximize")},
        {QStringLiteral("&Restore")},
        {QStringLiteral("&Minimize")},
        {},
        {QStringLiteral("&Exit")},
    };
    // An answer that matches no entry runs nothing.
    switch (m_state.popup_menu->popup(QStringLiteral("mPopupMenu"), items)) {
    case RememberMe:
        mRememberMe_Click();
        break;
    case Maximize:
        mMaximize_Click();
        break;
    case Restore:
        mRestore_Click();
        break;
    case Minimize:
        mMinimize_Click();
        break;
    case Exit:
        mExit_Click();
        break;
    default:
        break;
    }
}

// Used by the tray mouse and the tick. It skips the check that guards the menu's Restore and
// leaves main_window_state alone.
void FrmSysTrayZRV::mRestore_ClickZRV()
{
    m_host.raiseConsole(consoleRaise(m_host.consoleMinimised(), m_host.consoleVisible()));
}

void FrmSysTrayZRV::mMaximize_Click()
{
    m_host.maximiseConsole();
}

void FrmSysTrayZRV::mRestore_Click()
{
    if (!trayMenuItemRuns(TrayMenuItem::Restore, m_state.CS.isSet(), m_state.CNM))
        return;
    m_state.main_window_state = 0;
    m_host.restoreConsole();
}

void FrmSysTrayZRV::mMinimize_Click()
{
    m_host.minimiseConsole();
}

// Flips the same setting that ticks the menu item, then saves it at once.
void FrmSysTrayZRV::mRememberMe_Click()
{
    set_remember_me(m_state, !m_state.appSettings.loginremember);
    cls_settings(m_state).settings_save();
}

// Reached from the menu and from the tick. The timer and icon go first, so no tick runs against
// windows being unloaded; exit_requested is set before the host calls, so whatever they run can
// see that the exit is under way.
void FrmSysTrayZRV::mExit_Click()
{
    m_state.log->Writelog(QStringLiteral("mExit_Click"));
    m_tmrFlash.stop();
    UpdateIcon(2);
    m_state.exit_requested = -1;
    m_host.stopAlarmPlayer();
    m_host.unloadHostWindow();
    m_host.unloadConsole();
    m_host.quit();
}

// Watches one window at a time; passing null ends the watching.
void FrmSysTrayZRV::setFSysZRV(QWidget* console)
{
    if (m_fsys)
        m_fsys->removeEventFilter(this);
    m_fsys = console;
    if (m_fsys)
        m_fsys->installEventFilter(this);
}

// Qt sends this event after the state has changed, so windowState() is already the new one. The
// event is observed and still goes on to the window.
bool FrmSysTrayZRV::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_fsys && event->type() == QEvent::WindowStateChange)
        FSysZRV_Resize(m_fsys->windowState());
    return QObject::eventFilter(watched, event);
}

// Records 2 for maximised and 0 otherwise. Minimising records nothing: a maximised window that is
// minimised carries both flags, and the 2 stays for when it comes back.
void FrmSysTrayZRV::FSysZRV_Resize(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized)
        return;
    m_state.main_window_state = (states & Qt::WindowMaximized) ? 2 : 0;
}
