/*
 * Shows one case in a small fixed-size dialog, as its properties, a closing comment to write or a
 * reply to write. The three panels are always built under a common strip and a single one is
 * shown, as the content asks. Confirm and Send hand the typed text to CaseDialogActions and end
 * the dialog through accept or reject, both of which pass through done(). CaseDialogs creates and
 * centres the dialogs, and for a close it turns the dialog's result into the caller's callback.
 */
#include "console/ui/casepropertiesdialog.h"

#include "common/appstate.h"
#include "common/prompt.h"
#include "common/shownpart.h"
#include "common/ui/language.h"
#include "console/ui/consoleicons.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// 4725 by 5070 twips.
constexpr int kWidth = 315;
// Both sizes are at 15 twips to the pixel: 4725 / 15 = 315 and 5070 / 15 = 338.
constexpr int kHeight = 338;
// 255 twips.
constexpr int kPictureSize = 17;

// The box has no parent yet; the layout it is added to gives it to the panel, which then owns it.
QLineEdit* box(const QString& name, const QString& text, bool centred)
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    if (centred)
        edit->setAlignment(Qt::AlignCenter);
    // A text longer than the box shows its beginning, not its end.
    edit->setCursorPosition(0);
    return edit;
}

} // namespace

frmZRVcaseProperties::frmZRVcaseProperties(AppState& state, CaseDialogActions& actions,
                                           const CaseDialogContent& content, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state), m_actions(actions), m_cs(state.CS), m_caseId(content.caseId)
{
    setObjectName(QStringLiteral("frmZRVcaseProperties"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(buildStrip(content));
    QWidget* properties = buildProperties(content);
    m_pbClose =
        buildTextPanel(QStringLiteral("pbClose"), m_txtClosure, m_label2, m_cmdConfirm, m_cmdCancel,
                       QStringLiteral("txtClosure"), QStringLiteral("Label2"), QStringLiteral("cmdConfirm"),
                       QStringLiteral("C&onfirm"), QStringLiteral("cmdCancel"));
    m_pbReply =
        buildTextPanel(QStringLiteral("pbReply"), m_txtReply, m_label7, m_cmdReplySend, m_cmdReplyCancel,
                       QStringLiteral("txtReply"), QStringLiteral("Label7"), QStringLiteral("cmdReplySend"),
                       QStringLiteral("&Send"), QStringLiteral("cmdReplyCancel"));
    // Without hide() each panel would appear with the dialog. A hidden panel takes no room in the
    // layout, so the one shown by the switch below fills the space under the strip.
    for (QWidget* panel : {properties, m_pbClose, m_pbReply}) {
        panel->hide();
        layout->addWidget(panel, 1);
    }
    connect(m_cmdConfirm, &QPushButton::clicked, this, &frmZRVcaseProperties::cmdConfirm_Click);
    connect(m_cmdReplySend, &QPushButton::clicked, this, &frmZRVcaseProperties::cmdReplySend_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cmdReplyCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Run after every panel is in place, so the hidden ones are part of the form too. Without a
    // language component the captions stay as built.
    if (m_state.language_component)
        m_state.language_component->process_form(*this, m_state.appSettings.language);
    // The caption comes from the opener, after the translation pass, as the opener sets it.
    setWindowTitle(content.caption);
    switch (content.panel) {
    case CaseDialogContent::Panel::Properties:
        properties->show();
        break;
    case CaseDialogContent::Panel::Close:
        m_pbClose->show();
        break;
    case CaseDialogContent::Panel::Reply:
        m_pbReply->show();
        break;
    }
}

QWidget* frmZRVcaseProperties::buildStrip(const CaseDialogContent& content)
{
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("pbCase"));
    // A child widget does not paint its palette's background unless told to; without this the
    // strip would not be black.
    strip->setAutoFillBackground(true);
    QPalette black = strip->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    strip->setPalette(black);
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("pbalertType"));
    picture->setFixedSize(kPictureSize, kPictureSize);
    picture->setProperty("pictureKey", content.pictureKey);
    // With no key the label keeps its fixed size and stays blank, so the id does not shift.
    if (!content.pictureKey.isEmpty())
        picture->setPixmap(consoleIcon(content.pictureKey, m_state.log).pixmap(kPictureSize));
    m_lblCaseID = new QLabel;
    m_lblCaseID->setObjectName(QStringLiteral("lblCaseID"));
    // The id comes from the server as it stands, never as markup.
    m_lblCaseID->setTextFormat(Qt::PlainText);
    m_lblCaseID->setText(shownText(content.caseId));
    m_lblCaseID->setAlignment(Qt::AlignCenter);
    QFont bold = m_lblCaseID->font();
    bold.setBold(true);
    m_lblCaseID->setFont(bold);
    auto* row = new QHBoxLayout(strip);
    // The right margin of 6 + 17 = 23 matches the left margin plus the picture, so the id is
    // centred on the strip but for the layout's spacing.
    row->setContentsMargins(6, 4, 6 + kPictureSize, 4);
    row->addWidget(picture);
    row->addWidget(m_lblCaseID, 1);
    return strip;
}

QWidget* frmZRVcaseProperties::buildProperties(const CaseDialogContent& content)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pbproperties"));
    auto* grid = new QGridLayout(panel);
    int row = 0;
    // With a second box the first is narrowed to 60 pixels and the two sit side by side; without
    // one the first spans both columns. Each call moves row on, so the order of the calls is the
    // order on screen: five calls fill rows 0 to 4, the comment's label and box take 5 and 6, and
    // Exit takes 7.
    const auto addRow = [&](const char* label, QWidget* first, QWidget* second) {
        grid->addWidget(new QLabel(QLatin1String(label)), row, 0);
        if (second) {
            first->setFixedWidth(60);
            grid->addWidget(first, row, 1);
            grid->addWidget(second, row, 2);
        } else {
            grid->addWidget(first, row, 1, 1, 2);
        }
        ++row;
    };
    addRow("Opened", box(QStringLiteral("txtOpened"), content.opened, true), nullptr);
    addRow("Duration", box(QStringLiteral("txtAlertDuration"), content.duration, true), nullptr);
    // Kept as a member because cmdConfirm_Click reads the name from this box, even though the
    // properties panel is hidden while a case is being closed.
    m_txtAssetName = box(QStringLiteral("txtAssetName"), content.assetName, false);
    addRow("Lone Worker", box(QStringLiteral("txtAssetID"), content.assetId, false), m_txtAssetName);
    addRow("Response Team", box(QStringLiteral("txtTeamID"), content.teamId, false),
           box(QStringLiteral("txtTeamName"), content.teamName, false));
    addRow("Case Status", box(QStringLiteral("txtStatus"), content.status, true), nullptr);
    grid->addWidget(new QLabel(QStringLiteral("Case Closed Comment")), row++, 0, 1, 3);
    // A closing comment carries the closer's name as the server sent it.
    auto* comment = new QPlainTextEdit(shownText(content.comment));
    comment->setObjectName(QStringLiteral("txtComment"));
    comment->setReadOnly(true);
    grid->addWidget(comment, row++, 0, 1, 3);
    auto* exit = new QPushButton(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("cmdExit"));
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(exit, row, 2, Qt::AlignRight);
    return panel;
}

// Builds the closing and the reply panel alike and hands the new widgets back through the
// reference parameters, which are the dialog's members. The send button starts enabled and is
// first judged when the text changes, so the click handlers must deal with an empty text
// themselves.
QWidget* frmZRVcaseProperties::buildTextPanel(const QString& name, QPlainTextEdit*& text, QLabel*& counter,
                                              QPushButton*& send, QPushButton*& cancel,
                                              const QString& boxName, const QString& counterName,
                                              const QString& sendName, const QString& sendCaption,
                                              const QString& cancelName)
{
    auto* panel = new QWidget;
    panel->setObjectName(name);
    text = new QPlainTextEdit;
    text->setObjectName(boxName);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    counter = new QLabel(CaseDialogActions::counterText(QString()));
    counter->setObjectName(counterName);
    send = new QPushButton(sendCaption);
    send->setObjectName(sendName);
    cancel = new QPushButton(QStringLiteral("&Cancel"));
    cancel->setObjectName(cancelName);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(counter, 1);
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(text, 1);
    layout->addLayout(buttons);
    // The lambda copies the three pointers as they stand now, so they must be assigned before this
    // connect. With the dialog as context, the connection ends when the dialog does.
    connect(text, &QPlainTextEdit::textChanged, this,
            [this, text, counter, send] { textChanged(*text, *counter, *send); });
    return panel;
}

// A multi-line box has no length limit of its own: what goes past it is cut off as it is typed.
void frmZRVcaseProperties::textChanged(QPlainTextEdit& text, QLabel& counter, QPushButton& send)
{
    const QString typed = text.toPlainText();
    if (typed.size() > CaseDialogActions::kMaxText) {
        // setPlainText emits textChanged again, and that nested call, now within the limit, sets
        // the button and the counter; hence the return below. The cut is made at the end of the
        // text even where the typing was in the middle, and the cursor goes to the end.
        text.setPlainText(typed.left(CaseDialogActions::kMaxText));
        text.moveCursor(QTextCursor::End);
        return;
    }
    send.setEnabled(CaseDialogActions::sendable(typed));
    counter.setText(CaseDialogActions::counterText(typed));
}

// The dialog stays above other windows only while it is the active one, so it does not cover a
// window the operator turns to.
bool frmZRVcaseProperties::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    else if (event->type() == QEvent::WindowDeactivate)
        setTopMost(false);
    return QDialog::event(event);
}

void frmZRVcaseProperties::done(int result)
{
    // Cancel, Exit, Escape, the title bar's close button and a successful send all end in done(),
    // so the release stands here once and not in each handler.
    m_cs.release();
    QDialog::done(result);
}

void frmZRVcaseProperties::Form_Activate()
{
    setTopMost(true);
    // Only the visible panel's box takes the focus, at each activation, so the operator can type
    // at once. The properties panel is given none.
    if (m_pbReply->isVisible())
        m_txtReply->setFocus();
    if (m_pbClose->isVisible())
        m_txtClosure->setFocus();
}

// Through the window itself: the widget's stays-on-top flag would hide and show it again.
void frmZRVcaseProperties::setTopMost(bool on)
{
    m_topMost = on;
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, on);
}

// Gives up the top place while the message is up, so that the dialog cannot lie over it, and takes
// it back when the call returns. The prompt must be set; it is not checked here.
void frmZRVcaseProperties::inform(const QString& text)
{
    setTopMost(false);
    m_state.prompt->inform(Prompt::Icon::Information, QLatin1String(product::kProductName), text);
    setTopMost(true);
}

void frmZRVcaseProperties::cmdConfirm_Click()
{
    using Closing = CaseDialogActions::Closing;
    const Closing closing =
        m_actions.cmdConfirm_Click(m_caseId, m_txtAssetName->text(), m_txtClosure->toPlainText());
    // The dialog stays open with its text, so the operator can add a reason and confirm again.
    if (closing == Closing::NoReason) {
        inform(CaseDialogActions::kNoReasonText);
        return;
    }
    // A case the server closed meanwhile goes without a word, as a cancelled close.
    closing == Closing::Sent ? accept() : reject();
}

void frmZRVcaseProperties::cmdReplySend_Click()
{
    const QString reply = m_txtReply->toPlainText();
    // Tested again here because Send is enabled before anything is typed. A blank reply keeps the
    // dialog open; any other is handed on and the dialog closes without waiting for an outcome.
    if (!CaseDialogActions::sendable(reply)) {
        inform(CaseDialogActions::kBlankReplyText);
        return;
    }
    m_actions.cmdReplySend_Click(m_caseId, reply);
    accept();
}

CaseDialogs::CaseDialogs(AppState& state, CaseDialogActions& actions, QWidget* consoleWindow)
    : m_state(state), m_actions(actions), m_console(consoleWindow)
{
}

// The console window is the parent where there is one, and the dialog deletes itself on closing,
// so callers must not hold the pointer beyond that.
frmZRVcaseProperties* CaseDialogs::create(const CaseDialogContent& content)
{
    auto* dialog = new frmZRVcaseProperties(m_state, m_actions, content, m_console);
    // Without a console window the primary screen is used; with no screen at all the position is
    // left to the window system.
    if (QScreen* screen = m_console ? m_console->screen() : QGuiApplication::primaryScreen()) {
        // The constructor has fixed the size, so the dialog can be centred before it is shown. The
        // available area leaves out task bars and docks.
        QRect frame(QPoint(), dialog->size());
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
    return dialog;
}

void CaseDialogs::openClose(const CaseDialogContent& content, std::function<void(bool confirmed)> closed)
{
    frmZRVcaseProperties* dialog = create(content);
    // Connected before open(), and called for each way the dialog finishes: a confirmed close
    // gives true, while a cancel or a case already closed by the server gives false. The callback
    // must not be empty, since calling an empty std::function throws.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [closed = std::move(closed)](int result) { closed(result == QDialog::Accepted); });
    // open() makes the dialog modal to its parent window and returns at once; the answer comes
    // only through the callback.
    dialog->open();
}

void CaseDialogs::openModeless(const CaseDialogContent& content)
{
    // The caller learns nothing of the result, and the console stays usable while the dialog is
    // up.
    create(content)->show();
}
