/*
 * Shows a login face and a registration face in one dialog and leaves the decisions to a
 * LoginForm, which holds the values behind the controls. The constructor builds both faces,
 * connects their signals, fills the controls with pushFields and then has the language component
 * translate the result. The OK and SSH handlers first copy the controls into the form with
 * pullFields; where a form method may change what is shown, pushFields copies the form back. The
 * outcome leaves as loginConfirmed or cancelled, and nothing here hides the dialog.
 */
#include "connection/ui/loginwindow.h"

#include "common/ui/language.h"
#include "connection/loginform.h"
#include "connection/ui/screencentre.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A maxLength of 0 leaves Qt's own limit. Qt also cuts text set from code to the limit, so a
// stored name of 35 characters in a field of 30 comes back through pullFields as its first 30.
QLineEdit* lineEdit(const char* name, int maxLength, bool masked)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QPushButton* button(const QString& caption, const char* name)
{
    auto* result = new QPushButton(caption);
    result->setObjectName(QLatin1String(name));
    // Inside a dialog Qt makes push buttons auto-default, and Enter could then press whichever it
    // picked. With that off, Enter works through returnPressed on the login face and through the
    // default button that pushFields sets on the registration face.
    result->setAutoDefault(false);
    return result;
}

} // namespace

LoginWindow::LoginWindow(LoginForm& form, cls_language* language, const QString& pack, QWidget* parent)
    : QDialog(parent), m_form(form), m_language(language)
{
    setObjectName(QStringLiteral("frmLogin"));
    // The caption is fixed once the form has loaded; setting it again would undo a translation.
    setWindowTitle(m_form.caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Calibri"));
    font.setPointSizeF(11.25);
    setFont(font);
    m_faces = new QStackedWidget;

    // The order gives the stack positions pushFields relies on: 0 is login, 1 is registration.
    // Both calls also create the controls, so they must come before the connections.
    m_faces->addWidget(loginFace());
    m_faces->addWidget(registrationFace());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_faces);

    connect(m_cboLPK, &QComboBox::activated, this, &LoginWindow::cboLPK_Click);
    connect(m_cboServers, &QComboBox::activated, this,
            [this](int position) { m_form.cboServers_Click(position); });
    // The pull comes first because the push rewrites the text fields and would otherwise lose what
    // has been typed. The tick travels as an argument, since pullFields does not read it.
    connect(m_chkSSHenabled, &QCheckBox::clicked, this, [this](bool ticked) {
        pullFields();
        m_form.chkSSHenabled_Click(ticked);
        pushFields();
    });
    // There is no push afterwards: if the form refuses, the typed text stays in the controls.
    connect(m_cmdOK, &QPushButton::clicked, this, [this] {
        pullFields();
        confirmIf(m_form.cmdOK_Click());
    });
    // The OK button is not made the default as well, because Enter also reaches the dialog after
    // returnPressed and would then click it twice.
    connect(m_userName, &QLineEdit::returnPressed, m_cmdOK, &QPushButton::click);
    connect(m_password, &QLineEdit::returnPressed, m_cmdOK, &QPushButton::click);
    connect(m_regOk, &QPushButton::clicked, this, [this] {
        pullFields();
        confirmIf(m_form.regOk_Click());
    });
    connect(m_cmdManual, &QPushButton::clicked, this, [this] {
        m_form.cmdManual_Click();
        pushFields();
    });
    // The push runs even after cancelled has been emitted, so a directly connected slot must not
    // delete this window.
    connect(m_regCancel, &QPushButton::clicked, this, [this] {
        if (m_form.regCancel_Click())
            emit cancelled();
        pushFields();
    });
    connect(m_cmdCancel, &QPushButton::clicked, this, &LoginWindow::cancelled);
    pushFields();
    if (m_language)
        m_language->process_form(*this, pack);
}

// The face is returned without a parent; the stack takes ownership when it is added. Its controls
// get their parent once the field layout joins the face's own layout.
QWidget* LoginWindow::loginFace()
{
    auto* login = new QWidget;
    login->setObjectName(QStringLiteral("loginExisting"));
    auto* loginFields = new QFormLayout;
    m_cboServers = new QComboBox;
    m_cboServers->setObjectName(QStringLiteral("cboServers"));
    m_userName = lineEdit("UserName", 30, false);
    m_password = lineEdit("Password", 32, true);
    m_cboLPK = new QComboBox;
    m_cboLPK->setObjectName(QStringLiteral("cboLPK"));
    loginFields->addRow(QStringLiteral("Server"), m_cboServers);
    loginFields->addRow(QStringLiteral("User Name"), m_userName);
    loginFields->addRow(QStringLiteral("Password"), m_password);
    loginFields->addRow(QStringLiteral("Language"), m_cboLPK);
    m_chkRememberMe = new QCheckBox(QStringLiteral("Remember Me"));
    m_chkRememberMe->setObjectName(QStringLiteral("chkRememberMe"));
    loginFields->addRow(m_chkRememberMe);
    m_cmdManual = button(QStringLiteral("Register"), "cmdManual");
    m_cmdCancel = button(QStringLiteral("&Cancel"), "cmdCancel");
    m_cmdOK = button(QStringLiteral("&OK"), "cmdOK");
    auto* loginButtons = new QHBoxLayout;
    loginButtons->addWidget(m_cmdManual);
    loginButtons->addStretch();
    loginButtons->addWidget(m_cmdCancel);
    loginButtons->addWidget(m_cmdOK);
    auto* loginLayout = new QVBoxLayout(login);
    loginLayout->addLayout(loginFields);
    loginLayout->addWidget(new QLabel(m_form.versionText));
    loginLayout->addLayout(loginButtons);
    return login;
}

QWidget* LoginWindow::registrationFace()
{
    auto* registration = new QWidget;
    registration->setObjectName(QStringLiteral("loginNew"));
    auto* regFields = new QFormLayout;
    m_regServerIP = lineEdit("regServerIP", 0, false);
    m_regPort = lineEdit("regPort", 0, false);
    m_regUserName = lineEdit("regUserName", 30, false);
    m_regPassword = lineEdit("regPassword", 15, true);
    m_chkSSHenabled = new QCheckBox(QStringLiteral("SSH Enabled"));
    m_chkSSHenabled->setObjectName(QStringLiteral("chkSSHenabled"));
    // Kept as a member, unlike the other row labels, because pushFields hides it together with its
    // field.
    m_lblSSHpassword = new QLabel(QStringLiteral("Password"));
    m_txtSSHpassword = lineEdit("txtSSHpassword", 32, true);
    regFields->addRow(QStringLiteral("Host"), m_regServerIP);
    regFields->addRow(QStringLiteral("Port"), m_regPort);
    regFields->addRow(QStringLiteral("User Name"), m_regUserName);
    regFields->addRow(QStringLiteral("Password"), m_regPassword);
    regFields->addRow(m_chkSSHenabled);
    regFields->addRow(m_lblSSHpassword, m_txtSSHpassword);
    m_regOk = button(QStringLiteral("&OK"), "regOk");
    m_regCancel = button(QStringLiteral("&Cancel"), "regCancel");
    auto* regButtons = new QHBoxLayout;
    regButtons->addStretch();
    regButtons->addWidget(m_regCancel);
    regButtons->addWidget(m_regOk);
    auto* regLayout = new QVBoxLayout(registration);
    regLayout->addLayout(regFields);
    regLayout->addWidget(new QLabel(m_form.versionText));
    regLayout->addLayout(regButtons);
    return registration;
}

void LoginWindow::load_language_files(cls_language& language, const QString& folder, QStringList& names,
                                      QStringList& packs)
{
    // The language component fills combo boxes, so two that are not shown carry its result. They
    // are widgets and need a running QApplication. The entries are appended, so the caller's lists
    // should start empty if positions are to match the combo box.
    QComboBox displayNames;
    QComboBox packNames;
    language.load_language_files(displayNames, packNames, folder);
    for (int i = 0; i < displayNames.count(); ++i)
        names << displayNames.itemText(i);
    for (int i = 0; i < packNames.count(); ++i)
        packs << packNames.itemText(i);
}

// Filling the list programmatically raises no activation, so only the operator's choice
// translates the window.
void LoginWindow::cboLPK_Click(int position)
{
    // The position in the name list also indexes the packs: the third language, position 2, takes
    // languagePacks entry 2. A position outside the packs gives an empty string instead of a
    // failure.
    m_form.languagePosition = position;
    if (m_language)
        m_language->process_form(*this, m_form.languagePacks.value(position));
}

// Overwrites the controls with the form's values, so typed text that must survive has to be pulled
// first. Refilling the lists and setting the tick raise neither activated nor clicked, so no
// handler runs from here.
void LoginWindow::pushFields()
{
    m_faces->setCurrentIndex(m_form.registrationFace ? 1 : 0);
    m_regOk->setDefault(m_form.registrationFace);
    m_cboServers->clear();
    m_cboServers->addItems(m_form.serverNames);
    // Must follow addItems, which makes the first entry of an emptied list current. A position of
    // -1 leaves nothing chosen.
    m_cboServers->setCurrentIndex(m_form.serverPosition);
    m_userName->setText(m_form.userName);
    m_password->setText(m_form.password);
    m_cboLPK->clear();
    m_cboLPK->addItems(m_form.languageNames);
    m_cboLPK->setCurrentIndex(m_form.languagePosition);
    m_chkRememberMe->setChecked(m_form.rememberMe);
    m_regServerIP->setText(m_form.regServerIP);
    m_regPort->setText(m_form.regPort);
    m_regUserName->setText(m_form.regUserName);
    m_regPassword->setText(m_form.regPassword);
    m_chkSSHenabled->setChecked(m_form.sshEnabled);
    m_txtSSHpassword->setText(m_form.sshPassword);
    m_lblSSHpassword->setVisible(m_form.sshEnabled);
    m_txtSSHpassword->setVisible(m_form.sshEnabled);
}

// Leaves out the server position and the SSH tick, which reach the form through cboServers_Click
// and chkSSHenabled_Click.
void LoginWindow::pullFields()
{
    m_form.userName = m_userName->text();
    m_form.password = m_password->text();
    m_form.languagePosition = m_cboLPK->currentIndex();
    m_form.rememberMe = m_chkRememberMe->isChecked();
    m_form.regServerIP = m_regServerIP->text();
    m_form.regPort = m_regPort->text();
    m_form.regUserName = m_regUserName->text();
    m_form.regPassword = m_regPassword->text();
    m_form.sshPassword = m_txtSSHpassword->text();
}

void LoginWindow::confirmIf(bool confirmed)
{
    if (confirmed)
        emit loginConfirmed();
}

// Does not call QDialog::reject, so the dialog stays open. Qt sends the title bar's close button
// here too; on the login face both it and Esc do nothing.
void LoginWindow::reject()
{
    if (m_form.registrationFace)
        m_regCancel->click();
}

void LoginWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows keep the position and focus as they are and do not run Form_Activate again.
    if (m_activatedOnce)
        return;
    m_activatedOnce = true;
    centreOnScreen(*this);
    if (m_form.registrationFace) {
        // The operator overtypes the last number of the offered address.
        m_regServerIP->setFocus();
        // In a text of 12 characters with its last dot at index 9, the selection starts at 10 and
        // takes 2. Without a dot the index is -1, so the whole text is selected.
        const qsizetype dot = m_form.regServerIP.lastIndexOf(u'.');
        m_regServerIP->setSelection(int(dot + 1), int(m_form.regServerIP.size() - dot - 1));
    }
    // Waits for the event loop, so the show event has finished before the form acts; with this as
    // context, the call is dropped if the window is destroyed first. The password field is not
    // visible while the registration face is up, which keeps the focus where it was set above.
    QTimer::singleShot(0, this, [this] {
        if (m_form.Form_Activate())
            emit loginConfirmed();
        else if (!m_userName->text().isEmpty() && m_password->isVisible())
            m_password->setFocus();
    });
}
