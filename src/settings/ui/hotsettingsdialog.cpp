/*
 * Builds the settings window, the password prompt in front of it and the object that opens both.
 * frmHotSettings places its widgets at fixed positions, registers them against the identifiers
 * used by HotSettings, then loads the logic and copies its state into them. After that, user
 * actions go to the logic, and results are read back from it. HotSettingsWindows shows the prompt
 * first; an accepted password calls back to open the settings window.
 */
#include "settings/ui/hotsettingsdialog.h"

#include "common/appstate.h"
#include "settings/ui/formtranslator.h"
#include "settings/ui/typinglimit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

namespace {

using Box = HotSettings::Box;
using List = HotSettings::List;

// Places are kept in twips, 15 to a pixel at 96 dots per inch.
QRect twips(int left, int top, int width, int height)
{
    // Integer division drops any fraction of a pixel: 12945 by 8700 twips become 863 by 580
    // pixels.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// Returns the widget with its own type, so creation, placing and storing fit in one expression.
template <typename W> W* placed(W* widget, const char* name, QRect place)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(place);
    return widget;
}

// A caption in a wider stand-in for the missing font grows to the right rather than being cut.
template <typename W> W* fitted(W* widget)
{
    // Only ever widens and keeps the height. It has to run after the geometry is set, since placed
    // would overwrite the new width, and after any font change, since the size hint depends on the
    // font.
    if (widget->sizeHint().width() > widget->width())
        widget->resize(widget->sizeHint().width(), widget->height());
    return widget;
}

QLabel* addLabel(QWidget& parent, const char* name, const QString& caption, QRect place)
{
    return fitted(placed(new QLabel(caption, &parent), name, place));
}

// Takes fractional point sizes, such as 8.25, which setPointSize could not hold.
QFont consolas(double points)
{
    QFont font(QStringLiteral("Consolas"));
    font.setPointSizeF(points);
    return font;
}

} // namespace

// The order of the body matters: both tabs are built before the translator walks the window, and
// Form_Load runs before showLoaded, which only copies what the logic holds.
frmHotSettings::frmHotSettings(AppState& state, HostMenus& menus, ConsoleTabs& console, SqlTestLink& link,
                               FormTranslator* translator, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_logic(state, menus, console, link)
{
    setObjectName(QStringLiteral("frmHotSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(0, 0, 12945, 8700).size());
    setFont(consolas(11.25));

    auto* tabs = placed(new QTabWidget(this), "tsMain", twips(0, 0, 12915, 7995));
    auto* system = new QWidget;
    auto* sql = new QWidget;
    tabs->addTab(system, QStringLiteral("SYSTEM"));
    tabs->addTab(sql, QStringLiteral("SQL SERVER"));
    // The second tab is built in full but cannot be selected. Its widgets must still exist,
    // because showLoaded and showTest use them without a null test.
    tabs->setTabEnabled(1, false);
    buildSystemTab(*system);
    buildSqlTab(*sql);

    m_close =
        placed(new QPushButton(QStringLiteral("Close"), this), "cmdClose", twips(6120, 8220, 1260, 375));
    // The password box is handed to the logic only here, as one text at closing time, unlike the
    // check boxes and lists, which report each change.
    connect(m_close, &QPushButton::clicked, this, [this] {
        m_logic.cmdClose_Click(m_password->text());
        close();
    });
    // Lets the logic have the report and the buttons refreshed at times other than a click on
    // Test.
    m_logic.setTestListener([this] { showTest(); });

    // The translator is optional; without one the English captions remain.
    if (translator)
        translator->process_form(*this);
    m_logic.Form_Load();
    showLoaded();
}

void frmHotSettings::buildSystemTab(QWidget& tab)
{
    tab.setFont(consolas(8.25));
    // A child widget does not paint its own background by default, so without this the white
    // palette colour set below would not show.
    tab.setAutoFillBackground(true);
    QPalette white = tab.palette();
    white.setColor(QPalette::Window, Qt::white);
    tab.setPalette(white);

    addLabel(tab, "lblHotSettings_0", QStringLiteral("Red Alert"), twips(225, 540, 1305, 180));
    addSoundButtons(tab, HotSettings::kRedSound, twips(285, 870, 4590, 360), twips(4950, 870, 435, 300),
                    twips(5430, 870, 315, 300));
    addBox(tab, Box::chkPlayAlert_0, "chkPlayAlert_0", QStringLiteral("Play When Alert arrives"),
           twips(270, 1305, 4965, 300));
    addBox(tab, Box::chkPlayWhileUnmanaged, "chkPlayWhileUnmanaged",
           QStringLiteral("Play while cases are Unmanaged"), twips(270, 1560, 5625, 300));
    addBox(tab, Box::chkPlayWhenInSilentMode, "chkPlayWhenInSilentMode",
           QStringLiteral("Dont Pop Up, but Play Audio"), twips(270, 1800, 5625, 300));
    addBox(tab, Box::chkShowMiniMode, "chkShowMiniMode",
           QStringLiteral("Use Small Notification for New Alerts"), twips(270, 2040, 5625, 300));
    addLabel(tab, "lblHotSettings_1", QStringLiteral("Amber Alert"), twips(5955, 510, 1305, 180));
    addSoundButtons(tab, HotSettings::kAmberSound, twips(6045, 825, 4590, 360), twips(10710, 885, 435, 240),
                    twips(11175, 885, 315, 240));
    addBox(tab, Box::chkPlayAlert_1, "chkPlayAlert_1", QStringLiteral("Play When Alert arrives"),
           twips(6045, 1260, 5265, 240));
    addLabel(tab, "lblHotSettings_6", QStringLiteral("Data Purge"), twips(5955, 1740, 1305, 180));
    addBox(tab, Box::chkPurgeData, "chkPurgeData", QStringLiteral("Purge Data Older then 7 Days"),
           twips(6045, 2040, 4515, 315));
    addLabel(tab, "lblHotSettings_3", QStringLiteral("Password"), twips(180, 2490, 4545, 180));
    m_password = placed(new QLineEdit(&tab), "txtPassword", twips(300, 2790, 4590, 360));
    // Shows the typed characters masked; text() still returns the real password.
    m_password->setEchoMode(QLineEdit::Password);
    new TypingLimit(*m_password, 32);
    addLabel(tab, "lblHotSettings_4", QStringLiteral("System Check"), twips(180, 3360, 4545, 180));
    addBox(tab, Box::chkSystemCheckEnabled, "chkSystemCheckEnabled", QStringLiteral("Enabled"),
           twips(300, 3660, 2655, 315));
    // The entries and their order come from HotSettings, so this call gives only the list's
    // identity and place.
    addList(tab, List::cboSystemCheck, "cboSystemCheck", twips(600, 4020, 900, 315));
    addLabel(tab, "lblHotSettings_5", QStringLiteral("Hours"), twips(1680, 4080, 825, 180));
    addList(tab, List::cboSystemCheckSound, "cboSystemCheckSound", twips(2400, 4020, 2400, 315));
    addLabel(tab, "lblHotSettings_2", QStringLiteral("Other"), twips(180, 4545, 1305, 180));
    addBox(tab, Box::chkMaximised, "chkMaximised", QStringLiteral("Dovrane Maximised"),
           twips(285, 4845, 2655, 315));
    addBox(tab, Box::chkSortOrder, "chkSortOrder", QStringLiteral("Descending Sort Order"),
           twips(285, 5145, 2295, 315));
    addBox(tab, Box::chkLaunchMapToBrowser, "chkLaunchMapToBrowser",
           QStringLiteral("Launch Maps in Browser for New Alerts"), twips(285, 5490, 4455, 255));
    addBox(tab, Box::chkAutoStreamAmber, "chkAutoStreamAmber",
           QStringLiteral("Automatically Stream Amber Calls"), twips(285, 5820, 4455, 255));
    addBox(tab, Box::chkShowResponders, "chkShowResponders", QStringLiteral("Show Responders Tab"),
           twips(4920, 4845, 4095, 315));
    addBox(tab, Box::chkShowLoneworkers, "chkShowLoneworkers", QStringLiteral("Show Lone Workers Tab"),
           twips(4920, 5175, 4035, 315));
    addBox(tab, Box::chkShowAssets, "chkShowAssets", QStringLiteral("Show Assets Tab"),
           twips(4920, 5505, 4035, 315));
    addBox(tab, Box::chkHideAmberAlerts, "chkHideAmberAlerts", QStringLiteral("Hide Amber Alerts Tab"),
           twips(4920, 5850, 4035, 315));
    addBox(tab, Box::chkHideWhiteMessages, "chkHideWhiteMessages", QStringLiteral("Hide White Messages Tab"),
           twips(4920, 6180, 4035, 315));
    addLabel(tab, "lblAutoLogOff", QStringLiteral("Auto Log Off"), twips(180, 6915, 1290, 210));
    addList(tab, List::cboAutoLogoff, "cboAutoLogoff", twips(180, 7140, 1980, 315));
    addLabel(tab, "Label1_0", QStringLiteral("Do not Pop Up if message are older then"),
             twips(2400, 6930, 3270, 210));
    addList(tab, List::cboAgedMessages, "cboAgedMessages", twips(2400, 7170, 3360, 315));
    // Kept hidden and unconnected: it changes nothing.
    placed(new QCheckBox(QStringLiteral("Hide Client Parlex"), &tab), "chkHideCP",
           twips(180, 7680, 2655, 315))
        ->setVisible(false);
}

// Builds the connection test page. Its input fields are not registered in m_boxes or m_lists; they
// are read only when Test is clicked.
void frmHotSettings::buildSqlTab(QWidget& tab)
{
    tab.setFont(consolas(8.25));
    auto* enabled =
        placed(new QCheckBox(QStringLiteral("Enabled"), &tab), "chkSQLEnabled", twips(120, 480, 4965, 300));
    // Uses clicked, which setChecked does not emit, so only the user's action reaches the logic.
    connect(enabled, &QCheckBox::clicked, this,
            [this](bool checked) { m_logic.chkSQLEnabled_Click(checked); });
    addLabel(tab, "Label2_1", QStringLiteral("Provider"), twips(300, 1020, 735, 255));
    m_provider = placed(new QComboBox(&tab), "cboProvider", twips(1380, 900, 6015, 315));
    addLabel(tab, "Label1_1", QStringLiteral("Local Host"), twips(300, 1500, 975, 255));
    m_server = placed(new QComboBox(&tab), "cboSQLServers", twips(1380, 1380, 6015, 315));
    // Editable, so a host that is not in the list can be typed; currentText then returns the typed
    // text.
    m_server->setEditable(true);
    addLabel(tab, "lblUserName", QStringLiteral("User Name"), twips(300, 1980, 855, 255));
    m_uname = placed(new QLineEdit(&tab), "txtUname", twips(1380, 1860, 1935, 360));
    addLabel(tab, "lblPassword", QStringLiteral("Password"), twips(3420, 1980, 975, 255));
    m_pword = placed(new QLineEdit(&tab), "txtPword", twips(4500, 1860, 1935, 360));
    m_pword->setEchoMode(QLineEdit::Password);
    addLabel(tab, "Label3_0", QStringLiteral("Status"), twips(315, 2340, 855, 255));
    m_report = placed(new QPlainTextEdit(&tab), "txtReport", twips(1380, 2340, 7335, 3375));
    m_report->setReadOnly(true);
    m_report->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_test = placed(new QPushButton(QStringLiteral("&Test"), &tab), "cmdTestConnection",
                    twips(7380, 5820, 1095, 375));
    // Hands over provider, server, user name and password as they stand at the click. The order of
    // the braces must match the parameter type, since three of the four are free text and a swap
    // would go unnoticed.
    connect(m_test, &QPushButton::clicked, this, [this] {
        m_logic.cmdTestConnection_Click(
            {m_provider->currentText(), m_server->currentText(), m_uname->text(), m_pword->text()});
        showTest();
    });
}

void frmHotSettings::addBox(QWidget& tab, Box box, const char* name, const QString& caption, QRect place)
{
    auto* check = fitted(placed(new QCheckBox(caption, &tab), name, place));
    // Keeps the box's identifier beside its widget, so that showLoaded can set every registered
    // box in one loop.
    m_boxes.emplace_back(box, check);
    // Only the operator's clicks reach the logic; the load step sets the boxes itself.
    connect(check, &QCheckBox::clicked, this, [this, box](bool checked) { m_logic.box_Click(box, checked); });
}

void frmHotSettings::addList(QWidget& tab, List list, const char* name, QRect place)
{
    auto* combo = placed(new QComboBox(&tab), name, place);
    // Rows are added in the order of entries, so a combo index is also an index into that list.
    // list_Click and selected rely on this match; sorting or inserting rows here would shift the
    // choices.
    for (const HotSettings::Entry& entry : HotSettings::entries(list))
        combo->addItem(entry.text, entry.data);
    m_lists.emplace_back(list, combo);
    // activated fires only when the user picks an entry, including the one already chosen. The
    // setCurrentIndex calls in showLoaded do not trigger it.
    connect(combo, &QComboBox::activated, this, [this, list](int index) { m_logic.list_Click(list, index); });
}

void frmHotSettings::addSoundButtons(QWidget& tab, int sound, QRect text, QRect get, QRect clear)
{
    // The sound's number ends the object names and indexes m_soundFile: 1 gives txtSoundFile_1.
    // The joined names are temporaries that last until the call ends, by which time placed has
    // turned them into a QString.
    const QByteArray suffix = "_" + QByteArray::number(sound);
    m_soundFile[sound] = placed(new QLineEdit(&tab), ("txtSoundFile" + suffix).constData(), text);
    auto* choose =
        placed(new QPushButton(QStringLiteral("..."), &tab), ("cmdGetSoundFile" + suffix).constData(), get);
    auto* empty =
        placed(new QPushButton(QStringLiteral("X"), &tab), ("cmdClearSoundFile" + suffix).constData(), clear);
    // The box is refilled from the logic after the call, so it shows what the logic now holds,
    // whether or not the file changed.
    connect(choose, &QPushButton::clicked, this, [this, sound] {
        m_logic.cmdGetSoundFile_Click(sound);
        m_soundFile[sound]->setText(m_logic.soundFile(sound));
    });
    connect(empty, &QPushButton::clicked, this, [this, sound] {
        m_logic.cmdClearSoundFile_Click(sound);
        m_soundFile[sound]->setText(m_logic.soundFile(sound));
    });
}

void frmHotSettings::showLoaded()
{
    // Cleared first, so that a repeated call would not list the providers twice.
    m_provider->clear();
    m_provider->addItems(m_logic.providers());
    // QComboBox selects the first item added to an empty list. Resetting to -1 leaves the provider
    // blank until the user picks one.
    m_provider->setCurrentIndex(-1);
    for (const auto& [list, combo] : m_lists)
        combo->setCurrentIndex(m_logic.selected(list));
    // setChecked emits no clicked signal, so filling the boxes does not report changes back to the
    // logic.
    for (const auto& [box, check] : m_boxes)
        check->setChecked(m_logic.checked(box));
    for (int sound : {HotSettings::kRedSound, HotSettings::kAmberSound})
        m_soundFile[sound]->setText(m_logic.soundFile(sound));
    m_password->setText(m_logic.password());
}

void frmHotSettings::showTest()
{
    // replace works in place, so it is applied to a copy and the logic's report keeps its CR LF
    // line ends.
    m_report->setPlainText(QString(m_logic.report()).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // One flag governs both buttons, so the Close button is blocked for as long as Test is.
    m_test->setEnabled(m_logic.buttonsEnabled());
    m_close->setEnabled(m_logic.buttonsEnabled());
}

// The accepted callback is called without a check on a correct password, so it must not be empty.
frmLoginHotSettings::frmLoginHotSettings(const AppState& state, std::function<void()> accepted,
                                         FormTranslator* translator, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state), m_accepted(std::move(accepted))
{
    setObjectName(QStringLiteral("frmLoginHotSettings"));
    setWindowTitle(QStringLiteral("Login"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(0, 0, 3750, 1545).size());
    // Needs the fixed size set above, because rect().center() is the offset from the window's
    // corner to its middle: (124, 51) for 250 by 103 pixels. The available geometry leaves out the
    // taskbar.
    move(screen()->availableGeometry().center() - rect().center());
    auto* label =
        placed(new QLabel(QStringLiteral("&Password:"), this), "lblLabels_1", twips(105, 300, 1080, 270));
    label->setFont(consolas(9.75));
    m_password = placed(new QLineEdit(this), "txtPassword", twips(1290, 285, 2325, 345));
    // The buddy makes the label's Alt+P shortcut put the focus in the password box.
    label->setBuddy(m_password);
    // Measured only now, because the font set above decides the width needed.
    fitted(label);
    m_password->setEchoMode(QLineEdit::Password);
    auto* ok = placed(new QPushButton(QStringLiteral("OK"), this), "cmdOK", twips(495, 780, 1140, 390));
    auto* cancel =
        placed(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel", twips(2100, 780, 1140, 390));
    ok->setFont(consolas(9.75));
    cancel->setFont(consolas(9.75));
    // Pressing Enter in the password box acts as a click on OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &frmLoginHotSettings::cmdOK_Click);
    // Esc rejects the dialog, which closes it the same way.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (translator)
        translator->process_form(*this);
}

void frmLoginHotSettings::cmdOK_Click()
{
    // A wrong password closes the prompt without a word.
    if (HotSettings::passwordAccepted(m_state, m_password->text()))
        m_accepted();
    // Comes after the callback, so the prompt still exists while the settings window is opened;
    // accepting then closes and deletes it.
    accept();
}

// Keeps references to what it is given, so those objects must outlive it. The translator may be
// null, as both windows test for it.
HotSettingsWindows::HotSettingsWindows(AppState& state, HostMenus& menus, ConsoleTabs& console,
                                       SqlTestLink& link, FormTranslator* translator)
    : m_state(state), m_menus(menus), m_console(console), m_link(link), m_translator(translator)
{
}

void HotSettingsWindows::settings_Click()
{
    // Repeated clicks reuse an open prompt. It deletes itself on closing, so this test depends on
    // m_prompt being null again afterwards.
    if (!m_prompt)
        m_prompt = new frmLoginHotSettings(
            m_state, [this] { openDialog(); }, m_translator);
    m_prompt->show();
    m_prompt->raise();
    m_prompt->activateWindow();
}

// Passed only to the password prompt as its callback, so within this class the settings window
// opens after an accepted password.
void HotSettingsWindows::openDialog()
{
    if (!m_dialog)
        m_dialog = new frmHotSettings(m_state, m_menus, m_console, m_link, m_translator);
    // For a window that is already open these calls bring it to the front instead of creating a
    // second one.
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}
