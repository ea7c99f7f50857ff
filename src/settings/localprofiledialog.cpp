/*
 * Builds the profile window in code and ties its widgets to the LocalProfile logic. The
 * constructor creates the widgets, connects them and only then calls Form_Load, which fills them
 * and so already runs the check box handlers. Each activation of the window translates it and ends
 * the loading phase, and closing it passes to the logic's Form_Unload before the window deletes
 * itself.
 */
#include "settings/localprofiledialog.h"

#include "common/appstate.h"
#include "common/language.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Typing stops at limit characters; a longer text put in by the program is shown whole and can
// still be shortened.
void showWithTypingLimit(QLineEdit* box, const QString& text, int limit)
{
    // The limit is raised before the text is set, since QLineEdit cuts a text longer than its
    // maximum. With a limit of 28, a stored text of 35 characters sets the maximum to 35.
    box->setMaxLength(std::max<int>(limit, int(text.size())));
    box->setText(text);
    // textEdited fires for the user's edits, not for setText. Each edit pulls the maximum down
    // behind the text: 35 characters cut to 30 leave a maximum of 30, and from 28 downwards it
    // rests at 28.
    QObject::connect(box, &QLineEdit::textEdited, box, [box, limit](const QString& edited) {
        box->setMaxLength(std::max<int>(limit, int(edited.size())));
    });
}

} // namespace

frmLocalProfile::frmLocalProfile(AppState& state, LocalProfileHost& host, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state), m_logic(state, host)
{
    setObjectName(QStringLiteral("frmLocalProfile"));
    setWindowTitle(QStringLiteral("User Profile"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tsProperties"));
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("Properties"));
    auto* form = new QFormLayout(page);
    // The array order is the order on screen, while index is the box's number in the logic. Each
    // number from 0 to 11 must appear once, or Form_Load would meet a null pointer in m_profile.
    const struct
    {
        const char* label;
        int index;
    } rows[] = {{"Account Name", 0},     {"User Name", 1},    {"ID", 7},
                {"Mobile Number", 2},    {"Internal SMS", 3}, {"External SMS", 4},
                {"Silent Messages", 10}, {"Quiet Mode", 9},   {"Reception Mode", 5},
                {"Logon Alerting", 11},  {"Current Path", 8}, {"Profile Status", 6}};
    for (const auto& row : rows) {
        auto* box = new QLineEdit;
        box->setObjectName(QStringLiteral("txtlocalprofile_%1").arg(row.index));
        box->setReadOnly(true);
        m_profile[row.index] = box;
        form->addRow(QLatin1String(row.label), box);
    }
    m_signature = new QLineEdit;
    m_signature->setObjectName(QStringLiteral("txtAutoSigniture"));
    m_autosign = new QCheckBox(QStringLiteral("Use when Sending SMS"));
    m_autosign->setObjectName(QStringLiteral("chkAutosigniture"));
    auto* signatureRow = new QHBoxLayout;
    signatureRow->addWidget(m_signature);
    signatureRow->addWidget(m_autosign);
    form->addRow(QStringLiteral("Auto Signature"), signatureRow);
    m_footer = new QLineEdit;
    m_footer->setObjectName(QStringLiteral("txtAutoFooter"));
    m_footer->setToolTip(QStringLiteral("This text will appear at the end of an SMS message"));
    form->addRow(QStringLiteral("SMS Footer"), m_footer);
    m_syncTime = new QCheckBox(QStringLiteral("Sync Wemb IP Server Time"));
    m_syncTime->setObjectName(QStringLiteral("ChkSynctime"));
    form->addRow(QString(), m_syncTime);

    auto* apply = new QPushButton(QStringLiteral("&Apply"));
    apply->setObjectName(QStringLiteral("cmdApply"));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("cmdClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);

    // toggled also fires when the program changes the box, so the setChecked calls in Form_Load
    // bring the logic into step with what is shown.
    connect(m_autosign, &QCheckBox::toggled, this,
            [this](bool checked) { m_logic.chkAutosigniture_Click(checked); });
    connect(m_syncTime, &QCheckBox::toggled, this,
            [this](bool checked) { m_logic.ChkSynctime_Click(checked); });
    connect(apply, &QPushButton::clicked, this, [this] {
        m_logic.cmdApply_Click(m_signature->text(), m_footer->text(), m_autosign->isChecked());
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Comes after the connections, so that the handlers see the loaded states, and before the size
    // is fixed.
    Form_Load();
    setFixedSize(sizeHint());
}

void frmLocalProfile::Form_Load()
{
    // Must precede the setChecked calls below, whose handlers run immediately.
    m_logic.setLoading(true);
    const auto texts = m_logic.profileTexts();
    for (int i = 0; i < LocalProfile::kProfileBoxes; ++i)
        m_profile[i]->setText(texts[size_t(i)]);
    // A long path may not fit its box, so the tooltip gives it in full.
    m_profile[8]->setToolTip(texts[8]);
    const AppSettings& s = m_state.appSettings;
    showWithTypingLimit(m_signature, s.autosigniture, 28);
    m_autosign->setChecked(s.autosignSMS);
    showWithTypingLimit(m_footer, s.autofooter, 40);
    // A new box is unchecked, so only the true case needs setting.
    if (s.syncipservertime)
        m_syncTime->setChecked(true);
}

bool frmLocalProfile::event(QEvent* event)
{
    // This event arrives every time the window becomes the active one, not just the first, so
    // Form_Activate must bear being repeated.
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(event);
}

void frmLocalProfile::Form_Activate()
{
    // Runs while the loading flag is still up; without a language component the captions stay as
    // built.
    if (m_state.language_component)
        m_state.language_component->process_form(*this, m_state.appSettings.language);
    m_logic.setLoading(false);
    m_signature->setFocus();
}

void frmLocalProfile::closeEvent(QCloseEvent* event)
{
    // The only place where this window triggers the save, whether it was closed by its button or
    // its title bar.
    m_logic.Form_Unload();
    event->accept();
}
