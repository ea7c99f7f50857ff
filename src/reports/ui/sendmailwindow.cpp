/*
 * Shows the mail model in a small window and carries the operator's text to it. Text moves by
 * explicit steps: the boxes are copied into the model before a send and before an unload, and
 * copied back after a load and after a send. Status lines, progress and the state of the send
 * button flow the other way, whenever the model signals a change. A loaded flag pairs the model's
 * load and unload, so the same window object can be closed and shown again.
 */
#include "reports/ui/sendmailwindow.h"

#include "reports/sendmail.h"
#include "settings/ui/formtranslator.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Setting the same text again would move the cursor and clear the undo history, so equal text is
// left alone.
void setIfChanged(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

void setIfChanged(QPlainTextEdit* box, const QString& text)
{
    if (box->toPlainText() != text)
        box->setPlainText(text);
}

} // namespace

// The model is held by reference and used again by the destructor, so it must outlive the window;
// the translator may be null.
frmSendMail::frmSendMail(SendMail& model, FormTranslator* translator, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_model(model),
      m_translator(translator)
{
    setObjectName(QStringLiteral("frmSendMail"));
    setWindowTitle(QStringLiteral("e-Mail Case"));
    auto* header = new QLabel(QStringLiteral("e-Mail Details"), this);
    header->setObjectName(QStringLiteral("lblHeader"));
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(QStringLiteral("background: black; color: white; font-weight: bold;"));
    txtServer = new QLineEdit(this);
    txtFromName = new QLineEdit(this);
    txtFrom = new QLineEdit(this);
    txtTo = new QPlainTextEdit(this);
    txtSubject = new QPlainTextEdit(this);
    lstStatus = new QListWidget(this);
    lblProgress = new QLabel(QStringLiteral("Progress  "), this);
    cmdSendMailSend = new QPushButton(QStringLiteral("&Send"), this);
    cmdSendMailCancel = new QPushButton(QStringLiteral("&Close"), this);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtFromName->setObjectName(QStringLiteral("txtFromName"));
    txtFrom->setObjectName(QStringLiteral("txtFrom"));
    txtTo->setObjectName(QStringLiteral("txtTo"));
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    lstStatus->setObjectName(QStringLiteral("lstStatus"));
    // A long reason wraps inside the list rather than running past its edge.
    lstStatus->setWordWrap(true);
    lstStatus->setResizeMode(QListView::Adjust);
    lstStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    cmdSendMailSend->setObjectName(QStringLiteral("cmdSendMailSend"));
    cmdSendMailCancel->setObjectName(QStringLiteral("cmdSendMailCancel"));
    for (QLineEdit* box : {txtServer, txtFromName, txtFrom})
        box->setAlignment(Qt::AlignCenter);

    auto* boxes = new QFormLayout;
    boxes->addRow(QStringLiteral("SMTP Host"), txtServer);
    boxes->addRow(QStringLiteral("Sender Name"), txtFromName);
    boxes->addRow(QStringLiteral("Sender e-Mail"), txtFrom);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSendMailSend);
    buttons->addWidget(cmdSendMailCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(boxes);
    layout->addWidget(new QLabel(QStringLiteral("Recipient's"), this));
    layout->addWidget(txtTo);
    layout->addWidget(new QLabel(QStringLiteral("Subject"), this));
    layout->addWidget(txtSubject);
    layout->addWidget(new QLabel(QStringLiteral("Status"), this));
    layout->addWidget(lstStatus);
    layout->addWidget(lblProgress, 0, Qt::AlignCenter);
    layout->addLayout(buttons);
    resize(403, 448);

    connect(cmdSendMailSend, &QPushButton::clicked, this, [this] {
        // The boxes go into the model first, so that it works on what is on screen; afterwards
        // they take back whatever the model changed.
        takeBoxes();
        m_model.cmdSendMailSend_Click();
        showBoxes();
    });
    connect(cmdSendMailCancel, &QPushButton::clicked, this, &QWidget::close);
    // Only the window's own steps put the model's boxes back: a report of the mail on its way
    // must not undo what the operator is typing.
    connect(&m_model, &SendMail::changed, this, &frmSendMail::showState);
}

frmSendMail::~frmSendMail()
{
    // After an ordinary close this does nothing; it matters when the window is destroyed while
    // still loaded.
    unload();
}

void frmSendMail::showWindow()
{
    if (!m_loaded) {
        if (m_translator)
            m_translator->process_form(*this);
        m_model.Form_Load();
        m_loaded = true;
        // At its final size, which the layout may have grown.
        layout()->activate();
        // With 1920 by 1040 available from the origin and the window still 403 by 448, this is
        // (959, 519) minus (201, 223), so (758, 296).
        move(screen()->availableGeometry().center() - rect().center());
        showBoxes();
        showState();
    }
    // Shown again, it keeps what its boxes hold.
    show();
    raise();
    activateWindow();
}

void frmSendMail::closeEvent(QCloseEvent* event)
{
    unload();
    // Accepting the close hides the window without deleting it, so a later showing can load it
    // again.
    event->accept();
}

void frmSendMail::unload()
{
    // Keeps the unload to one per load, even when the destructor follows a close.
    if (!m_loaded)
        return;
    // Form_Unload runs on the model, so text typed since the last send must reach the model first.
    takeBoxes();
    m_model.Form_Unload();
    m_loaded = false;
}

void frmSendMail::takeBoxes()
{
    m_model.smtp = txtServer->text();
    m_model.fromName = txtFromName->text();
    m_model.from = txtFrom->text();
    m_model.to = txtTo->toPlainText();
    m_model.subject = txtSubject->toPlainText();
}

void frmSendMail::showBoxes()
{
    setIfChanged(txtServer, m_model.smtp);
    setIfChanged(txtFromName, m_model.fromName);
    setIfChanged(txtFrom, m_model.from);
    setIfChanged(txtTo, m_model.to);
    setIfChanged(txtSubject, m_model.subject);
}

void frmSendMail::showState()
{
    // The lines on screen are compared with the model's, so a change that touches just the
    // progress or the button does not rebuild the list and move its scroll position.
    QStringList shown;
    for (int row = 0; row < lstStatus->count(); ++row)
        shown << lstStatus->item(row)->text();
    if (shown != m_model.statusLines()) {
        lstStatus->clear();
        lstStatus->addItems(m_model.statusLines());
        // The newest line in view, none selected.
        lstStatus->scrollToBottom();
    }
    lblProgress->setText(m_model.progress().isEmpty() ? QStringLiteral("Progress  ") : m_model.progress());
    cmdSendMailSend->setEnabled(m_model.sendEnabled());
}
