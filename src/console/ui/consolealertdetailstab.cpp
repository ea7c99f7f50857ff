/*
 * Shows one alert message with its links and, when it has media, a player and a toolbar. A
 * MessageViewDecision made elsewhere drives showMessage(), which changes the text, the player and
 * the open button; text changes then reach enableTextButtons() through the box's textChanged
 * signal. m_messageBox holds the text and its link spans, while rtfMessage only displays them, so
 * the two must be filled and emptied together. Mouse events on the text box are watched by
 * eventFilter(), which passes positions to m_messageBox and takes back the pointer shape and
 * tooltip.
 */
#include "console/ui/consolealertdetailstab.h"

#include "common/appstate.h"
#include "console/consoleservices.h"
#include "console/messageview.h"
#include "console/ui/consoletoolbars.h"
#include "console/ui/mediaplayer.h"
#include "console/ui/skiponfailure.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

ConsoleAlertDetailsTab::ConsoleAlertDetailsTab(AppState& state, ConsoleReports& reports)
    : m_reports(reports), m_messageBox(state)
{
    rtfMessage = new QTextEdit(this);
    rtfMessage->setObjectName(QStringLiteral("rtfMessage"));
    rtfMessage->setReadOnly(true);
    rtfMessage->setAcceptRichText(false);
    // Without tracking, move events arrive only while a button is held, and links would not react
    // to a hovering pointer. The viewport, not the QTextEdit itself, receives the mouse events, so
    // both settings go on it.
    rtfMessage->viewport()->setMouseTracking(true);
    rtfMessage->viewport()->installEventFilter(this);
    wmp = new MediaPlayerWidget(state, this);
    wmp->setObjectName(QStringLiteral("wmp"));
    wmp->hide();
    tbrMedia = new ConsoleMediaToolbar([this](const QString& key) { tbrMedia_ButtonClick(key); }, this);
    connect(rtfMessage, &QTextEdit::textChanged, this, &ConsoleAlertDetailsTab::enableTextButtons);
    // The box starts empty and has sent no textChanged yet, so the buttons need this first call.
    enableTextButtons();
    // Nothing to open until a message with media is shown.
    tbrMedia->setButtonEnabled("open", false);
}

// The text box's Change rule: these follow its text, however it was set or emptied. The case's
// report is e-mailed or printed only while a case is on show: an operator message has none.
void ConsoleAlertDetailsTab::enableTextButtons()
{
    const bool text = !rtfMessage->document()->isEmpty();
    tbrMedia->setButtonEnabled("copy", text);
    tbrMedia->setButtonEnabled("email", text && m_caseChosen);
    tbrMedia->setButtonEnabled("print", text && m_caseChosen);
}

// Choosing a case need not change the text, so no signal would refresh the email and print
// buttons; they are worked out again here.
void ConsoleAlertDetailsTab::setCaseChosen(bool chosen)
{
    m_caseChosen = chosen;
    enableTextButtons();
}

bool ConsoleAlertDetailsTab::showMessage(const MessageViewDecision& d)
{
    using Player = MessageViewDecision::Player;
    // The text on show already (another alert arrived for the case, say) stays as it is laid out,
    // with its pointer and tooltip: even a bounded text takes its time to lay out.
    if (d.content.text != m_messageBox.text())
        showText(d.content);
    // isHidden() reports only an explicit hide, so a tab that is itself out of sight does not
    // count as a player that went. It must be read before the steps below change it.
    const bool playerWasHidden = wmp->isHidden();
    if (d.closePlayerIfPlaying && wmp->playState() == MediaPlayerWidget::Playing)
        wmp->close();
    if (d.stopPlayer)
        wmp->stop();
    if (d.player == Player::Hide) {
        hidePlayer();
    } else if (d.player == Player::ShowStopped) {
        wmp->setSource(d.playerLink);
        wmp->stop();
        wmp->show();
    }
    // Disabling comes before enabling, so a decision that asks for both leaves the button enabled.
    if (d.disableOpenMedia)
        tbrMedia->setButtonEnabled("open", false);
    if (d.enableOpenMedia)
        tbrMedia->setButtonEnabled("open", true);
    return d.relayoutDetails || wmp->isHidden() != playerWasHidden;
}

void ConsoleAlertDetailsTab::showText(const highlighted_text& content)
{
    // This goes first because the text and the spans used below are read back from m_messageBox.
    m_messageBox.show(content);
    skipOnFailure([&] {
        rtfMessage->setPlainText(m_messageBox.text());
        QTextCharFormat link;
        link.setForeground(QColor(0, 0, 255));
        link.setFontUnderline(true);
        link.setFontWeight(QFont::Bold);
        for (const link_span& span : m_messageBox.spans()) {
            // The first setPosition() drops the anchor and the second extends the selection: a
            // span with start 10 and length 5 selects positions 10 to 15. The span must lie within
            // the text just set.
            QTextCursor cursor(rtfMessage->document());
            cursor.setPosition(span.start);
            cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(link);
        }
        // The old tooltip belonged to a link of the previous text.
        rtfMessage->setToolTip(QString());
    });
}

void ConsoleAlertDetailsTab::clear()
{
    m_messageBox.clear();
    rtfMessage->clear();
    hidePlayer();
}

void ConsoleAlertDetailsTab::hidePlayer()
{
    wmp->stop();
    wmp->hide();
}

void ConsoleAlertDetailsTab::tbrMedia_ButtonClick(const QString& key)
{
    if (key == QLatin1String("open")) {
        m_messageBox.openFirstLink();
    } else if (key == QLatin1String("copy")) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // Plain text goes to the clipboard, so the blue underlined link format stays behind.
        clipboard->setText(rtfMessage->toPlainText());
    } else if (key == QLatin1String("email")) {
        m_reports.show_send_mail();
    } else if (key == QLatin1String("print")) {
        m_reports.print_case();
    }
}

bool ConsoleAlertDetailsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == rtfMessage->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // The hit test wants document coordinates, so the scroll offset is added: a pointer at
            // y 20 with the bar at 300 tests y 320.
            const QPoint at =
                static_cast<QMouseEvent*>(event)->position().toPoint() +
                QPoint(rtfMessage->horizontalScrollBar()->value(), rtfMessage->verticalScrollBar()->value());
            // With Qt::ExactHit a point beside the text gives -1, where a fuzzy test would give
            // the nearest character and light up a link the pointer is not on.
            m_messageBox.mouseMove(rtfMessage->document()->documentLayout()->hitTest(at, Qt::ExactHit));
            rtfMessage->viewport()->setCursor(m_messageBox.linkPointer() ? Qt::PointingHandCursor
                                                                         : Qt::IBeamCursor);
            rtfMessage->setToolTip(m_messageBox.tooltip());
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // click() gets no position, so it depends on what the last mouse move left in
            // m_messageBox.
            m_messageBox.click();
        }
    }
    // The event is passed on, so selecting text in the box goes on working.
    return QWidget::eventFilter(watched, event);
}
