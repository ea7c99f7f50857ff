/*
 * Builds a window in which the messaging parts can be worked by hand: address book, conversation
 * views, outbox lists, tray icon and server link, with the host's menus and toolbar rebuilt on
 * top. The constructor wires the parts, starts a scripted server when no port is given and builds
 * the tabs; start() then creates the host window and must come after it. User actions go to the
 * parts, which change plain grid and tree states, and the apply functions copy those states into
 * the Qt views. Until start() has run there is no host window, so calls meant for it are dropped
 * or answered as not connected. Timers refresh the tray and server pages.
 */
#include "gallery.h"

#include "common/appstate.h"
#include "common/filechooser.h"
#include "console/ui/consoleicons.h"
#include "gridview/gridview.h"
#include "gridview/treeview.h"
#include "localdb/userlookups.h"
#include "messenger/audit.h"
#include "messenger/contactsimport.h"
#include "messenger/directorytrees.h"
#include "messenger/listhelpers.h"
#include "messenger/ui/auditpictures.h"
#include "seed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <span>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace gallery {
namespace {

using List = AddressBook::List;
// The tabs are built from this array, and applyAddressBook() and emptyViews() walk it too, so each
// list they touch is sure to have a pane.
constexpr List kLists[] = {List::users, List::assets, List::team, List::group, List::mobile};
// The button numbers that the address book's mouse handlers take.
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
// The bundled server's session: a login, then a heartbeat every 15 s for two hours, keeping
// whatever the console sends (messages included) without expecting it.
constexpr int kHeartbeats = 480;
// 480 rounds of 15000 ms make 7200000 ms, the two hours.
constexpr int kHeartbeatMs = 15000;

// The switch has no default, so a compiler can point out an enumerator added later. The mobile
// list breaks out to the return at the end, which keeps every path returning a name.
const char* listName(List list)
{
    switch (list) {
    case List::users:
        return "Users";
    case List::assets:
        return "Assets";
    case List::team:
        return "Teams";
    case List::group:
        return "Groups";
    case List::mobile:
        break;
    }
    return "Mobile contacts";
}

// Hands a view's events to a function; the function's answer says whether the event was used.
class EventHook final : public QObject
{
public:
    // The watched object becomes the parent and deletes the hook with itself, which is why callers
    // create hooks with new and keep no pointer. Whatever the function captures has to live as
    // long as the watched object.
    EventHook(QObject* watched, std::function<bool(QEvent*)> handle)
        : QObject(watched), m_handle(std::move(handle))
    {
        watched->installEventFilter(this);
    }
    // True ends the event here, so the watched object never sees it; false lets it through as
    // usual.
    bool eventFilter(QObject*, QEvent* event) override { return m_handle(event); }

private:
    std::function<bool(QEvent*)> m_handle;
};

// The node of the tree that an item of its applied view shows; -1 for none.
int nodeAt(const localdb::TreeState& tree, const QModelIndex& index)
{
    // The lookup goes by the key stored in the item, not by its position. A point below the last
    // item gives an invalid index and so -1.
    return index.isValid() ? tree.find(index.data(kTreeKeyRole).toString()) : -1;
}

// Writes the session as scenario text and lets parseScenario() turn it into steps, so it obeys the
// same rules as a scenario read from elsewhere. A text that does not parse ends in an exception
// with the parser's message.
std::vector<ScenarioStep> bundledSession()
{
    // The connection may take up to an hour (3600000 ms) to come, the login packet then 30
    // seconds. Only %1 is filled in here; the words in braces reach the parser as they stand.
    QStringList lines = {
        QStringLiteral("expect_connect timeout=3600000"), QStringLiteral("expect LGR fields=7 timeout=30000"),
        QStringLiteral("send LGT %1 \"\" \"\" {date} {time}").arg(QLatin1String(kOperatorId))};
    // Each round adds two lines, so the scenario has 3 + 960 + 1 = 964 lines with the closing one.
    for (int i = 0; i < kHeartbeats; ++i)
        lines << QStringLiteral("send HLO") << QStringLiteral("silent %1").arg(kHeartbeatMs);
    lines << QStringLiteral("close");
    QString error;
    auto steps = parseScenario(lines.join(QLatin1Char('\n')), ScenarioOptions{}, &error);
    if (!steps)
        throw std::runtime_error(error.toStdString());
    return std::move(*steps);
}

// A read-only table that selects one whole row at a time. It is returned without a parent; the
// page's layout it is added to gives it one.
QTableView* gridView()
{
    auto* view = new QTableView;
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    return view;
}

// The grid row (row 0 the header) of a view's current row; 0 without one.
int currentGridRow(const QTableView& view)
{
    // The view's rows leave out the header, so view row 4 is grid row 5.
    const QModelIndex index = view.currentIndex();
    return index.isValid() ? index.row() + 1 : 0;
}

} // namespace

// There is a single server, at index 0. For another index the answer is false and the caller's
// entry stays as it was.
bool GalleryData::serverEntry(qint16 index, server_record& entry)
{
    if (index != 0)
        return false;
    // Starts from a blank record, so nothing of the caller's earlier entry survives in the fields
    // not set below.
    entry = server_record{};
    entry.server_id = QLatin1String(kDemoServerId);
    entry.server_name = QStringLiteral("Gallery server");
    entry.server_ip = m_server.host;
    entry.server_port = QString::number(m_server.port);
    entry.server_default = true;
    return true;
}

// The tray host is built before the host window and gets it from start(); until then this says not
// connected.
bool GalleryTrayHost::socketConnected()
{
    return m_host && m_host->socketState() == ServerSocket::Connected;
}

// Passes on two flags of the host window; without one both keep their default values.
systray::Flags GalleryTrayHost::hostFlags()
{
    systray::Flags flags;
    if (m_host) {
        flags.SD = m_host->flags().SD;
        flags.AU = m_host->flags().AU;
    }
    return flags;
}

void GalleryTrayHost::ws_logon_logoff(qint16 index)
{
    if (m_host)
        m_host->ws_logon_logoff(index);
}

// Only asks the event loop to end, so the code that called this still runs on to its own return.
void GallerySystem::quit()
{
    QCoreApplication::quit();
}

void GalleryTrayHost::exit_app_Click()
{
    if (m_host)
        m_host->exit_app_Click();
}

// Builds the parts on top of each other, so the order of the members matters: many take references
// to earlier ones. messengerNeighbours() is called while members are still being set up, which
// works because its functions only capture this and reach the other parts when they are called
// later.
GalleryWindow::GalleryWindow(AppState& state, LocalDatabases& databases, const ServerAddress& server)
    : m_state(state), m_access(state, databases), m_server(server), m_alarm(state),
      m_cases(state, m_access, {m_alarm, m_calls, m_console, m_accountInfo}), m_commands(state, databases),
      m_messenger(state, m_access, m_commands, messengerNeighbours()),
      m_composerWindows(state, m_access, m_cases.outgoing, m_cases.store, m_messenger),
      m_compose(state, m_access, m_cases.outgoing, m_messenger, m_composerWindows),
      m_book(state, m_access, m_cases.outgoing, m_messenger, m_compose),
      // Each login lays the grids out anew, which empties them: they are filled again.
      m_localData(state, databases, m_access, [this] { reload(); }), m_data(m_localData, m_server),
      m_messages(m_cases.handler, m_cases.responders), m_windows(state, m_messenger),
      m_trayHost([this] { applyAddressBook(); }),
      m_tray(state, m_access, m_trayHost, [this] { m_compose.tray_new_message(); })
{
    setWindowTitle(QStringLiteral("Messaging gallery - ") + state.appSettings.SysPath);
    m_composerWindows.setModalParent(this);
    m_windows.setOwner(this);
    // Port 0 stands for no server given: the window then plays the server itself. A failure to
    // listen throws, so no window comes to exist without its server.
    if (m_server.port == 0) {
        m_bundledServer = std::make_unique<ScriptedServer>(bundledSession());
        if (!m_bundledServer->listen())
            throw std::runtime_error(m_bundledServer->errorString().toStdString());
        m_bundledServer->start();
        // listen() chose a free port, so the address is known only now. It has to be in place
        // before start() makes the server entry from it.
        m_server = {QStringLiteral("127.0.0.1"), m_bundledServer->port()};
    }

    auto* tabs = new QTabWidget;
    tabs->addTab(buildAddressBook(), QStringLiteral("Address book"));
    tabs->addTab(buildConversations(), QStringLiteral("Conversations"));
    tabs->addTab(buildOutbox(), QStringLiteral("Outbox lists"));
    tabs->addTab(buildTray(), QStringLiteral("Tray icon"));
    tabs->addTab(buildServer(), QStringLiteral("Server"));
    setCentralWidget(tabs);
    // These two fill m_hostItems and m_hostButtons, which showHostState() walks whenever the
    // host's state has to be shown.
    buildHostMenus();
    buildHostToolbar();
    resize(1000, 640);
}

// The host window is never shown, so its menus and toolbar are seen here.
void GalleryWindow::buildHostMenus()
{
    // The actions below keep pointers and references to the entries of this table, so the table
    // has to outlive the window.
    const std::span<const hostmenus::MenuItem> items = hostmenus::menuBar();
    // The open menu of each level above the item.
    std::vector<QMenu*> open;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const hostmenus::MenuItem& item = items[i];
        // Closes the menus deeper than this item. With levels 0, 1, 2, 1 two menus are open at the
        // third item, and the fourth cuts them back to one, so it lands in the top menu again.
        open.resize(std::size_t(item.level));
        const QString caption = QLatin1String(item.caption);
        // Only the next entry shows that an item is a menu: it lies deeper. The last entry
        // therefore can't be one.
        if (i + 1 < items.size() && items[i + 1].level > item.level) {
            QMenu* menu = open.empty() ? menuBar()->addMenu(caption) : open.back()->addMenu(caption);
            menu->setObjectName(QLatin1String(item.name));
            // Captions and ticks are read afresh each time a menu is about to open, so changes
            // made elsewhere show up.
            connect(menu, &QMenu::aboutToShow, this, &GalleryWindow::showHostState);
            open.push_back(menu);
            continue;
        }
        // Takes the innermost open menu, so the table must not hold a level 0 entry without deeper
        // entries after it: there would be no menu to add it to.
        QAction* action =
            caption == QLatin1String("-") ? open.back()->addSeparator() : open.back()->addAction(caption);
        action->setObjectName(QLatin1String(item.name));
        action->setVisible(item.visible);
        action->setCheckable(item.ticks);
        action->setShortcut(QKeySequence(QLatin1String(item.shortcut)));
        // The captured reference names the table's entry, not a loop variable, and so stays valid
        // after the loop.
        connect(action, &QAction::triggered, this, [this, &item] {
            runHostItem(item);
            showHostState();
        });
        m_hostItems.emplace_back(action, &item);
    }
}

void GalleryWindow::buildHostToolbar()
{
    QToolBar* bar = addToolBar(QStringLiteral("tbrMain"));
    bar->setObjectName(QStringLiteral("tbrMain"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Counts from 1 and counts separators too, because buttonValue() and buttonPicture() are asked
    // by this position. A button that follows one button and one separator has index 3.
    int index = 0;
    for (const hostmenus::ToolbarButton& button : hostmenus::toolbar()) {
        ++index;
        // An empty key marks a separator; its number is used up but no action is stored for it.
        if (!*button.key) {
            bar->addSeparator();
            continue;
        }
        QAction* action = bar->addAction(QLatin1String(button.caption));
        // As it stands: a button's own text drops a trailing blank.
        action->setIconText(action->text());
        action->setObjectName(QLatin1String(button.key));
        action->setToolTip(QLatin1String(button.tooltip));
        // Any button shows pressed while its value is 1.
        action->setCheckable(true);
        // The click refreshes the toolbar, which shows its new state.
        connect(action, &QAction::triggered, this,
                [this, key = button.key] { m_messenger.tbrMain_ButtonClick(QLatin1String(key)); });
        m_hostButtons.emplace_back(index, action);
        if (!button.dropDown)
            continue;
        // Kept so that showHostState() can renew the caption of this one button.
        m_manageButton = action;
        auto* menu = new QMenu(bar);
        for (const hostmenus::DropDownItem& item : hostmenus::manageMenu()) {
            QAction* choice = menu->addAction(QLatin1String(item.caption));
            choice->setObjectName(QLatin1String(item.key));
            connect(choice, &QAction::triggered, this, [this, key = item.key] {
                m_messenger.tbrMain_ButtonMenuClick(QLatin1String(key));
                showHostState();
            });
        }
        action->setMenu(menu);
        // In this mode the arrow opens the menu while a press on the button itself still counts as
        // a click. The tool button exists only once the action is on the bar.
        if (auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            tool->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

// Runs the handler that the table names for the item, choosing at compile time by the type of the
// member pointer. Handlers with an int parameter get the item's index, so several items can share
// one. An alternative of another type does nothing.
void GalleryWindow::runHostItem(const hostmenus::MenuItem& item)
{
    const auto visitor = [this, &item](const auto& click) {
        using Click = std::decay_t<decltype(click)>;
        if constexpr (std::is_same_v<Click, void (HostMessenger::*)()>)
            (m_messenger.*click)();
        else if constexpr (std::is_same_v<Click, void (HostMessenger::*)(int)>)
            (m_messenger.*click)(item.index);
        else if constexpr (std::is_same_v<Click, void (HostWindow::*)()>) {
            // Before start() there is no host window, and the item has no effect.
            if (m_host)
                ((*m_host).*click)();
        }
    };
    std::visit(visitor, item.click);
}

// Brings menus and toolbar into line with the messenger, which holds the real state. Called after
// menu choices and by the messenger itself through its hostToolbar function.
void GalleryWindow::showHostState()
{
    for (const auto& [action, item] : m_hostItems) {
        if (action->isSeparator())
            continue;
        const QString name = QLatin1String(item->name);
        action->setText(m_messenger.caption(name));
        // setChecked() does not emit triggered, so bringing the tick up to date can't run the
        // item's handler again.
        if (item->ticks)
            action->setChecked(m_messenger.ticked(name));
    }
    for (const auto& [index, action] : m_hostButtons) {
        // A click has already toggled the checkable action on its own; the messenger's value is
        // put back over that.
        action->setChecked(m_messenger.buttonValue(index) != 0);
        action->setIcon(consoleIcon(m_messenger.buttonPicture(index), m_state.log));
    }
    if (m_manageButton)
        m_manageButton->setIconText(m_messenger.manageCaption());
}

// The tray holds a plain pointer to the host form, which m_hostForm owns. Taking it back first
// means that the tray can't reach a deleted form while the members are destroyed.
GalleryWindow::~GalleryWindow()
{
    m_tray.setFSys(nullptr);
}

// Gives the messenger functions for the things it needs from its surroundings. They all look up
// the members at the moment of the call, so they work although most of them are set up before
// those members are ready.
HostMessenger::Neighbours GalleryWindow::messengerNeighbours()
{
    HostMessenger::Neighbours n;
    n.mnu_file_new_message_Click = [this] { m_compose.mnu_file_new_message_Click(); };
    n.apply_address_book_view = [this] { m_book.apply_address_book_view(); };
    n.make_connections = [this] {
        if (m_host)
            m_host->make_connections();
    };
    n.socketConnected = [this] { return m_trayHost.socketConnected(); };
    n.hostToolbar = [this] { showHostState(); };
    // The return type is written out because the lambda would otherwise return a copy, and the
    // reference handed to the caller would point to a temporary.
    n.send_location_request = [this](const user_profile& profile,
                                     const QString& command) -> const msg_record& {
        m_cases.actions.send_location_request(profile, command);
        // The sent message is left in the outgoing state that the case parts share; the caller
        // gets a reference to that record.
        return m_cases.outgoing.msg_out;
    };
    return n;
}

// Sets the shared state to a single server, creates the host window and loads it, then does the
// same for the tray. It needs the views built by the constructor, since loading may fill and show
// them.
void GalleryWindow::start()
{
    m_state.servers.clear();
    server_record entry;
    m_data.serverEntry(0, entry);
    m_state.servers.push_back(entry);
    m_state.server_index = 0;
    m_state.wsConn.clear();
    // An empty outbox stack gets one default record, so that element 0 exists; records already
    // there stay.
    if (m_state.msgStackOutbox.empty())
        m_state.msgStackOutbox.resize(1);
    // The services are plain pointers to members of this window, so the host window must not be
    // used after them.
    HostServices services;
    services.messages = &m_messages;
    services.data = &m_data;
    services.messenger = &m_messenger;
    services.windows = &m_windows;
    services.system = &m_system;
    m_host = std::make_unique<HostWindow>(m_state, m_socket, services);
    // The host is handed over before Form_Load(), so that calls which come back through the
    // windows or the tray host during loading already reach it.
    m_windows.setHost(m_host.get());
    m_trayHost.setHost(m_host.get());
    m_host->Form_Load();

    // Qt::Window makes this a window of its own although it has a parent; the parent still deletes
    // it.
    auto* fsys = new QWidget(this, Qt::Window);
    fsys->setObjectName(QStringLiteral("FSys"));
    fsys->setWindowTitle(QStringLiteral("Host form FSys"));
    fsys->resize(320, 120);
    // Closing the host form unloads it, and the tray with it.
    new EventHook(fsys, [this](QEvent* event) {
        // The event is passed on after the unload, so the window closes as usual.
        if (event->type() == QEvent::Close)
            m_tray.FSys_Unload();
        return false;
    });
    m_hostForm = std::make_unique<WidgetHostForm>(*fsys);
    // The form and the address book have to be known to the tray before its Form_Load(). The
    // address book is given as pointers to the states inside m_book, so refilling those states in
    // reload() needs no new call.
    m_tray.setFSys(m_hostForm.get());
    m_tray.setAddressBook({&m_book.tree(List::users), &m_book.tree(List::assets), &m_book.grid(List::users),
                           &m_book.grid(List::assets)});
    m_tray.Form_Load();
    showTrayState();
    showHostState();
}

// Fills all grids and trees from the databases and then shows them. It runs after the login's new
// layout and after an import, and the titles come first because the rows are loaded beneath them.
void GalleryWindow::reload()
{
    m_messenger.setup_grid_titles();
    // People and assets share the table c_users and differ in profile_type: 1 and 2 are listed as
    // users, 0 as assets. The two question marks take the values 1 and 2 in turn.
    localdb::GridLoad users{QStringLiteral("c_users"),
                            QStringLiteral("users"),
                            QStringLiteral(" WHERE profile_type = ? OR profile_type = ? "),
                            QStringLiteral("ORDER BY account_name"),
                            {1, 2},
                            true,
                            400};
    localdb::db_sys_load_grid(m_access, users, m_book.grid(List::users));
    // The copy keeps the table, titles and order; only the condition and its values change. Both
    // have to change together, as one question mark needs exactly one value.
    localdb::GridLoad assets = users;
    assets.sql_Cond = QStringLiteral(" WHERE profile_type = ? ");
    assets.condParams = {0};
    localdb::db_sys_load_grid(m_access, assets, m_book.grid(List::assets));
    localdb::db_sys_load_grid(m_access,
                              {QStringLiteral("c_teams"),
                               QStringLiteral("teams"),
                               QString(),
                               QStringLiteral("ORDER BY team_name"),
                               {},
                               true,
                               400},
                              m_book.grid(List::team));
    localdb::db_load_grid(m_access,
                          {QStringLiteral("c_groups"),
                           QStringLiteral("group_users"),
                           QString(),
                           QStringLiteral("ORDER BY group_name"),
                           {},
                           true,
                           400},
                          m_book.grid(List::group));
    localdb::db_load_grid(m_access,
                          {QStringLiteral("c_users_mobile"),
                           QStringLiteral("mobile_users"),
                           QString(),
                           QStringLiteral("ORDER BY mobile_name"),
                           {},
                           true,
                           400},
                          m_book.grid(List::mobile));
    // The trees use the same split of profile types as the grids, so both views of a list show the
    // same people.
    cls_users people(m_access);
    people.update_users_tree_view(m_book.tree(List::users), {1, 2});
    people.update_users_tree_view(m_book.tree(List::assets), {0});
    cls_teams(m_access).update_team_tree_view(m_book.tree(List::team));
    cls_groups(m_access).update_group_tree_view(m_book.tree(List::group));
    cls_mobilecontacts(m_access).update_mobile_users_tree_view(m_book.tree(List::mobile));
    // The chosen view is settled first, since applyAddressBook() then reads from the book which
    // grids and trees are visible.
    m_book.apply_address_book_view();
    applyAddressBook();
    applyOutbox();
}

// The view is refreshed once after the last row, not for each one.
void GalleryWindow::addSentRows(const std::vector<msg_record>& rows)
{
    for (const msg_record& row : rows)
        m_messenger.outbox_add_sent_row(row);
    applyOutbox();
}

// Names the views that have nothing to show; an empty answer means that all are filled. The
// address book is checked in its states, so a list hidden by the chosen view counts as well.
QStringList GalleryWindow::emptyViews()
{
    QStringList empty;
    for (List list : kLists) {
        const localdb::GridState& grid = m_book.grid(list);
        // A row counts only if its first column has text, so a grid with a header and one blank
        // row is still reported as empty. Row 0 is skipped as the header.
        bool rows = false;
        for (int r = 1; r < grid.rowCount() && !rows; ++r)
            rows = !grid.text(r, 0).isEmpty();
        if (!rows)
            empty << QStringLiteral("%1 grid").arg(QLatin1String(listName(list)));
        if (m_book.tree(list).size() == 0)
            empty << QStringLiteral("%1 tree").arg(QLatin1String(listName(list)));
    }
    // These two are checked through their models; a view that never got a model counts as empty.
    const std::pair<const char*, QTableView*> views[] = {{"conversation", m_audit}, {"outbox", m_outbox}};
    for (const auto& [name, view] : views)
        if (!view->model() || view->model()->rowCount() == 0)
            empty << QLatin1String(name);
    return empty;
}

// Address book.

QWidget* GalleryWindow::buildAddressBook()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* viewChoice = new QComboBox;
    viewChoice->setObjectName(QStringLiteral("cls_usersview"));
    // The position in the box is the setting's value itself, so the order of these entries must
    // stay.
    viewChoice->addItems(
        {QStringLiteral("0 - grids"), QStringLiteral("1 - trees"), QStringLiteral("2 - nothing")});
    // Set before the signal is connected: the handler would otherwise run now and reach for panes
    // that are not built yet.
    viewChoice->setCurrentIndex(m_state.appSettings.cls_usersview);
    connect(viewChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state.appSettings.cls_usersview = static_cast<qint16>(index);
        m_book.apply_address_book_view();
        applyAddressBook();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("View:")));
    row->addWidget(viewChoice);
    row->addStretch();
    layout->addLayout(row);
    auto* lists = new QTabWidget;
    for (List list : kLists)
        lists->addTab(buildPane(list), QLatin1String(listName(list)));
    layout->addWidget(lists);
    return page;
}

QWidget* GalleryWindow::buildPane(List list)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    Pane& p = pane(list);
    p.grid = gridView();
    p.grid->setObjectName(QStringLiteral("%1_grid").arg(int(list)));
    p.tree = new QTreeView;
    p.tree->setHeaderHidden(true);
    // Without mouse tracking the tree would emit entered only while a button is held, and the book
    // would not learn which node the pointer is over.
    p.tree->setMouseTracking(true);
    // Grid and tree sit in the same layout; applyAddressBook() decides which of them is seen.
    layout->addWidget(p.grid);
    layout->addWidget(p.tree);

    QTableView* grid = p.grid;
    connect(grid, &QTableView::doubleClicked, this, [this, list](const QModelIndex& index) {
        // The handler is told only the list, so the clicked cell has to be in the grid state
        // before it runs.
        localdb::GridState& state = m_book.grid(list);
        state.currentRow = index.row() + 1;
        state.currentColumn = index.column();
        m_book.grid_DblClick(list);
    });
    // The typed key finds the next row by its first letter, in place of the view's own search.
    new EventHook(grid, [this, list, grid](QEvent* event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Arrows, Enter and other keys without a printable character go on to the table, which
        // keeps moving about by keyboard working.
        if (text.isEmpty() || !text.at(0).isPrint())
            return false;
        localdb::GridState& state = m_book.grid(list);
        // The search begins from the row that is current in the view, so the state is brought up
        // to date first.
        state.currentRow = currentGridRow(*grid);
        m_book.grid_KeyPress(list, text.at(0));
        // 0 means that no row is current. Otherwise the grid row becomes a view row again by
        // taking off the header: grid row 5 is view row 4.
        if (state.currentRow > 0) {
            const QModelIndex found = grid->model()->index(state.currentRow - 1, 0);
            grid->setCurrentIndex(found);
            grid->scrollTo(found, QAbstractItemView::PositionAtTop);
        }
        // The key is used up even when nothing was found, or the table's own search would run as
        // well.
        return true;
    });
    if (list == List::mobile) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QTableView::customContextMenuRequested, this, [this, grid](const QPoint& at) {
            // A right click beside the rows leaves the current row as it is and reports column 0.
            const QModelIndex index = grid->indexAt(at);
            if (index.isValid())
                grid->setCurrentIndex(index);
            localdb::GridState& state = m_book.grid(List::mobile);
            state.currentRow = currentGridRow(*grid);
            state.currentColumn = index.isValid() ? index.column() : 0;
            m_book.mobile_users_grid_MouseDown(kRightButton);
        });
    }

    QTreeView* tree = p.tree;
    connect(tree, &QTreeView::entered, this, [this, list](const QModelIndex& index) {
        m_book.tree_MouseMove(list, nodeAt(m_book.tree(list), index));
    });
    // The handler gets no node. It depends on the node reported by tree_MouseMove(), which the
    // press before a double click has just renewed.
    connect(tree, &QTreeView::doubleClicked, this, [this, list] { m_book.tree_DblClick(list); });
    // Mouse events of an item view arrive at its viewport, so a hook on the tree itself would not
    // see them.
    new EventHook(tree->viewport(), [this, list, tree](QEvent* event) {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Any button other than the right one counts as the left.
        const int button = mouse->button() == Qt::RightButton ? kRightButton : kLeftButton;
        // The node is reported again because entered is not emitted over the empty area: there the
        // book would keep the last node, while this gives -1.
        m_book.tree_MouseMove(list, nodeAt(m_book.tree(list), tree->indexAt(mouse->position().toPoint())));
        m_book.tree_MouseDown(list, button);
        // A right press stops here, so the tree does not change its selection; other presses go on
        // to it.
        return button == kRightButton;
    });

    if (list == List::mobile) {
        auto* import = new QPushButton(QStringLiteral("Import contacts..."));
        import->setObjectName(QStringLiteral("importContacts"));
        connect(import, &QPushButton::clicked, this, &GalleryWindow::importContacts);
        layout->addWidget(import, 0, Qt::AlignLeft);
    }
    return page;
}

// Copies each list's state into its two widgets and then sets their visibility. Both are filled
// even when hidden, so a change of view shows current rows at once.
void GalleryWindow::applyAddressBook()
{
    for (List list : kLists) {
        Pane& p = pane(list);
        applyGrid(m_book.grid(list), *p.grid);
        applyTree(m_book.tree(list), *p.tree);
        p.grid->setVisible(m_book.grid(list).visible);
        p.tree->setVisible(m_book.treeVisible(list));
    }
}

void GalleryWindow::importContacts()
{
    if (!m_state.fileChooser)
        return;
    const std::optional<QString> file =
        m_state.fileChooser->open_file(QStringLiteral("Contacts (*.txt *.tsv *.csv)"), QStringLiteral("txt"));
    // No file was chosen, so nothing is imported or reloaded.
    if (!file)
        return;
    const ContactsImportResult result =
        cls_contactsimport(m_access, m_book.tree(List::mobile)).importContacts(*file);
    // The lists are read again whether the import worked or failed, so the views show what the
    // database holds.
    reload();
    QStringList lines = {result.failed ? QStringLiteral("The import failed; nothing was kept.")
                                       : QStringLiteral("%1 contacts stored.").arg(result.stored)};
    lines << result.notes;
    QMessageBox::information(this, QStringLiteral("Import contacts"), lines.join(QLatin1Char('\n')));
}

// Conversation views.

QWidget* GalleryWindow::buildConversations()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    m_conversationId = new QLineEdit(QLatin1String(kConversationId));
    m_conversationPid = new QLineEdit(QStringLiteral("U001"));
    m_assetId = new QLineEdit;
    m_auditDb = new QComboBox;
    // The load functions take position 0 as the message database and the other as the archive, so
    // the order matters.
    m_auditDb->addItems({QStringLiteral("Messages"), QStringLiteral("Archive")});
    form->addRow(QStringLiteral("Conversation id"), m_conversationId);
    form->addRow(QStringLiteral("Conversation user (history: the user)"), m_conversationPid);
    form->addRow(QStringLiteral("Asset id (history of a connection)"), m_assetId);
    form->addRow(QStringLiteral("Database"), m_auditDb);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, void (GalleryWindow::*)()> actions[] = {
        {"Conversation", &GalleryWindow::showConversation},
        {"Quick view", &GalleryWindow::showQuickView},
        {"History", &GalleryWindow::showHistory}};
    for (const auto& [caption, action] : actions) {
        auto* button = new QPushButton(QLatin1String(caption));
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    m_audit = gridView();
    m_auditNote = new QLabel;
    layout->addWidget(m_audit);
    layout->addWidget(m_auditNote);
    return page;
}

// The frame that the three buttons share: it clears the grid, runs the loader and shows its answer
// as the note. A loader's exception becomes the note instead of leaving the click handler.
void GalleryWindow::showAudit(const std::function<QString()>& load)
{
    m_auditGrid = localdb::GridState{};
    m_auditGrid.setColumnCount(13);
    QString note;
    try {
        note = load();
    } catch (const std::exception& e) {
        note = QStringLiteral("Failed: ") + QString::fromUtf8(e.what());
    }
    // Done after a failure too, so the rows of an earlier view never stay beside a new note.
    applyGrid(m_auditGrid, *m_audit, auditImageLists());
    m_auditNote->setText(note);
}

void GalleryWindow::showConversation()
{
    showAudit([this] {
        const auto db = m_auditDb->currentIndex() == 0 ? localdb::Db::Message : localdb::Db::Archive;
        cls_audit(m_access).msgAudit_load_messages(db, m_auditGrid, m_conversationId->text());
        return QString();
    });
}

void GalleryWindow::showQuickView()
{
    showAudit([this] {
        // The quick view takes its ids from the shared outgoing state instead of parameters, so
        // this button changes that state for the other parts too. The choice of database plays no
        // part here.
        m_cases.outgoing.conv_source_id = m_conversationId->text();
        m_cases.outgoing.conv_source_pid = m_conversationPid->text();
        const qint32 rows = cls_audit(m_access).quick_Audit_load_messages(m_auditGrid, m_cases.outgoing);
        return QStringLiteral("%1 messages").arg(rows);
    });
}

void GalleryWindow::showHistory()
{
    showAudit([this] {
        user_profile profile;
        // The second field is read as the user here. An unknown id leaves the grid without rows
        // and says so in the note.
        localdb::db_get_user_profile(m_access, m_conversationPid->text(), 0, profile);
        if (!profile.found)
            return QStringLiteral("No user %1").arg(m_conversationPid->text());
        const auto db = m_auditDb->currentIndex() == 0 ? localdb::Db::Message : localdb::Db::Archive;
        cls_audit(m_access).load_user_message_history(db, m_auditGrid, profile, m_assetId->text());
        return QString();
    });
}

// List helpers over the outbox grid.

QWidget* GalleryWindow::buildOutbox()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_outbox = gridView();
    // The selection has to be one block: the conversations button passes only its first and last
    // row, and rows left out between them would be counted as well.
    m_outbox->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_popped = gridView();
    m_withPicture = new QCheckBox(QStringLiteral("With pictures"));
    m_outboxNote = new QLabel;
    m_outboxNote->setWordWrap(true);
    auto* copy = new QPushButton(QStringLiteral("Copy the list"));
    connect(copy, &QPushButton::clicked, this, [this] {
        try {
            // Each copy starts from a blank grid, so nothing of the last one is left if the new
            // list is shorter.
            m_poppedGrid = localdb::GridState{};
            cls_poplist().pop_list(m_messenger.outbox_grid(), m_poppedGrid, m_withPicture->isChecked());
        } catch (const std::exception& e) {
            m_outboxNote->setText(QStringLiteral("Failed: ") + QString::fromUtf8(e.what()));
        }
        applyGrid(m_poppedGrid, *m_popped);
    });
    auto* unique = new QPushButton(QStringLiteral("Conversations of the selected rows"));
    connect(unique, &QPushButton::clicked, this, [this] {
        const QModelIndexList rows = m_outbox->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return;
        // View rows become grid rows by adding 1 for the header. m_conversations is kept from
        // click to click and not reset here.
        const QString keys = cls_globalfunctions(m_access).get_unique_conversations(
            m_messenger.outbox_grid(), rows.first().row() + 1, rows.last().row() + 1, m_conversations);
        QString shown = keys;
        shown.replace(QLatin1Char('\t'), QStringLiteral(" | "));
        m_outboxNote->setText(
            QStringLiteral("%1 conversations counted so far: %2").arg(m_conversations).arg(shown));
    });
    auto* remove = new QPushButton(QStringLiteral("Delete the conversation"));
    connect(remove, &QPushButton::clicked, this, [this] {
        localdb::GridState& grid = m_messenger.outbox_grid();
        const int row = currentGridRow(*m_outbox);
        // Needs a current row, and the two id columns that are read below.
        if (row < 1 || grid.columnCount() < 2)
            return;
        try {
            // The conversation is named by the last two columns: in a grid of 9 columns these are
            // 7 and 8. A new column at the end of the outbox grid would shift both.
            cls_globalfunctions(m_access).delete_conversation(grid.text(row, grid.columnCount() - 2),
                                                              grid.text(row, grid.columnCount() - 1));
            m_outboxNote->setText(QStringLiteral("Deleted from the inbox and the outbox."));
        } catch (const std::exception& e) {
            m_outboxNote->setText(QStringLiteral("Failed: ") + QString::fromUtf8(e.what()));
        }
    });
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{copy, m_withPicture, unique, remove})
        buttons->addWidget(w);
    buttons->addStretch();
    layout->addWidget(m_outbox);
    layout->addLayout(buttons);
    layout->addWidget(m_outboxNote);
    layout->addWidget(m_popped);
    return page;
}

// Shows the copied list as well, so its table is set up even before the first copy.
void GalleryWindow::applyOutbox()
{
    applyGrid(m_messenger.outbox_grid(), *m_outbox);
    applyGrid(m_poppedGrid, *m_popped);
}

// The tray icon.

QWidget* GalleryWindow::buildTray()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_trayNote = new QLabel;
    m_trayNote->setObjectName(QStringLiteral("trayNote"));
    layout->addWidget(m_trayNote);
    const std::pair<const char*, int> clicks[] = {{"Left click", systray::kLeftButtonUp},
                                                  {"Double click", systray::kLeftDoubleClick},
                                                  {"Right click", systray::kRightButtonUp},
                                                  {"Middle click", systray::kMiddleButtonUp}};
    auto* buttons = new QHBoxLayout;
    for (const auto& [caption, message] : clicks) {
        auto* button = new QPushButton(QLatin1String(caption));
        // Plays the mouse message into the tray without a real icon. The code is captured by
        // value, as the array is gone when this function returns.
        connect(button, &QPushButton::clicked, this, [this, message] { m_tray.mouseMessage(message); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    connect(&m_tray, &FrmSysTray::changeNotification, this, &GalleryWindow::showTrayState);
    connect(&m_tray, &FrmSysTray::mouseNotification, this, [this](const QString& what) {
        // Added below the current text; the next showTrayState() rewrites the whole label, so the
        // line lasts a second at most.
        m_trayNote->setText(m_trayNote->text() + QStringLiteral("\nLast: ") + what);
    });
    // The timer renews the text every second, which also catches changes that come without a
    // signal.
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, &GalleryWindow::showTrayState);
    tick->start(1000);
    return page;
}

void GalleryWindow::showTrayState()
{
    m_trayNote->setText(QStringLiteral("Tray state %1, Log On %2, Log Off %3\nTooltip: %4")
                            .arg(m_tray.trayState())
                            .arg(m_tray.logonEnabled() ? "enabled" : "disabled")
                            .arg(m_tray.logoffEnabled() ? "enabled" : "disabled")
                            .arg(m_tray.icon().toolTip()));
}

// The server.

QWidget* GalleryWindow::buildServer()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_serverNote = new QLabel;
    m_serverLog = new QPlainTextEdit;
    m_serverLog->setReadOnly(true);
    layout->addWidget(m_serverNote);
    layout->addWidget(m_serverLog);
    // The server page is polled twice a second; neither the link nor the scripted server calls it.
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, &GalleryWindow::showServerState);
    tick->start(500);
    return page;
}

// Shows the state of the link and, with the bundled server, adds the packets that came since the
// last call.
void GalleryWindow::showServerState()
{
    const bool connected = m_host && m_host->socketState() == ServerSocket::Connected;
    m_serverNote->setText(QStringLiteral("%1 %2:%3%4")
                              .arg(connected ? "Connected to" : "Not connected to", m_server.host)
                              .arg(m_server.port)
                              .arg(m_bundledServer ? " (the gallery's scripted server; packets below)" : ""));
    // With a real server there are no recorded packets, and the log stays empty.
    if (!m_bundledServer)
        return;
    const auto& received = m_bundledServer->received();
    // m_packetsShown carries on from the last call, so each packet is added once: with 5 shown and
    // 7 received, entries 5 and 6 are added.
    for (; m_packetsShown < received.size(); ++m_packetsShown) {
        // Latin-1 turns every byte into one character, so any packet can be shown. The count is
        // checked before the third field is replaced, because a short login packet may not have
        // one.
        QStringList fields = QString::fromLatin1(received[m_packetsShown].packet).split(QLatin1Char('\t'));
        // The login request carries the password in its third field.
        if (fields.size() > 2 && fields.constFirst() == QLatin1String("LGR"))
            fields[2] = QStringLiteral("***");
        m_serverLog->appendPlainText(fields.join(QStringLiteral(" | ")));
    }
}

} // namespace gallery
