/*
 * Builds the message window and keeps it in step with a NewMessageComposer, the model that holds
 * the texts and decides what may be sent. Edits reach the model through signal handlers, and
 * refresh() copies the model back with signals blocked, so the two directions do not feed each
 * other. Focus changes, window activation and a repeating timer also call into the model. A window
 * is constructed, then loaded, then shown, and closing goes through done(), which unloads the
 * model once. NewMessageWindows follows this order for its shared window and its modal ones.
 */
#include "messenger/ui/newmessagewindow.h"

#include "common/appstate.h"
#include "common/ui/language.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 380;
constexpr int kQueuedTimerMs = 1000;

QPushButton* button(const QString& name, const QString& caption, const QString& tip = QString())
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setToolTip(tip);
    // In a QDialog push buttons are auto-default, so Enter in the quantity field would click one
    // of them; this turns that off.
    b->setAutoDefault(false);
    return b;
}

QPlainTextEdit* textBox(const QString& name)
{
    auto* box = new QPlainTextEdit;
    box->setObjectName(name);
    // Tab moves on to the next widget instead of typing a tab character into the text.
    box->setTabChangesFocus(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return box;
}

} // namespace

// Only builds the window; the timer stays stopped and the model unloaded until load() is called.
frmNewMessage::frmNewMessage(AppState& state, localdb::DataAccess& access, OutgoingRecords& records,
                             CaseStore& cases, ComposerHost& host, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state), m_model(state, access, records, cases, host)
{
    setObjectName(QStringLiteral("frmNewMessage"));
    // The window must be created with new, and holders need a QPointer, because it is deleted
    // after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_model.caption);
    setFixedSize(kWidth, kHeight);

    m_tsNewMessage = new QTabWidget;
    m_tsNewMessage->setObjectName(QStringLiteral("tsNewMessage"));
    m_tsNewMessage->addTab(buildPage(), QStringLiteral("Message"));

    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("Frame1"));
    m_cmdSend = button(QStringLiteral("cmdSend"), QStringLiteral("&Send"), QStringLiteral("Send Message"));
    m_cancelButton = button(QStringLiteral("CancelButton"), QStringLiteral("&Cancel"),
                            QStringLiteral("Do not Send Message"));
    auto* buttons = new QHBoxLayout(frame);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(m_cmdSend);
    buttons->addWidget(m_cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tsNewMessage, 1);
    layout->addWidget(frame);

    m_tmrMsgQueued = new QTimer(this);
    m_tmrMsgQueued->setObjectName(QStringLiteral("tmrMsgQueued"));
    m_tmrMsgQueued->setInterval(kQueuedTimerMs);
    // Only the title is copied back after a tick, so the boxes and the cursor are left alone while
    // the user types.
    connect(m_tmrMsgQueued, &QTimer::timeout, this, [this] {
        m_model.tmrMsgQueued_Timer();
        if (windowTitle() != m_model.caption)
            setWindowTitle(m_model.caption);
    });

    // The deletion on close is deferred to the event loop, so refresh() still has a live window
    // even when the click has closed it.
    connect(m_cmdSend, &QPushButton::clicked, this, [this] {
        m_model.cmdSend_Click();
        refresh();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_model.CancelButton_Click(); });
    connect(m_toBox, &QPlainTextEdit::textChanged, this, [this] { m_model.toText = m_toBox->toPlainText(); });
    connect(m_messageBox, &QPlainTextEdit::textChanged, this, &frmNewMessage::messageEdited);
    // buildPage() sets its starting values before these connections exist, so the ticked box and
    // the "10" do not reach the model; its own defaults have to agree with them.
    connect(m_autosendMSG, &QCheckBox::toggled, this, [this](bool on) { m_model.autosendMSG = on; });
    connect(m_chkSeqAppend, &QCheckBox::toggled, this, [this](bool on) { m_model.chkSeqAppend = on; });
    connect(m_txtSendQty, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.txtSendQty = text; });
    for (QWidget* box : {static_cast<QWidget*>(m_toBox), static_cast<QWidget*>(m_typeBox),
                         static_cast<QWidget*>(m_messageBox)})
        box->installEventFilter(this);

    // A close asked for by the model takes the same route as the close box, so the unload in
    // done() covers both.
    m_model.onClose = [this] { done(QDialog::Accepted); };
    m_model.onTopMost = [this](bool on) { setTopMost(on); };
}

// Creates the widgets that the constructor then connects, so it has to run before those
// connections are made.
QWidget* frmNewMessage::buildPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    m_toBox = textBox(QStringLiteral("msgDetail_0"));
    m_toBox->setFixedHeight(44);
    m_typeBox = new QLineEdit;
    m_typeBox->setObjectName(QStringLiteral("msgDetail_1"));
    m_typeBox->setReadOnly(true);
    m_messageBox = textBox(QStringLiteral("msgDetail_2"));
    QPushButton* lookUps[] = {
        button(QStringLiteral("msgLookUp_0"), QStringLiteral("&To ..."), QStringLiteral("Local Users")),
        button(QStringLiteral("msgLookUp_1"), QStringLiteral("T&ype ..."), QStringLiteral("Message Types")),
        button(QStringLiteral("msgLookUp_2"), QStringLiteral("&Auto Text"), QStringLiteral("Message Types")),
    };
    for (QPushButton* lookUp : lookUps)
        connect(lookUp, &QPushButton::clicked, this, &frmNewMessage::msgLookUp_Click);
    QPushButton* footer = button(QStringLiteral("cmdFooter"), QStringLiteral("&Footer"));
    connect(footer, &QPushButton::clicked, this, [this] {
        m_model.cmdFooter_Click();
        refresh();
    });
    m_letterCount = new QLabel;
    m_letterCount->setObjectName(QStringLiteral("LetterCount"));
    m_letterCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* messageLabel = new QLabel(QStringLiteral("Message"));
    messageLabel->setObjectName(QStringLiteral("Label1_2"));
    auto* deliverLabel = new QLabel(QStringLiteral("Deliver via"));
    deliverLabel->setObjectName(QStringLiteral("Label1_3"));
    auto* imgDelivery = new QLabel;
    imgDelivery->setObjectName(QStringLiteral("imgDelivery"));
    m_autosendMSG = new QCheckBox(QStringLiteral("Auto confirm SMS message delivery"));
    m_autosendMSG->setObjectName(QStringLiteral("autosendMSG"));
    m_autosendMSG->setChecked(true);
    m_chkSeqAppend = new QCheckBox(QStringLiteral("Sequence # append"));
    m_chkSeqAppend->setObjectName(QStringLiteral("chkSeqAppend"));
    m_txtSendQty = new QLineEdit(QStringLiteral("10"));
    m_txtSendQty->setObjectName(QStringLiteral("txtSendQty"));
    m_txtSendQty->setFixedWidth(48);

    grid->addWidget(m_toBox, 0, 0, 1, 3);
    grid->addWidget(lookUps[0], 0, 3, Qt::AlignTop);
    grid->addWidget(m_typeBox, 1, 0, 1, 3);
    grid->addWidget(lookUps[1], 1, 3);
    grid->addWidget(messageLabel, 2, 0);
    grid->addWidget(m_letterCount, 2, 1, 1, 2);
    grid->addWidget(m_messageBox, 3, 0, 3, 3);
    grid->addWidget(lookUps[2], 3, 3, Qt::AlignTop);
    grid->addWidget(footer, 4, 3, Qt::AlignTop);
    grid->addWidget(deliverLabel, 6, 0);
    grid->addWidget(imgDelivery, 6, 1);
    grid->addWidget(m_autosendMSG, 7, 0, 1, 4);
    grid->addWidget(m_chkSeqAppend, 8, 0, 1, 2);
    grid->addWidget(m_txtSendQty, 8, 2, Qt::AlignLeft);
    // The message box spans rows 3 to 5. Giving the spare height to row 5 keeps the Auto Text and
    // Footer buttons together at its top.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

// Call once, before the window is shown. The translation pass comes first, so the closing
// refresh() puts the model's caption and texts over anything that pass wrote there.
void frmNewMessage::load()
{
    if (m_state.language_component)
        m_state.language_component->process_form(*this, m_state.appSettings.language);
    m_model.Form_Load();
    m_tmrMsgQueued->start();
    refresh();
}

void frmNewMessage::markInvalid(QWidget& box, bool invalid)
{
    QPalette palette = box.palette();
    palette.setColor(QPalette::Text, invalid ? Qt::red : Qt::black);
    box.setPalette(palette);
    QFont font = box.font();
    font.setBold(invalid);
    box.setFont(font);
}

// Without the blockers, setting the message text would fire messageEdited(), which can call
// refresh() again. The two text boxes are rewritten only when they differ, since setPlainText()
// resets the cursor and the undo history.
void frmNewMessage::refresh()
{
    const QSignalBlocker toBlock(m_toBox);
    const QSignalBlocker messageBlock(m_messageBox);
    const QSignalBlocker seqBlock(m_chkSeqAppend);
    if (m_toBox->toPlainText() != m_model.toText)
        m_toBox->setPlainText(m_model.toText);
    markInvalid(*m_toBox, m_model.toInvalid);
    m_typeBox->setText(m_model.typeText);
    markInvalid(*m_typeBox, m_model.typeNotFound);
    if (m_messageBox->toPlainText() != m_model.messageText) {
        m_messageBox->setPlainText(m_model.messageText);
        // setPlainText() leaves the cursor at the start, so it is moved to where typing goes on.
        m_messageBox->moveCursor(QTextCursor::End);
    }
    m_letterCount->setText(m_model.letterCount);
    m_chkSeqAppend->setChecked(m_model.chkSeqAppend);
    m_cmdSend->setEnabled(m_model.sendEnabled);
    setWindowTitle(m_model.caption);
}

// The box takes no more than its limit: typing or a paste that would go over is refused, while a
// text already longer than a newly lowered limit stays as it is.
void frmNewMessage::messageEdited()
{
    const QString typed = m_messageBox->toPlainText();
    // With a limit of 160 and 160 characters held, one more gives 161, over both numbers, and
    // refresh() puts the old text back. With 150 held and the limit lowered to 100, deleting one
    // gives 149, over the limit but not over 150, so the edit is accepted.
    if (typed.size() > m_model.maxLength && typed.size() > m_model.messageText.size()) {
        refresh();
        return;
    }
    // The model takes the text first, because the count and the button state shown next are read
    // from it.
    m_model.setMessageText(typed);
    m_letterCount->setText(m_model.letterCount);
    m_cmdSend->setEnabled(m_model.sendEnabled);
}

// Tells the model about focus changes without consuming them: the base class result is returned,
// so the boxes still handle the event. Qt also sends FocusOut when the whole window loses
// activation, so the lost-focus steps can run repeatedly on unchanged text.
bool frmNewMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_toBox) {
            m_model.toBoxLostFocus();
            refresh();
        } else if (watched == m_typeBox) {
            m_model.typeBoxLostFocus();
            refresh();
        }
    } else if (event->type() == QEvent::FocusIn && watched == m_messageBox) {
        m_model.messageGotFocus();
        m_cmdSend->setEnabled(m_model.sendEnabled);
    }
    return QDialog::eventFilter(watched, event);
}

// On activation the model chooses which box gets the focus; None leaves it where it was. The event
// still goes to QDialog afterwards.
bool frmNewMessage::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        switch (m_model.Form_Activate(isVisible())) {
        case NewMessageComposer::Focus::ToBox:
            m_toBox->setFocus();
            break;
        case NewMessageComposer::Focus::MessageBox:
            m_messageBox->setFocus();
            break;
        case NewMessageComposer::Focus::None:
            break;
        }
    }
    return QDialog::event(event);
}

void frmNewMessage::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres by subtracting half the window's size: on a free area of 1920 by 1040 at the origin,
    // (959, 519) less (209, 189) gives (750, 330).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Send, Cancel, the close box and Escape all arrive here. The flag is set before Form_Unload(), so
// a close requested during the unload cannot start a second one, and the timer is stopped first so
// that no tick reaches an unloaded model.
void frmNewMessage::done(int result)
{
    if (!m_unloaded) {
        m_unloaded = true;
        m_tmrMsgQueued->stop();
        m_model.Form_Unload();
    }
    QDialog::done(result);
}

// Serves all three look-up buttons alike. The flag is cleared and set again, so the window ends up
// topmost whatever it was before; giving the message box the focus also triggers messageGotFocus()
// through the event filter.
void frmNewMessage::msgLookUp_Click()
{
    setTopMost(false);
    setTopMost(true);
    m_messageBox->setFocus();
}

// Through the window itself: the widget's stays-on-top flag would hide and show it again.
void frmNewMessage::setTopMost(bool on)
{
    // There is no QWindow until the native window exists, normally from the first show; a call
    // before that does nothing and is not remembered.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, on);
}

// Keeps references only, so all five objects must outlive this one.
NewMessageWindows::NewMessageWindows(AppState& state, localdb::DataAccess& access, OutgoingRecords& records,
                                     CaseStore& cases, ComposerHost& host)
    : m_state(state), m_access(access), m_records(records), m_cases(cases), m_host(host)
{
}

// The caller still has to call load() before showing the result.
frmNewMessage* NewMessageWindows::create(QWidget* parent)
{
    return new frmNewMessage(m_state, m_access, m_records, m_cases, m_host, parent);
}

void NewMessageWindows::showShared()
{
    // The QPointer turns null once the closed window is deleted, so the next call builds a fresh
    // one; while it is open, the same window comes forward with its text intact.
    if (!m_shared) {
        m_shared = create(nullptr);
        m_shared->load();
    }
    m_shared->show();
    m_shared->raise();
}

// Returns at once, and onClosed runs later for any way of closing, whatever the result code. It is
// called without a check, so it must not be empty.
void NewMessageWindows::openModal(const QString& recipientText, std::function<void()> onClosed)
{
    frmNewMessage* window = create(m_modalParent);
    window->load();
    // Set after load(), so that Form_Load() cannot overwrite the recipient; the To box is then
    // resolved even when no recipient was given.
    if (!recipientText.isEmpty())
        window->model().toText = recipientText;
    window->model().resolveToBox();
    window->refresh();
    QObject::connect(window, &QDialog::finished, window, [onClosed = std::move(onClosed)] { onClosed(); });
    window->open();
}
