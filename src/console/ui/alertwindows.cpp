/*
 * Runs two small frameless windows that watch the count of the RedOpen grid on a timer: one closes
 * when the count falls to zero, the other beeps and closes when it reaches one. Each sets its flag
 * in AppState while being built and clears it in closeEvent, or in the destructor where no close
 * came. m_unloaded keeps that clearing to a single time, since a closed window lives on until Qt
 * deletes it. Stacking goes through a WindowLayer, so the windows never set the stays-on-top flag
 * themselves.
 */
#include "console/ui/alertwindows.h"

#include "cases/caselists.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/systembeep.h"
#include "localdb/dataaccess.h"
#include "localdb/gridlayouts.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <exception>

namespace {

// A fraction of a pixel is cut off, not rounded.
int px(int twips)
{
    return twips / localdb::kTwipsPerPixel;
}

QRect rectOf(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

const QColor kDarkRed(192, 0, 0);
// Carlito has Calibri's measures.
const QStringList kCalibri = {QStringLiteral("Calibri"), QStringLiteral("Carlito")};
const QColor kEdgeGrey(128, 128, 128);

// Borderless, white, without a task bar button.
void setUpWindow(QWidget& window, const char* name, const QString& title, int widthTwips, int heightTwips)
{
    window.setObjectName(QLatin1String(name));
    window.setWindowTitle(title);
    window.setWindowFlags(Qt::Window | Qt::Tool | Qt::FramelessWindowHint);
    // Qt deletes the window after it closes, so it must be made with new, and a pointer to it must
    // not be used after the close.
    window.setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setFixedSize(px(widthTwips), px(heightTwips));
}

QFont fontOf(const QStringList& families, qreal points, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// White on dark red, bold and centred: the title strips of both windows. Calibri is a narrow
// face; where the desktop stands a wider one in for it, the text is made smaller until it fits.
QLabel* banner(QWidget& window, const char* name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, &window);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    QFont font = fontOf(kCalibri, 9.75, true);
    // Steps of 0.25 from 9.75 reach 6 after at most 15 rounds. Text still too wide at 6 points is
    // left as it is, so the loop ends for any text.
    while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(text) > place.width() - 2)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    label->setFont(font);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, kDarkRed);
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

void paintEdges(QWidget& window)
{
    QPainter p(&window);
    p.setPen(kEdgeGrey);
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height. Without the -1 the right and bottom edges would fall outside the window.
    p.drawRect(window.rect().adjusted(0, 0, -1, -1));
}

// The whole primary screen, task bar included. Without a screen a 1024 by 768 area stands in, so
// the windows can still be placed.
QRect screenArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

void DesktopWindowLayer::setTopMost(QWidget& window, bool topMost)
{
    const Qt::WindowFlags flags = topMost ? window.windowFlags() | Qt::WindowStaysOnTopHint
                                          : window.windowFlags() & ~Qt::WindowStaysOnTopHint;
    // QWidget::setWindowFlags would hide a shown window; its native window changes in place.
    if (QWindow* handle = window.windowHandle()) {
        // overrideWindowFlags only records the flags on the widget, keeping windowFlags() in step
        // with what the next line sets on the native window. The next call here starts from that
        // record.
        window.overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        // With no native window yet there is nothing on show to hide, and the flags take effect
        // when it is created.
        window.setWindowFlags(flags);
    }
}

void DesktopWindowLayer::activate(QWidget& window)
{
    window.raise();
    window.activateWindow();
}

frmShowMessageSmall::frmShowMessageSmall(AppState& state, CaseLists& lists, WindowLayer& layer,
                                         std::function<void()> mRestore_ClickZRV)
    : m_state(state), m_lists(lists), m_layer(layer), m_restore(std::move(mRestore_ClickZRV))
{
    setUpWindow(*this, "frmShowMessageSmall", QStringLiteral("Wemb"), 2055, 1440);
    banner(*this, "Label2", QStringLiteral("ALERTS ACTIVE"), rectOf(0, 0, 2055, 255));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(rectOf(120, 360, 1815, 855));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    QFont consolas = fontOf({QStringLiteral("Consolas")}, 9.75, false);
    consolas.setStyleHint(QFont::Monospace);
    Label1->setFont(consolas);
    Label1->setTextFormat(Qt::PlainText);
    m_tmrShowwembs.setInterval(1000);
    connect(&m_tmrShowwembs, &QTimer::timeout, this, &frmShowMessageSmall::tmrShowwembs_Timer);

    m_state.alert_popup_showing = true;
    m_state.appSettings.newmessagepopup = 1;
    const QRect screen = screenArea();
    move(screen.left() + screen.width() - width() - px(50), screen.top() + px(50));
    // The count appears with the first tick, a second later; until then the text names no number.
    Label1->setText(localdb::trimSpaces(m_state.lUser.account_name) + QStringLiteral(" you have Alerts"));
    m_tmrShowwembs.start();
}

// Deleted without a close (the console went first): the flag still goes.
frmShowMessageSmall::~frmShowMessageSmall()
{
    // After a close the flag may already belong to a newer pop-up, so it is left alone. m_restore
    // is not called from here.
    if (!m_unloaded)
        m_state.alert_popup_showing = false;
}

int frmShowMessageSmall::unmanagedRed() const
{
    return m_lists.caseGrid(CaseLists::RedOpen).entries();
}

bool frmShowMessageSmall::event(QEvent* event)
{
    // Raised above the others at the first activation only; later ones find m_popup_raised set and
    // pass straight to QWidget.
    if (event->type() == QEvent::WindowActivate && !m_popup_raised) {
        m_layer.setTopMost(*this, true);
        m_popup_raised = true;
    }
    return QWidget::event(event);
}

void frmShowMessageSmall::tmrShowwembs_Timer()
{
    const int count = unmanagedRed();
    Label1->setText(localdb::trimSpaces(m_state.lUser.account_name) + QStringLiteral(" you have ") +
                    QString::number(count) + QStringLiteral(" new Red Alerts"));
    // closeEvent counts again, so a close made here at zero does not bring the console up unless a
    // red case has come in between.
    if (count < 1)
        close();
}

// A click on either label reaches the window too.
void frmShowMessageSmall::mousePressEvent(QMouseEvent*)
{
    close();
}

void frmShowMessageSmall::paintEvent(QPaintEvent*)
{
    paintEdges(*this);
}

void frmShowMessageSmall::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_unloaded)
        return;
    // Set before m_restore runs, so a close that m_restore might cause returns at once instead of
    // restoring twice. alert_popup_showing is still true during m_restore and drops only
    // afterwards.
    m_unloaded = true;
    m_tmrShowwembs.stop();
    if (unmanagedRed() >= 1 && m_restore)
        m_restore();
    m_state.alert_popup_showing = false;
    m_popup_raised = false;
}

frmSystemCheck::frmSystemCheck(AppState& state, CaseLists& lists, WindowLayer& layer)
    : m_state(state), m_lists(lists)
{
    setUpWindow(*this, "frmSystemCheck", QStringLiteral("Wendrel"), 4110, 1590);
    banner(*this, "Label2", QStringLiteral("Operator Awareness and System Alive status check"),
           rectOf(0, 0, 4095, 255));
    banner(*this, "Label1", QStringLiteral("Click 'OK' to acknowledge"), rectOf(0, 240, 4095, 255));
    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(rectOf(1260, 570, 1455, 885));
    cmdOK->setFont(fontOf(kCalibri, 36, false));
    connect(cmdOK, &QPushButton::clicked, this, &frmSystemCheck::cmdOK_Click);
    m_tmrBeep.setInterval(2500);
    connect(&m_tmrBeep, &QTimer::timeout, this, &frmSystemCheck::tmrBeep_Timer);
    const QRect screen = screenArea();
    // The size was fixed in setUpWindow, so rect() is already right although the window has not
    // been shown.
    move(screen.center() - rect().center());

    m_state.system_check_showing = true;
    m_state.log->Writelog(QStringLiteral("frmSystemCheck() loaded"));
    m_tmrBeep.start();
    // The layer is needed only here, before the first show, so it is not kept as a member.
    layer.setTopMost(*this, true);
}

frmSystemCheck::~frmSystemCheck()
{
    if (!m_unloaded)
        m_state.system_check_showing = false;
}

void frmSystemCheck::tmrBeep_Timer()
{
    // An exception must not leave a slot called from Qt's event loop, so a failed count or beep is
    // logged and the timer runs on to try again at the next tick.
    try {
        // Looked at before the beep, so the tick that finds a red case closes the window silently,
        // by the same path as a click on OK.
        if (m_lists.caseGrid(CaseLists::RedOpen).entries() >= 1) {
            cmdOK_Click();
            return;
        }
        const int type = m_state.appSettings.system_check_sound_value;
        // A sound value of 0 means no beep, and a missing beep object is passed over; the check
        // stays open in both cases.
        if (type != 0 && m_state.beep)
            m_state.beep->MessageBeep(type);
    } catch (const std::exception& e) {
        m_state.log->Writelog(QStringLiteral("frmSystemCheck() tmrBeep_Timer - error - ") +
                              QString::fromUtf8(e.what()));
    }
}

void frmSystemCheck::cmdOK_Click()
{
    m_state.log->Writelog(QStringLiteral("frmSystemCheck() cmdOK_Click"));
    // Stopped before the close, so no tick can beep or acknowledge again while the window waits to
    // be deleted.
    m_tmrBeep.stop();
    close();
}

void frmSystemCheck::paintEvent(QPaintEvent*)
{
    paintEdges(*this);
}

void frmSystemCheck::closeEvent(QCloseEvent* event)
{
    event->accept();
    // A second close event before the deletion must not clear the flag of a check opened since.
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_state.system_check_showing = false;
}
