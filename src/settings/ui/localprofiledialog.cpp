/*
 * Builds the profile window around m_logic, which loads its values first; the widgets then take
 * their texts and ticks from it once, in the constructor. The tick boxes report each click to
 * m_logic at once, while signature and footer stay in their edit boxes until Apply hands both
 * over. Each activation of the window translates the captions and calls m_logic again, and closing
 * calls Form_Unload before Qt deletes the window.
 */
#include "settings/ui/localprofiledialog.h"

#include "settings/ui/formtranslator.h"
#include "settings/ui/typinglimit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// box is both the index passed to profileText and the suffix of the widget's object name, so a row
// can move in the table without changing what it shows: "ID" stands third but reads box 7.
struct ProfileRow
{
    const char* label;
    int box; // index of txtlocalprofile
};

// In the order the tab shows them.
const ProfileRow kRows[] = {
    {"Account Name", 0},     {"User Name", 1},    {"ID", 7},
    {"Mobile Number", 2},    {"Internal SMS", 3}, {"External SMS", 4},
    {"Silent Messages", 10}, {"Quiet Mode", 9},   {"Reception Mode", 5},
    {"Logon Alerting", 11},  {"Current Path", 8}, {"Profile Status", 6},
};

} // namespace

frmLocalProfile::frmLocalProfile(AppState& state, ProfileHost& host, FormTranslator* translator,
                                 QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_logic(state, host), m_translator(translator)
{
    setObjectName(QStringLiteral("frmLocalProfile"));
    setWindowTitle(QStringLiteral("User Profile"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Must run before the widgets are built, since the boxes below copy their text from m_logic
    // and are not refilled afterwards.
    m_logic.Form_Load();

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("tsProperties"));
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("Properties"));
    auto* grid = new QGridLayout(page);
    int row = 0;
    for (const ProfileRow& r : kRows) {
        auto* box = new QLineEdit(m_logic.profileText(r.box));
        box->setObjectName(QStringLiteral("txtlocalprofile_%1").arg(r.box));
        box->setReadOnly(true);
        box->setCursorPosition(0);
        // Box 8 is "Current Path"; the tip shows the whole path when it is wider than the box.
        if (r.box == 8)
            box->setToolTip(box->text());
        grid->addWidget(new QLabel(QLatin1String(r.label)), row, 0);
        grid->addWidget(box, row++, 1, 1, 2);
    }

    m_signature = new QLineEdit(m_logic.signature());
    m_signature->setObjectName(QStringLiteral("txtAutoSigniture"));
    // The limiter makes the box its parent and is deleted with it. A loaded signature longer than
    // 28 characters stays and can still be shortened.
    new TypingLimit(*m_signature, 28);
    auto* autosign = new QCheckBox(QStringLiteral("Use when Sending SMS"));
    autosign->setObjectName(QStringLiteral("chkAutosigniture"));
    autosign->setChecked(m_logic.autosignChecked());
    // clicked fires for the user's clicks but not for setChecked, so setting the loaded state does
    // not run the handler.
    connect(autosign, &QCheckBox::clicked, this,
            [this](bool checked) { m_logic.chkAutosigniture_Click(checked); });
    grid->addWidget(new QLabel(QStringLiteral("Auto Signature")), row, 0);
    grid->addWidget(m_signature, row, 1);
    grid->addWidget(autosign, row++, 2);

    m_footer = new QLineEdit(m_logic.footer());
    m_footer->setObjectName(QStringLiteral("txtAutoFooter"));
    m_footer->setToolTip(QStringLiteral("This text will appear at the end of an SMS message"));
    new TypingLimit(*m_footer, 40);
    grid->addWidget(new QLabel(QStringLiteral("SMS Footer")), row, 0);
    grid->addWidget(m_footer, row++, 1, 1, 2);

    auto* sync = new QCheckBox(QStringLiteral("Sync Wemb IP Server Time"));
    sync->setObjectName(QStringLiteral("ChkSynctime"));
    sync->setChecked(m_logic.syncChecked());
    connect(sync, &QCheckBox::clicked, this, [this](bool checked) { m_logic.ChkSynctime_Click(checked); });
    grid->addWidget(sync, row++, 1, 1, 2);

    auto* apply = new QPushButton(QStringLiteral("&Apply"));
    apply->setObjectName(QStringLiteral("cmdApply"));
    connect(apply, &QPushButton::clicked, this,
            [this] { m_logic.cmdApply_Click(m_signature->text(), m_footer->text()); });
    auto* close = new QPushButton(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmLocalProfile::Form_Activate()
{
    if (m_translator)
        m_translator->process_form(*this);
    m_logic.Form_Activate();
    m_signature->setFocus();
}

bool frmLocalProfile::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(event);
}

void frmLocalProfile::closeEvent(QCloseEvent* event)
{
    // No text is passed here: a signature or footer typed since the last Apply does not reach
    // m_logic on closing.
    m_logic.Form_Unload();
    QWidget::closeEvent(event);
}
