/*
 * Builds the settings window and the password prompt in front of it from fixed widget positions,
 * and hands the operator's changes to the HotSettings logic. The window's constructor lays out
 * both tabs before it calls Form_Load, because loading writes to the widgets through pointers that
 * the layout sets. After that a changed check box or list calls into m_logic, and a sound button
 * also reads the logic's answer back into its text field. Both windows free themselves when
 * closed, so they must be created with new, and whoever keeps a pointer has to notice their end,
 * as show_hot_settings does with its QPointer.
 */
#include "settings/hotsettingsdialog.h"

#include "common/appstate.h"
#include "common/language.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// Places are given in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height)
{
    // Whole-number division drops any remainder. The settings window's 12945 by 8700 twips become
    // 863 by 580 pixels.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// Returns the widget in its own type, so that a caller can create, name, place and configure it in
// one expression. The parent passed to the widget's constructor owns it; nothing here deletes it.
template <typename W> W* placed(W* widget, const char* name, QRect place)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(place);
    return widget;
}

QLabel* addLabel(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    return placed(new QLabel(caption, parent), name, place);
}

} // namespace

std::optional<QString> chooseSoundFile(QWidget* parent)
{
    // Blocks until the operator has closed the chooser. Cancelling yields a null string, which the
    // test below turns into nullopt, so a caller that gets a value can rely on its not being
    // empty.
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(),
                                                      QStringLiteral("sound files (*.wav *.mp3)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// m_logic is built before the body runs, so the handlers connected below can call it from the
// start. The host is only passed through to the logic; the view keeps no reference to it.
frmHotSettings::frmHotSettings(AppState& state, HotSettingsHost& host, SoundFileChooser chooser,
                               QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state), m_logic(state, host), m_chooser(std::move(chooser))
{
    setObjectName(QStringLiteral("frmHotSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    // Closing also deletes the window, through a deferred delete. An instance on the stack would
    // therefore be freed twice.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(0, 0, 12945, 8700).size());
    QFont font(QStringLiteral("Consolas"));
    font.setPointSizeF(11.25);
    setFont(font);

    m_tabs = placed(new QTabWidget(this), "tsMain", twips(0, 0, 12915, 7995));
    auto* system = new QWidget;
    auto* sql = new QWidget;
    m_tabs->addTab(system, QStringLiteral("SYSTEM"));
    m_tabs->addTab(sql, QStringLiteral("SQL SERVER"));
    // Index 1 is the SQL page because it was added second; a change in the order of the addTab
    // calls must be followed here. The page is still built in full, but the operator cannot switch
    // to it.
    m_tabs->setTabEnabled(1, false);
    buildSystemTab(system);
    buildSqlTab(sql);

    auto* close =
        placed(new QPushButton(QStringLiteral("Close"), this), "cmdClose", twips(6120, 8220, 1260, 375));
    connect(close, &QPushButton::clicked, this, [this] {
        // The logic gets the password text before the window closes, while the line edit still
        // exists. Closing by the title bar does not pass through this handler, so the typed text
        // reaches the logic by this button alone.
        m_logic.cmdClose_Click(m_password->text());
        this->close();
    });
    // Must stay behind both build calls: it uses the list, text and check box pointers without
    // testing them for null.
    Form_Load();
}

void frmHotSettings::buildSystemTab(QWidget* tab)
{
    QFont font(QStringLiteral("Consolas"));
    font.setPointSizeF(8.25);
    // The page's children inherit this font, so it replaces the window's 11.25 points for the
    // whole tab without being set on each widget.
    tab->setFont(font);
    // Without the automatic fill the page would not be sure to paint the white Window colour set
    // below.
    tab->setAutoFillBackground(true);
    QPalette white = tab->palette();
    white.setColor(QPalette::Window, Qt::white);
    tab->setPalette(white);

    using B = HotSettings::Box;
    addLabel(tab, "lblHotSettings_0", QStringLiteral("Red Alert"), twips(225, 540, 1305, 180));
    soundButtons(tab, HotSettings::kRedSound, twips(285, 870, 4590, 360), twips(4950, 870, 435, 300),
                 twips(5430, 870, 315, 300));
    addBox(tab, "chkPlayAlert_0", QStringLiteral("Play When Alert arrives"), twips(270, 1305, 4965, 300),
           B::chkPlayAlertRed);
    addBox(tab, "chkPlayWhileUnmanaged", QStringLiteral("Play while cases are Unmanaged"),
           twips(270, 1560, 5625, 300), B::chkPlayWhileUnmanaged);
    addBox(tab, "chkPlayWhenInSilentMode", QStringLiteral("Dont Pop Up, but Play Audio"),
           twips(270, 1800, 5625, 300), B::chkPlayWhenInSilentMode);
    addBox(tab, "chkShowMiniMode", QStringLiteral("Use Small Notification for New Alerts"),
           twips(270, 2040, 5625, 300), B::chkShowMiniMode);
    addLabel(tab, "lblHotSettings_1", QStringLiteral("Amber Alert"), twips(5955, 510, 1305, 180));
    soundButtons(tab, HotSettings::kAmberSound, twips(6045, 825, 4590, 360), twips(10710, 885, 435, 240),
                 twips(11175, 885, 315, 240));
    addBox(tab, "chkPlayAlert_1", QStringLiteral("Play When Alert arrives"), twips(6045, 1260, 5265, 240),
           B::chkPlayAlertAmber);
    addLabel(tab, "lblHotSettings_6", QStringLiteral("Data Purge"), twips(5955, 1740, 1305, 180));
    addBox(tab, "chkPurgeData", QStringLiteral("Purge Data Older then 7 Days"), twips(6045, 2040, 4515, 315),
           B::chkPurgeData);
    addLabel(tab, "lblHotSettings_3", QStringLiteral("Password"), twips(180, 2490, 4545, 180));
    // Kept in a member because Form_Load fills it and the "Close" handler reads it. No change
    // signal is connected, so typing alone alters nothing in the logic.
    m_password = placed(new QLineEdit(tab), "txtPassword", twips(300, 2790, 4590, 360));
    m_password->setEchoMode(QLineEdit::Password);
    // The limit holds for setText as well as for typing, so it also applies to the stored text
    // that Form_Load puts in.
    m_password->setMaxLength(32);
    addLabel(tab, "lblHotSettings_4", QStringLiteral("System Check"), twips(180, 3360, 4545, 180));
    addBox(tab, "chkSystemCheckEnabled", QStringLiteral("Enabled"), twips(300, 3660, 2655, 315),
           B::chkSystemCheckEnabled);
    m_systemCheck = addList(tab, "cboSystemCheck", twips(600, 4020, 900, 315));
    addLabel(tab, "lblHotSettings_5", QStringLiteral("Hours"), twips(1680, 4080, 825, 180));
    m_systemCheckSound = addList(tab, "cboSystemCheckSound", twips(2400, 4020, 2400, 315));
    addLabel(tab, "lblHotSettings_2", QStringLiteral("Other"), twips(180, 4545, 1305, 180));
    addBox(tab, "chkMaximised", QStringLiteral("Dovrane Maximised"), twips(285, 4845, 2655, 315),
           B::chkMaximised);
    addBox(tab, "chkSortOrder", QStringLiteral("Descending Sort Order"), twips(285, 5145, 2295, 315),
           B::chkSortOrder);
    addBox(tab, "chkLaunchMapToBrowser", QStringLiteral("Launch Maps in Browser for New Alerts"),
           twips(285, 5490, 4455, 255), B::chkLaunchMapToBrowser);
    addBox(tab, "chkAutoStreamAmber", QStringLiteral("Automatically Stream Amber Calls"),
           twips(285, 5820, 4455, 255), B::chkAutoStreamAmber);
    addBox(tab, "chkShowResponders", QStringLiteral("Show Responders Tab"), twips(4920, 4845, 4095, 315),
           B::chkShowResponders);
    addBox(tab, "chkShowLoneworkers", QStringLiteral("Show Lone Workers Tab"), twips(4920, 5175, 4035, 315),
           B::chkShowLoneworkers);
    addBox(tab, "chkShowAssets", QStringLiteral("Show Assets Tab"), twips(4920, 5505, 4035, 315),
           B::chkShowAssets);
    addBox(tab, "chkHideAmberAlerts", QStringLiteral("Hide Amber Alerts Tab"), twips(4920, 5850, 4035, 315),
           B::chkHideAmberAlerts);
    addBox(tab, "chkHideWhiteMessages", QStringLiteral("Hide White Messages Tab"),
           twips(4920, 6180, 4035, 315), B::chkHideWhiteMessages);
    addLabel(tab, "lblAutoLogOff", QStringLiteral("Auto Log Off"), twips(180, 6915, 1290, 210));
    m_autoLogoff = addList(tab, "cboAutoLogoff", twips(180, 7140, 1980, 315));
    addLabel(tab, "Label1_0", QStringLiteral("Do not Pop Up if message are older then"),
             twips(2400, 6930, 3270, 210));
    m_agedMessages = addList(tab, "cboAgedMessages", twips(2400, 7170, 3360, 315));
    // With nullopt the box gets no handler and no entry in m_boxes, so neither loading nor a
    // toggle involves the logic. The explicit hide keeps it out of sight when the page is shown.
    addBox(tab, "chkHideCP", QStringLiteral("Hide Client Parlex"), twips(180, 7680, 2655, 315), std::nullopt)
        ->setVisible(false);
}

void frmHotSettings::buildSqlTab(QWidget* tab)
{
    QFont font(QStringLiteral("Consolas"));
    font.setPointSizeF(8.25);
    tab->setFont(font);
    auto* enabled =
        placed(new QCheckBox(QStringLiteral("Enabled"), tab), "chkSQLEnabled", twips(120, 480, 4965, 300));
    // Connected by hand rather than through addBox, because this switch has its own method in the
    // logic and no value in HotSettings::Box. Form_Load therefore does not set it either.
    connect(enabled, &QCheckBox::toggled, this,
            [this](bool checked) { m_logic.chkSQLEnabled_Click(checked); });
    addLabel(tab, "Label2_1", QStringLiteral("Provider"), twips(300, 1020, 735, 255));
    auto* provider = addList(tab, "cboProvider", twips(1380, 900, 6015, 315));
    provider->setEditable(false);
    addLabel(tab, "Label1_1", QStringLiteral("Local Host"), twips(300, 1500, 975, 255));
    addList(tab, "cboSQLServers", twips(1380, 1380, 6015, 315))->setEditable(true);
    addLabel(tab, "lblUserName", QStringLiteral("User Name"), twips(300, 1980, 855, 255));
    placed(new QLineEdit(tab), "txtUname", twips(1380, 1860, 1935, 360));
    addLabel(tab, "lblPassword", QStringLiteral("Password"), twips(3420, 1980, 975, 255));
    placed(new QLineEdit(tab), "txtPword", twips(4500, 1860, 1935, 360))->setEchoMode(QLineEdit::Password);
    addLabel(tab, "Label3_0", QStringLiteral("Status"), twips(315, 2340, 855, 255));
    placed(new QTextEdit(tab), "txtReport", twips(1380, 2340, 7335, 3375))->setReadOnly(true);
    placed(new QPushButton(QStringLiteral("&Test"), tab), "cmdTestConnection", twips(7380, 5820, 1095, 375));
}

// A box with a value is entered in m_boxes, where Form_Load finds its widget again, and reports
// each toggle to the logic. Use one value for one widget only: the lookup in Form_Load sets every
// widget registered under the value.
QCheckBox* frmHotSettings::addBox(QWidget* tab, const char* name, const QString& caption, QRect place,
                                  std::optional<HotSettings::Box> box)
{
    auto* check = placed(new QCheckBox(caption, tab), name, place);
    if (box) {
        m_boxes.emplace_back(*box, check);
        // The signal toggled also fires when code changes the tick, so loading a ticked setting
        // reaches box_Click just as a click does. The value is copied into b since the parameter
        // is gone by the time the signal comes.
        connect(check, &QCheckBox::toggled, this,
                [this, b = *box](bool checked) { m_logic.box_Click(b, checked); });
    }
    return check;
}

QComboBox* frmHotSettings::addList(QWidget* tab, const char* name, QRect place)
{
    return placed(new QComboBox(tab), name, place);
}

// The sound number serves both as the index into m_soundFile and as the name suffix, so it must be
// 0 or 1. Sound 1 gives txtSoundFile_1, cmdGetSoundFile_1 and cmdClearSoundFile_1.
void frmHotSettings::soundButtons(QWidget* tab, int sound, QRect text, QRect get, QRect clear)
{
    const QByteArray suffix = "_" + QByteArray::number(sound);
    m_soundFile[sound] = placed(new QLineEdit(tab), ("txtSoundFile" + suffix).constData(), text);
    auto* choose =
        placed(new QPushButton(QStringLiteral("..."), tab), ("cmdGetSoundFile" + suffix).constData(), get);
    auto* empty =
        placed(new QPushButton(QStringLiteral("X"), tab), ("cmdClearSoundFile" + suffix).constData(), clear);
    connect(choose, &QPushButton::clicked, this, [this, sound] {
        // The chooser goes to the logic as a callback, which leaves it to the logic when to open
        // it and what to do with nullopt. The field is then set from the logic's value and not
        // from the chosen path, so it shows what the logic actually holds.
        m_logic.cmdGetSoundFile_Click(sound, [this] { return m_chooser(this); });
        m_soundFile[sound]->setText(m_logic.soundFile(sound));
    });
    connect(empty, &QPushButton::clicked, this, [this, sound] {
        m_logic.cmdClearSoundFile_Click(sound);
        m_soundFile[sound]->setText(m_logic.soundFile(sound));
    });
}

// Meant to run once for each list, since a second call would connect a second handler. The
// connection keeps a reference to entries and not a copy, so that vector must live as long as the
// list and keep its order: the row number is used as its index.
void frmHotSettings::fillList(QComboBox* list, const std::vector<HotSettings::Entry>& entries, int selected,
                              void (HotSettings::*handler)(const HotSettings::Entry&))
{
    list->blockSignals(true);
    list->clear();
    for (const HotSettings::Entry& entry : entries)
        list->addItem(entry.text, entry.data);
    // Adding the first item to an empty list selects row 0 by itself. Going back to -1 makes the
    // final selection a real change even for stored row 0; otherwise no signal would come and the
    // handler would not run. A selected value of -1 leaves the list blank and calls nothing.
    list->setCurrentIndex(-1);
    list->blockSignals(false);
    connect(list, &QComboBox::currentIndexChanged, this, [this, handler, &entries](int index) {
        if (index >= 0)
            (m_logic.*handler)(entries[size_t(index)]);
    });
    // Selecting the stored entry runs its handler, which stores and saves it again.
    list->setCurrentIndex(selected);
}

// Copies the stored settings into the widgets while the logic is marked as loading. Setting a
// widget fires the same signals as the operator does, so the mark is what lets the logic tell the
// two apart.
void frmHotSettings::Form_Load()
{
    using B = HotSettings::Box;
    m_logic.setLoading(true);
    fillList(m_autoLogoff, HotSettings::autoLogoffEntries(), m_logic.autoLogoffIndex(),
             &HotSettings::cboAutoLogoff_Click);
    // Reads the logic's value at the moment of the call, then sets the matching widget. New boxes
    // start unticked and toggled fires only on a change, so a setting that is off causes no call
    // to box_Click.
    const auto check = [this](B box) {
        for (const auto& [b, widget] : m_boxes) {
            if (b == box)
                widget->setChecked(m_logic.boxChecked(box));
        }
    };
    check(B::chkSystemCheckEnabled);
    fillList(m_systemCheck, HotSettings::systemCheckEntries(), m_logic.systemCheckIndex(),
             &HotSettings::cboSystemCheck_Click);
    fillList(m_systemCheckSound, HotSettings::systemCheckSoundEntries(), m_logic.systemCheckSoundIndex(),
             &HotSettings::cboSystemCheckSound_Click);
    fillList(m_agedMessages, HotSettings::agedMessagesEntries(), m_logic.agedMessagesIndex(),
             &HotSettings::cboAgedMessages_Click);
    for (B box : {B::chkShowResponders, B::chkShowLoneworkers, B::chkShowAssets, B::chkHideWhiteMessages,
                  B::chkHideAmberAlerts})
        check(box);
    m_soundFile[HotSettings::kRedSound]->setText(m_logic.soundFile(HotSettings::kRedSound));
    for (B box :
         {B::chkPlayAlertRed, B::chkPlayWhileUnmanaged, B::chkPlayWhenInSilentMode, B::chkShowMiniMode})
        check(box);
    m_soundFile[HotSettings::kAmberSound]->setText(m_logic.soundFile(HotSettings::kAmberSound));
    check(B::chkPlayAlertAmber);
    m_password->setText(m_state.appSettings.setpwd);
    for (B box :
         {B::chkPurgeData, B::chkMaximised, B::chkSortOrder, B::chkLaunchMapToBrowser, B::chkAutoStreamAmber})
        check(box);
    // Cleared only after the last widget has its value; any earlier, the remaining signals would
    // look like the operator's own changes.
    m_logic.setLoading(false);
    // Comes last so that the form is complete when it is handed over. With no language component
    // the captions given in the build methods stay.
    if (m_state.language_component)
        m_state.language_component->process_form(*this, m_state.appSettings.language);
}

// The caller supplies what a right password opens, so the prompt itself knows nothing of the
// settings window. Like that window it deletes itself on closing.
frmLoginHotSettings::frmLoginHotSettings(AppState& state, std::function<void()> openSettings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state), m_openSettings(std::move(openSettings))
{
    setObjectName(QStringLiteral("frmLoginHotSettings"));
    setWindowTitle(QStringLiteral("Login"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(0, 0, 3750, 1545).size());
    QFont font(QStringLiteral("Consolas"));
    font.setPointSizeF(9.75);
    addLabel(this, "lblLabels_1", QStringLiteral("&Password:"), twips(105, 300, 1080, 270))->setFont(font);
    m_password = placed(new QLineEdit(this), "txtPassword", twips(1290, 285, 2325, 345));
    m_password->setEchoMode(QLineEdit::Password);
    auto* ok = placed(new QPushButton(QStringLiteral("OK"), this), "cmdOK", twips(495, 780, 1140, 390));
    auto* cancel =
        placed(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel", twips(2100, 780, 1140, 390));
    ok->setFont(font);
    cancel->setFont(font);
    // Lets the Enter key in the password field act as a click on OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &frmLoginHotSettings::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    if (m_state.language_component)
        m_state.language_component->process_form(*this, m_state.appSettings.language);
}

void frmLoginHotSettings::cmdOK_Click()
{
    // An empty openSettings is skipped, since calling an empty std::function throws. The callback
    // runs while the prompt is still open; after a wrong password the prompt closes just the same,
    // and another try needs a new one.
    if (HotSettings::passwordAccepted(m_state, m_password->text()) && m_openSettings)
        m_openSettings();
    close();
}

void show_hot_settings(QPointer<frmHotSettings>& dialog, AppState& state, HotSettingsHost& host)
{
    // The window has no parent and frees itself on closing, at which point the caller's QPointer
    // turns null and the next call builds a new one. A plain pointer would be left dangling here.
    if (!dialog)
        dialog = new frmHotSettings(state, host);
    dialog->show();
    // A window that is already open may lie behind others, and show alone would not bring it
    // forward.
    dialog->raise();
    dialog->activateWindow();
}
