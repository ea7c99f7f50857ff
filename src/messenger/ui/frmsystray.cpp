/*
 * Runs the tray icon, its menu and the host window's showing and hiding. Form_Load starts a timer,
 * and each tick reads the connection, picks the icon and moves the tray state on, so the icon
 * first appears on a tick and not on loading. Clicks arrive as activation reasons, are turned into
 * mouse message numbers and lead to the menu or to restoring the window. The tray state, current
 * icon and tooltip are shared by all these paths, and notify_icon hands them to the system icon.
 * Exit passes through FSys_Unload, which takes effect once.
 */
#include "messenger/ui/frmsystray.h"

#include "common/appstate.h"
#include "common/popupmenu.h"
#include "localdb/gridlayouts.h"
#include "localdb/treestate.h"
#include "messenger/directorytrees.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

// The pictures of wembOn and wembOff: a beacon on green when connected, on grey when not.
QIcon beacon(const QColor& background)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(QPen(Qt::white, 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 5, 22, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(12, 12, 8, 8));
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pixmap);
}

// Translates Qt's reasons into the numbers mouseMessage expects. Zero means no message, and the
// activation handler drops it.
int mouseMessageOf(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return systray::kLeftButtonUp;
    case QSystemTrayIcon::DoubleClick:
        return systray::kLeftDoubleClick;
    case QSystemTrayIcon::Context:
        return systray::kRightButtonUp;
    case QSystemTrayIcon::MiddleClick:
        return systray::kMiddleButtonUp;
    default:
        return 0;
    }
}

} // namespace

bool WidgetHostForm::isVisible() const
{
    return m_widget.isVisible();
}

Qt::WindowStates WidgetHostForm::windowState() const
{
    return m_widget.windowState();
}

void WidgetHostForm::setWindowState(Qt::WindowStates states)
{
    m_widget.setWindowState(states);
}

void WidgetHostForm::setVisible(bool visible)
{
    m_widget.setVisible(visible);
}

void WidgetHostForm::bringToFront()
{
    m_widget.raise();
}

// Unlike bringToFront, this also asks for activation and the keyboard focus.
void WidgetHostForm::activate()
{
    m_widget.raise();
    m_widget.activateWindow();
    m_widget.setFocus();
}

FrmSysTray::FrmSysTray(AppState& state, localdb::DataAccess& access, SysTrayHost& host,
                       std::function<void()> newMessage, QObject* parent)
    : QObject(parent), m_state(state), m_access(access), m_host(host), m_newMessage(std::move(newMessage)),
      m_wembOn(beacon(QColor(0, 150, 60))), m_wembOff(beacon(QColor(120, 120, 120)))
{
    m_tmrFlash.setInterval(1000);
    connect(&m_tmrFlash, &QTimer::timeout, this, &FrmSysTray::tmrFlash_Timer);
    // Queued, as the console's tray does: the menu's Exit hides the icon, and on an X tray that
    // deletes the widget whose mouse handler delivers the activation.
    connect(
        &m_icon, &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (const int message = mouseMessageOf(reason))
                mouseMessage(message);
        },
        Qt::QueuedConnection);
    // The disconnected picture stands until the first tick has asked the host.
    m_current = m_wembOff;
}

FrmSysTray::~FrmSysTray() = default;

void FrmSysTray::Form_Load()
{
    // This only marks the icon as due; the timer's next tick adds it.
    m_trayState = systray::ToAdd;
    m_tmrFlash.start();
    if (m_state.registration_mode)
        return;
    // A negative index turns into a huge unsigned number here, so the signed value is tested as
    // well before the list is read.
    const auto index = static_cast<std::size_t>(m_state.server_index);
    if (m_state.server_index >= 0 && index < m_state.servers.size())
        m_tooltip = systray::connectedTooltip(m_state.lUser.account_name, m_state.servers[index].server_name);
}

// Gives exactly 64 characters. A shorter text is ended by a null character and filled with blanks:
// 19 characters of text are followed by the null and 44 blanks. A text of 64 or more is cut and
// carries no null.
QString FrmSysTray::Tooltip() const
{
    if (m_tooltip.size() >= systray::kTooltipLength)
        return m_tooltip.left(systray::kTooltipLength);
    return (m_tooltip + QChar(0)).leftJustified(systray::kTooltipLength, QLatin1Char(' '));
}

void FrmSysTray::setInterval(qint16 ms)
{
    m_tmrFlash.setInterval(ms);
    notify_icon(systray::Shown);
}

void FrmSysTray::setTrayIcon(const QVariant& icon)
{
    // The tick sets the current icon anew from the connection. The timer therefore stays stopped
    // when an icon object is given, or the next tick would replace it. The other branches start it
    // again.
    m_tmrFlash.stop();
    // The second test keeps strings out of this branch even if they can be converted to an icon,
    // since they are a keyword or a picture's path.
    if (icon.canConvert<QIcon>() && icon.typeId() != QMetaType::QString) {
        m_current = icon.value<QIcon>();
    } else if (icon.typeId() == QMetaType::QString) {
        m_tmrFlash.start();
        const QString text = icon.toString();
        if (text.compare(QLatin1String("DEFAULT"), Qt::CaseInsensitive) == 0) {
            m_current = m_wembOff;
        } else {
            const QPixmap picture(text);
            // A picture that cannot be loaded leaves the current icon as it was.
            if (!picture.isNull())
                m_current = QIcon(picture);
        }
    } else {
        m_tmrFlash.start();
    }
    emit changeNotification(this);
    notify_icon(systray::Shown);
}

// Records the message as the new tray state before acting on it, so the next tick continues from
// there. Added and Shown both refresh picture and tooltip, but only Added makes the icon visible.
void FrmSysTray::notify_icon(qint16 message)
{
    m_trayState = message;
    switch (message) {
    case systray::Added:
        m_icon.setIcon(m_current);
        m_icon.setToolTip(systray::tooltipText(m_tooltip));
        m_icon.show();
        break;
    case systray::Shown:
        m_icon.setIcon(m_current);
        m_icon.setToolTip(systray::tooltipText(m_tooltip));
        break;
    case systray::Removed:
        m_icon.hide();
        break;
    default:
        break;
    }
}

void FrmSysTray::tmrFlash_Timer()
{
    // One answer from the host sets the two menu items and the picture, so they agree with each
    // other within a tick.
    const bool connected = m_host.socketConnected();
    m_logonEnabled = !connected;
    m_logoffEnabled = connected;
    m_current = connected ? m_wembOn : m_wembOff;

    if (!m_state.appSettings.hide_cp) {
        // When the icon is no longer to be hidden, a removed one passes through ToAdd and is back
        // within this same tick.
        if (m_trayState == systray::Removed)
            m_trayState = systray::ToAdd;
        if (m_trayState == systray::ToAdd) {
            emit changeNotification(this);
            notify_icon(systray::Added);
            // notify_icon has left the state at Added, which no branch here handles. Moving it on
            // to Shown lets the following ticks refresh the icon.
            m_trayState = systray::Shown;
        } else if (m_trayState == systray::Shown) {
            emit changeNotification(this);
            notify_icon(systray::Shown);
        }
    } else if (m_trayState != systray::Removed) {
        // The host window frmMain has no window of its own: it is never visible to hide.
        notify_icon(systray::Removed);
    }

    // Qt still calls a minimised window visible, so it has to be hidden explicitly.
    if (m_fsys && m_fsys->isVisible() && m_fsys->windowState() & Qt::WindowMinimized)
        m_fsys->setVisible(false);
}

systray::Flags FrmSysTray::flags()
{
    // The host supplies all the flags first; CS and CNM are then overwritten from the shared
    // state.
    systray::Flags f = m_host.hostFlags();
    f.CS = m_state.CS.isSet();
    f.CNM = m_state.CNM;
    return f;
}

void FrmSysTray::mouseMessage(int message)
{
    const systray::Flags f = flags();
    // Any set flag puts the diagnostic text in the tooltip; otherwise the connection text returns
    // if the server index is valid. The text reaches the icon with the next notify_icon call.
    if (systray::anySet(f)) {
        m_tooltip = systray::diagnosticTooltip(f, QApplication::topLevelWidgets().size());
    } else if (m_state.server_index > -1) {
        const auto index = static_cast<std::size_t>(m_state.server_index);
        if (index < m_state.servers.size())
            m_tooltip =
                systray::connectedTooltip(m_state.lUser.account_name, m_state.servers[index].server_name);
    }
    // This setting comes last, so it wins over the connection text.
    if (m_state.diag_tooltip)
        m_tooltip = systray::diagnosticTooltip(f, QApplication::topLevelWidgets().size());

    emit mouseNotification(systray::mouseMessageName(message));
    switch (message) {
    case systray::kLeftButtonUp:
        mRestore_Click();
        break;
    case systray::kLeftDoubleClick:
        if (!f.SD)
            mRestore_Click();
        break;
    case systray::kRightButtonUp:
        // frmMain, the hidden host window, always counts as minimised.
        if (!f.SD)
            popUpMenu();
        break;
    default:
        break;
    }
}

void FrmSysTray::popUpMenu()
{
    // Without a host window all three items are enabled, but their handlers then do nothing.
    const systray::WindowItems window =
        m_fsys ? systray::windowItems(m_fsys->isVisible(), m_fsys->windowState()) : systray::WindowItems{};
    const std::vector<PopupMenu::Item> items{
        {QStringLiteral("&New Message")},
        {QStringLiteral("&Find Messages")},
        {},
        {QStringLiteral("Log On"), m_logonEnabled},
        {QStringLiteral("Log Off"), m_logoffEnabled},
        {},
        {QStringLiteral("Ma&ximize"), window.maximize},
        {QStringLiteral("&Restore"), window.restore},
        {QStringLiteral("&Minimize"), window.minimize},
        {},
        {QStringLiteral("&Exit")},
    };
    // The popup receives texts and enabled marks but no identifiers. After adding or moving an
    // item, check that the value it returns still matches these enumerators.
    switch (m_state.popup_menu->popup(QStringLiteral("mPopupMenu"), items)) {
    case mNew_message:
        mNew_message_Click();
        break;
    case mSys_logon:
        mSys_logon_Click();
        break;
    case mSys_logoff:
        mSys_logoff_Click();
        break;
    case mMaximize:
        mMaximize_Click();
        break;
    case mRestore:
        mRestore_Click();
        break;
    case mMinimize:
        mMinimize_Click();
        break;
    case mExit:
        mExit_Click();
        break;
    default:
        break;
    }
}

void FrmSysTray::mNew_message_Click()
{
    // Read before the window is hidden and the callback runs, so that the state put back at the
    // end is the one the user left.
    const std::optional<Qt::WindowStates> before =
        m_fsys ? std::optional(m_fsys->windowState()) : std::nullopt;
    if (m_fsys)
        m_fsys->setVisible(false);
    if (m_newMessage)
        m_newMessage();
    if (m_fsys && before)
        m_fsys->setWindowState(*before);
}

void FrmSysTray::mSys_logon_Click()
{
    // Log On and Log Off make the same host call; what sets them apart is the manual_offline value
    // they leave on the first connection.
    m_host.ws_logon_logoff(0);
    if (!m_state.wsConn.empty())
        m_state.wsConn.front().manual_offline = false;
}

// After the host call, rebuilds whichever trees and grids the address book has, then tells the
// host. Profile types 1 and 2 go to the users' views and type 0 to the assets' views.
void FrmSysTray::mSys_logoff_Click()
{
    m_host.ws_logon_logoff(0);
    if (!m_state.wsConn.empty())
        m_state.wsConn.front().manual_offline = true;
    cls_users users(m_access);
    if (m_book.users_tree)
        users.update_users_tree_view(*m_book.users_tree, {1, 2});
    if (m_book.assets_tree)
        users.update_users_tree_view(*m_book.assets_tree, {0});
    // Both grids share this request; only the condition and its parameters change between them.
    // Each question mark needs one entry in condParams, in the same order.
    localdb::GridLoad load;
    load.sTable = QStringLiteral("c_users");
    load.layoutName = QStringLiteral("users");
    load.sql_sort = QStringLiteral("ORDER BY account_name");
    load.aVisibility = true;
    load.rHeight = 400;
    if (m_book.users_grid) {
        load.sql_Cond = QStringLiteral(" WHERE profile_type = ? OR profile_type = ? ");
        load.condParams = {1, 2};
        localdb::db_sys_load_grid(m_access, load, *m_book.users_grid);
    }
    if (m_book.assets_grid) {
        load.sql_Cond = QStringLiteral(" WHERE profile_type = ? ");
        load.condParams = {0};
        localdb::db_sys_load_grid(m_access, load, *m_book.assets_grid);
    }
    m_host.address_book_changed();
}

void FrmSysTray::mMaximize_Click()
{
    if (!m_fsys)
        return;
    m_fsys->setWindowState(Qt::WindowMaximized);
    m_fsys->setVisible(true);
}

void FrmSysTray::mRestore_Click()
{
    // Any of these four flags blocks restoring, whether it comes from a click or from the menu.
    const systray::Flags f = flags();
    if (f.MA || f.CS || f.CNM || f.MS || !m_fsys)
        return;
    if (m_fsys->windowState() & Qt::WindowMinimized || !m_fsys->isVisible()) {
        m_fsys->setVisible(true);
        // Code 1 means minimised, and applying it would minimise the window again, so it becomes
        // normal. A stored 2 brings the window back maximised.
        if (m_state.main_window_state == 1)
            m_state.main_window_state = 0;
        m_fsys->setWindowState(systray::windowStatesOf(m_state.main_window_state));
        m_fsys->bringToFront();
        return;
    }
    // A window already on screen keeps its state and is only raised and given the focus.
    m_fsys->activate();
}

void FrmSysTray::mMinimize_Click()
{
    if (!m_fsys)
        return;
    m_fsys->setWindowState(Qt::WindowMinimized);
    m_fsys->setVisible(false);
}

// Exit ends the program as the host form's unload does once exit is requested.
void FrmSysTray::mExit_Click()
{
    // Must be set before the call below, because FSys_Unload returns at once while it is 0.
    m_state.exit_requested = -1;
    FSys_Unload();
}

void FrmSysTray::FSys_Resize()
{
    // Minimising is not recorded, so a window minimised from maximised keeps code 2 for
    // mRestore_Click.
    if (m_fsys && !(m_fsys->windowState() & Qt::WindowMinimized))
        m_state.main_window_state = systray::windowStateCode(m_fsys->windowState());
}

void FrmSysTray::FSys_Unload()
{
    // An unloaded window is gone: ending the program may close the host form once more.
    if (m_state.exit_requested == 0 || m_unloaded)
        return;
    // Set before the host is told to exit, so that a second unload during that call returns early.
    m_unloaded = true;
    // The timer stops before the icon goes, since a further tick could take the Removed state as a
    // reason to add it again.
    m_tmrFlash.stop();
    notify_icon(systray::Removed);
    emit changeNotification(this);
    m_host.exit_app_Click();
}
