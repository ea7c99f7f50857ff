// The connection's windows as widgets, offscreen.
#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/shownpart.h"
#include "common/ui/language.h"
#include "connection/hostwindow.h"
#include "connection/loginform.h"
#include "connection/ui/connectionsession.h"
#include "connection/ui/connectionwindows.h"
#include "connection/ui/loginwindow.h"
#include "connectiontestkit.h"
#include "protocol/fields.h"
#include "settings/crypto.h"
#include "settings/settingsfakes.h"
#include "settings/ui/formtranslator.h"
#include "settings/ui/hotsettingsdialog.h"
#include "settings/ui/languagetranslator.h"
#include "startup/ui/citrixwindow.h"
#include "support/testsupport.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace connection_testkit;
using testing_support::TestState;

namespace {

// Notes each window handed to it and the report text it held at that moment.
struct RecordingTranslator final : FormTranslator
{
    void process_form(QWidget& form) override
    {
        forms << form.objectName();
        if (auto* warning = form.findChild<QLabel*>(QStringLiteral("lblWarning")))
            reportTexts << warning->text();
        if (auto* reason = form.findChild<QTextEdit*>(QStringLiteral("lblERR")))
            reportTexts << reason->toPlainText();
    }
    QStringList forms;
    QStringList reportTexts;
};

// The profile window's way to the host window, noting whether CS was held as the window loaded.
struct ProfileWitness final : ProfileHost
{
    explicit ProfileWitness(const CsCount& cs) : cs(cs) {}
    QString login_user_name() const override
    {
        csAtLoad = cs.isSet();
        return QStringLiteral("alice");
    }
    void set_autosign_state(qint16) override {}
    void toolbar_refresh() override {}

    const CsCount& cs;
    // Mutable because it is written from login_user_name(), which is const.
    mutable std::optional<bool> csAtLoad;
};

// Looks by object name among the visible top-level windows, so a window that is closed but not yet
// deleted does not count.
QList<QWidget*> shownWindows(const QString& name)
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            found << w;
    return found;
}

// Each of these windows comes up with its frame in the middle of the screen. Here windows have no
// frames, as on a display without a window manager, where Qt would place one off the middle.
void expectCentredOnScreen(const QWidget& window)
{
    EXPECT_EQ(window.frameGeometry(), window.geometry())
        << "a frame: the test ran without its screen of frameless windows";
    EXPECT_EQ(window.frameGeometry().center(), window.screen()->geometry().center())
        << window.objectName().toStdString();
}

// The box of what is painted on the widget: every pixel unlike its top left one.
QRect inkOf(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    const QRgb background = image.pixel(0, 0);
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Uniting with a null rectangle returns the other one, so the first pixel found needs
            // no special case.
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// A short reason stands in the middle of its area, as on a label.
void expectInTheMiddle(QWidget& area)
{
    const QRect ink = inkOf(area);
    EXPECT_NEAR(ink.center().x(), area.rect().center().x(), 3);
    EXPECT_NEAR(ink.center().y(), area.rect().center().y(), 3);
}

// Runs the real windows against a scripted socket. The host reaches them through its services, and
// they reach the host through setHost(), so both directions have to be set up before a test
// starts.
class Windows : public ::testing::Test
{
protected:
    Windows()
    {
        server_record entry;
        entry.server_name = QStringLiteral("Main");
        entry.server_ip = QStringLiteral("10.0.0.5");
        entry.server_port = QStringLiteral("6671");
        // The server list has to be filled before the host is built from these services.
        recorder.servers = {entry};
        host = std::make_unique<HostWindow>(ts.state, socket, hostServices(), false);
        windows.setHost(host.get());
        ts.state.wsConn[0] = entry;
        ts.state.login_request.user_name = QStringLiteral("alice");
        ts.state.login_request.password = QStringLiteral("pw");
    }
    // Windows may still be open when a test ends or fails; closing them keeps them out of the next
    // test's search by name.
    ~Windows() override { QApplication::closeAllWindows(); }

    HostServices hostServices()
    {
        HostServices services = recorder.services();
        // Replaces only the windows in the recorder's services. Everything else, such as quitting
        // or the SQL link, is still just recorded.
        services.windows = &windows;
        return services;
    }

    void connectNow()
    {
        // The setting itself is passed by reference, so a shortened wait would be written back to
        // it.
        host->ws_set_Connection(ts.state.login_timeout);
        socket.raiseConnected();
    }

    TestState ts;
    FakeSocket socket;
    RecordingServices recorder;
    RecordingTranslator translator;
    ProfileWitness profileHost{ts.state.CS};
    WidgetConnectionWindows windows{ts.state, profileHost, &translator};
    // Declared last and therefore destroyed first: the host refers to the state, the socket and
    // the windows above, which must outlive it.
    std::unique_ptr<HostWindow> host;
};

// Three ways of closing are tried in turn: the connect event, the window's own check of the
// socket, and the end of the host.
TEST_F(Windows, WarningStaysOnTopUntilTheSocketConnects)
{
    qint16 timeout = 5;
    host->ws_set_Connection(timeout);
    socket.raiseError();
    // A guarded pointer, since the window may be deleted as it closes. The later checks accept
    // either result, deleted or merely hidden.
    QPointer<WarningWindow> warning = windows.warning();
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->windowTitle(), QStringLiteral("Warning !"));
    EXPECT_TRUE(warning->windowFlags() & Qt::WindowStaysOnTopHint);
    expectCentredOnScreen(*warning);
    EXPECT_TRUE(warning->text().startsWith(QLatin1String("Connection Error to Server 'Main'\r\n")));
    EXPECT_EQ(translator.forms, QStringList{QStringLiteral("frmWarning")});
    EXPECT_EQ(translator.reportTexts, QStringList{QString()});
    socket.raiseConnected();
    QApplication::processEvents();
    EXPECT_TRUE(!warning || !warning->isVisible());

    // Its own timer closes it as well.
    windows.showWarning(QStringLiteral("x"));
    warning = windows.warning();
    // Called directly instead of waiting for the timer. The socket is connected by now, so the
    // check has to close the window.
    warning->checkSocket();
    QApplication::processEvents();
    EXPECT_TRUE(!warning || !warning->isVisible());

    // It goes with the host window whose connection it is about, before its timer looks again.
    socket.raiseError();
    warning = windows.warning();
    ASSERT_TRUE(warning && warning->isVisible());
    host.reset();
    QApplication::processEvents();
    EXPECT_TRUE(!warning || !warning->isVisible());
}

// Login answer and take-over arrive in one data event, so the take-over is handled right after the
// login it ends. Reconnect must set the state back to idle, because the connect step does nothing
// while it is bounced.
TEST_F(Windows, SessionBounceReconnects)
{
    connectNow();
    host->ws_loginRequest();
    socket.deliver(wire::toWire(QStringLiteral("LGT\tA1B2")) + wire::toWire(QStringLiteral("LGB\t10.1.2.3")));
    QPointer<SessionBounceWindow> window = windows.sessionBounce();
    ASSERT_TRUE(window);
    expectCentredOnScreen(*window);
    auto* reason = window->findChild<QTextEdit*>(QStringLiteral("lblERR"));
    EXPECT_EQ(reason->toPlainText(), QStringLiteral("Session Terminated, New Connection on  10.1.2.3"));
    expectInTheMiddle(*reason);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblHeader"))->text(),
              QStringLiteral("Wendrel ZRV Dovrane"));
    // The window is translated as it loads, before the reason is written in.
    EXPECT_EQ(translator.forms, QStringList{QStringLiteral("frmSessionBounce")});
    EXPECT_EQ(translator.reportTexts, QStringList{QString()});
    // Only its buttons close it.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window && window->isVisible());
    QTest::mouseClick(window->reconnectButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(ts.state.wsConn[0].LOGIN_STATE, LOGIN_IDLE);
    EXPECT_TRUE(!window || !window->isVisible());
}

// The refused login's window comes up, modal, while the dispatcher carries on; it gives its
// reason, and only its "Close" leads on: that forgets the remembered password, keeps the user
// name and ends the program.
TEST_F(Windows, AccessDeniedShowsTheReasonAndCloseForgetsThePassword)
{
    const struct
    {
        QString packet;
        // LGF carries no text and gets a fixed one; the reason in LNP comes from the server and is
        // shown without its surrounding blanks.
        QString reason;
    } cases[] = {
        {QStringLiteral("LGF"), QStringLiteral("Invalid Login Credentials")},
        {QStringLiteral("LNP\t  Account suspended "), QStringLiteral("Account suspended")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet.toStdString());
        // Without the file of the round before, a value found later must have been written in this
        // round.
        QFile::remove(ts.state.appSettings.SysPath + ts.state.ini_file);
        AppSettings& settings = ts.state.appSettings;
        settings.loginremember = true;
        settings.loginusername = QStringLiteral("757365720A");
        settings.loginpassword = QStringLiteral("7061737377");
        ts.state.wsConn[0].LOGIN_STATE = LOGIN_IDLE;
        recorder.quits = 0;
        translator.forms.clear();
        translator.reportTexts.clear();
        // The old host goes before the new one is built, so the two never share the socket and the
        // windows. The new one starts the login over for this round's packet.
        host.reset();
        host = std::make_unique<HostWindow>(ts.state, socket, hostServices(), false);
        windows.setHost(host.get());
        connectNow();

        socket.deliver(wire::toWire(c.packet));
        const QList<QWidget*> shown = shownWindows(QStringLiteral("frmAccessDenied"));
        ASSERT_EQ(shown.size(), 1);
        QPointer<QWidget> window = shown[0];
        // The window is modal, yet deliver() has already returned: it was opened without a loop of
        // its own, which would have held up the handling of further packets.
        EXPECT_EQ(QApplication::activeModalWidget(), window.data());
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(window->size(), AccessDeniedWindow::kSize);
        expectCentredOnScreen(*window);
        EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblHeader"))->text(),
                  QStringLiteral("Access Denied"));
        auto* reason = window->findChild<QTextEdit*>(QStringLiteral("lblERR"));
        EXPECT_EQ(reason->toPlainText(), c.reason);
        expectInTheMiddle(*reason);
        EXPECT_FALSE(window->findChild<QLabel*>(QStringLiteral("imgAccessDenied"))->pixmap().isNull());
        auto* close = window->findChild<QPushButton*>(QStringLiteral("cmdClose"));
        ASSERT_TRUE(close);
        EXPECT_EQ(close->text(), QStringLiteral("Close"));
        EXPECT_EQ(translator.forms, QStringList{QStringLiteral("frmAccessDenied")});
        EXPECT_EQ(translator.reportTexts, QStringList{QString()});
        EXPECT_TRUE(ts.prompt.shown.empty());
        if (c.packet == QStringLiteral("LGF"))
            testing_support::saveScreenshot(*window, QStringLiteral("frmAccessDenied"));

        // Escape would normally close a dialog. Here it may neither close the window nor end the
        // program, and nothing may be saved yet.
        QTest::keyClick(window, Qt::Key_Escape);
        spin();
        ASSERT_TRUE(window && window->isVisible());
        EXPECT_EQ(recorder.quits, 0);
        EXPECT_TRUE(testing_support::iniValue(ts.state, "loginpassword").isNull()) << "saved before Close";

        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_EQ(recorder.quits, 1);
        // The window is deleted on a later pass of the event loop, so the test has to let it run
        // before the pointer turns null.
        EXPECT_TRUE(spinUntil([&] { return window.isNull(); }));
        EXPECT_EQ(testing_support::iniValue(ts.state, "loginpassword"), QString());
        // The value 0 shows that the file was really written at Close, and the user name below
        // that it was kept in its stored form.
        EXPECT_EQ(testing_support::iniValue(ts.state, "loginremember"), QStringLiteral("0"));
        EXPECT_EQ(testing_support::iniValue(ts.state, "loginusername"), QStringLiteral("757365720A"));
    }
}

// The server's reason or address may run to megabytes, of words or without a break: the window
// shows the part a view shows of it, from its start, with its marker in sight or at the end of the
// window's scroll bar; its log line keeps the part a log line keeps.
TEST_F(Windows, SessionEndWindowsShowAndLogABoundedPartOfALongReason)
{
    // The sentence has 24 characters, so 5,242,880 divided by 24 gives 218,453 repeats; with the
    // last word the text has 5,242,875 characters. One without any blank is tested as well, since
    // it offers no place to wrap a line.
    const qsizetype size = 5 * 1024 * 1024;
    const QString words =
        QStringLiteral("Account suspended until ").repeated(size / 24) + QStringLiteral("now");
    // Counting numbers, so that no run from its middle reads like its start.
    QString unbroken;
    for (int i = 0; unbroken.size() < size; ++i)
        unbroken += QString::number(i);
    const QString bounce = QStringLiteral("Session Terminated, New Connection on  ");
    const struct
    {
        QString packets;
        const char* window;
        QString reason;
        const char* screenshot;
    } cases[] = {
        {QStringLiteral("LNP\t") + words, "frmAccessDenied", words, "frmAccessDenied_longreason"},
        {QStringLiteral("LNP\t") + unbroken, "frmAccessDenied", unbroken, "frmAccessDenied_unbroken"},
        {QStringLiteral("LGT\tA1B2\nLGB\t") + words, "frmSessionBounce", bounce + words,
         "frmSessionBounce_longreason"},
        {QStringLiteral("LGT\tA1B2\nLGB\t") + unbroken, "frmSessionBounce", bounce + unbroken,
         "frmSessionBounce_unbroken"},
    };
    // What the operator reads, joined without the blanks where its lines break.
    const auto squeezed = [](QStringList lines) {
        return lines.join(QString()).remove(QRegularExpression(QStringLiteral("\\s")));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenshot);
        ts.state.wsConn[0].LOGIN_STATE = LOGIN_IDLE;
        host.reset();
        host = std::make_unique<HostWindow>(ts.state, socket, hostServices(), false);
        windows.setHost(host.get());
        connectNow();
        host->ws_loginRequest();
        const int linesBefore = int(ts.logTexts().size());

        QByteArray bytes;
        for (const QString& packet : c.packets.split(QLatin1Char('\n')))
            bytes += wire::toWire(packet);
        socket.deliver(bytes);
        const QList<QWidget*> shown = shownWindows(QLatin1String(c.window));
        ASSERT_EQ(shown.size(), 1);
        auto* reason = shown[0]->findChild<QTextEdit*>(QStringLiteral("lblERR"));
        ASSERT_TRUE(reason);
        // Window and log shorten the same reason by separate rules, shownText() and cutForLog(),
        // and each is checked against its own.
        EXPECT_EQ(reason->toPlainText(), shownText(c.reason));
        const QStringList added = ts.logTexts().mid(linesBefore);
        EXPECT_TRUE(added.contains(cutForLog(c.reason)));
        // Covers every line the delivery added, not just the one with the reason, so the full text
        // cannot slip into the log by another line.
        for (const QString& line : added)
            EXPECT_LT(line.size(), 2000) << line.left(80).toStdString();

        testing_support::saveScreenshot(*shown[0], QLatin1String(c.screenshot));
        const ShownPart part = shownPartOf(c.reason);
        const QString whole = squeezed({part.part, part.marker});
        const QString atFirst = squeezed(testing_support::visibleTexts(*reason));
        // What is visible at first must be the beginning of the shortened text. The minimum of 20
        // characters matters because an empty string is a prefix of any text.
        EXPECT_TRUE(atFirst.size() > 20 && whole.startsWith(atFirst)) << atFirst.toStdString();
        const QRect ink = inkOf(*reason->viewport());
        // A long reason starts within one character of the left edge and one line of the top,
        // unlike a short one, which stands in the middle. Centred, its start could lie outside the
        // visible area.
        EXPECT_LT(ink.left(), reason->fontMetrics().averageCharWidth());
        EXPECT_LT(ink.top(), reason->fontMetrics().height());
        // The scroll bar's own "Bottom".
        for (QScrollBar* bar : shown[0]->findChildren<QScrollBar*>()) {
            if (bar->isVisible())
                bar->triggerAction(QAbstractSlider::SliderToMaximum);
        }
        const QString atEnd = squeezed(testing_support::visibleTexts(*reason));
        // At the end of the scroll range the marker must be the last thing visible, and what
        // stands above it must be the end of the same shortened text.
        EXPECT_TRUE(atEnd.endsWith(squeezed({part.marker})) && whole.endsWith(atEnd)) << atEnd.toStdString();
        // Removed at once, because the next case expects exactly one visible window of its name.
        delete shown[0];
    }
}

// The window confirms only when both fields are filled: a click with the name alone gives one
// prompt and no signal, and the second click, with a password, gives one signal.
TEST_F(Windows, LoginWindowConfirmsTypedCredentials)
{
    LoginForm form(ts.state, recorder);
    form.Form_Load({}, {});
    LoginWindow window(form);
    QSignalSpy confirmed(&window, &LoginWindow::loginConfirmed);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dovrane Login"));
    expectCentredOnScreen(window);
    EXPECT_EQ(confirmed.count(), 0);
    window.userName()->setText(QStringLiteral("alice"));
    window.okButton()->click();
    EXPECT_EQ(confirmed.count(), 0);
    ASSERT_EQ(ts.prompt.shown.size(), 1u);
    window.password()->setText(QStringLiteral("pw"));
    window.okButton()->click();
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(ts.state.login_request.user_name, QStringLiteral("alice"));
}

// Names and packs are parallel lists, so one index leads from the name the operator sees to the
// pack that is loaded. The saved language, here the first name, decides which entry is selected
// when the window opens.
TEST_F(Windows, LoginWindowListsTheLanguagePacksAndTranslatesForTheChosenOne)
{
    const QString folder = QStringLiteral(DV_TEST_LPK);
    cls_language language(folder);
    QStringList names;
    QStringList packs;
    LoginWindow::load_language_files(language, folder, names, packs);
    ASSERT_EQ(packs, (QStringList{QStringLiteral("dovrane_de"), QStringLiteral("dovrane_fr")}));
    ASSERT_EQ(names.size(), packs.size());

    ts.state.appSettings.userlanguage = names[0];
    LoginForm form(ts.state, recorder);
    form.Form_Load(names, packs);
    LoginWindow window(form, &language, QStringLiteral("dovrane_de"));
    auto* lpk = window.findChild<QComboBox*>(QStringLiteral("cboLPK"));
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
    ASSERT_TRUE(lpk && cancel);
    EXPECT_EQ(lpk->count(), 2);
    EXPECT_EQ(lpk->currentIndex(), 0);
    EXPECT_EQ(cancel->text(), QStringLiteral("&Abbrechen"));
    const auto labelled = [&window](const QString& caption) {
        // Kept in a variable so that begin() and end() come from the same list; two calls would
        // give iterators of two different ones.
        const auto labels = window.findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == caption; });
    };
    EXPECT_TRUE(labelled(QStringLiteral("Benutzername")));

    // The operator's choice translates at once and is the language the login hands on.
    lpk->setCurrentIndex(1);
    // QComboBox emits activated() for a choice by the user, not for setCurrentIndex(), so the test
    // sends it itself.
    emit lpk->activated(1);
    EXPECT_EQ(cancel->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(labelled(QStringLiteral("User Name")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dovrane Login"));
    window.userName()->setText(QStringLiteral("alice"));
    window.password()->setText(QStringLiteral("pw"));
    window.okButton()->click();
    // The login hands on both halves of the choice: the pack for loading and the name for
    // selecting the entry next time.
    EXPECT_EQ(ts.state.appSettings.language, QStringLiteral("dovrane_fr"));
    EXPECT_EQ(ts.state.appSettings.userlanguage, names[1]);
}

// The packs shipped beside the program: a new install speaks English in every window, and
// German stays a choice of the login window.
TEST_F(Windows, ANewInstallSpeaksEnglishAndGermanStaysSelectable)
{
    const QString folder = QStringLiteral(DV_SHIPPED_LPK);
    cls_language language(folder);
    // The state keeps only a pointer to this local object, which is why it is set back to null at
    // the end of the test.
    ts.state.language_component = &language;
    LanguageTranslator translator(ts.state);
    QStringList names;
    QStringList packs;
    LoginWindow::load_language_files(language, folder, names, packs);
    ASSERT_TRUE(names.contains(QStringLiteral("Deutsch")));

    // Goes through a login as an operator would, with keys and mouse. It returns the selected
    // language and the caption of Cancel as they were before the click on OK.
    const auto login = [&](int downs) {
        LoginForm form(ts.state, recorder);
        form.Form_Load(names, packs);
        LoginWindow window(form, &language, ts.state.appSettings.language);
        window.show();
        auto* lpk = window.findChild<QComboBox*>(QStringLiteral("cboLPK"));
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(lpk, Qt::Key_Down);
        const QString shown = lpk->currentText();
        const QString cancel = window.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->text();
        // Both fields are emptied first, since a name or password already filled in would
        // otherwise run together with the typed one.
        window.userName()->clear();
        QTest::keyClicks(window.userName(), QStringLiteral("alice"));
        window.password()->clear();
        QTest::keyClicks(window.password(), QStringLiteral("pw"));
        QTest::mouseClick(window.okButton(), Qt::LeftButton);
        return QStringList{shown, cancel};
    };
    const auto settingsPrompt = [&] {
        frmLoginHotSettings prompt(
            ts.state, [] {}, &translator);
        const auto* label = prompt.findChild<QLabel*>(QStringLiteral("lblLabels_1"));
        return QStringList{prompt.windowTitle(), label->text()};
    };

    EXPECT_EQ(login(0), (QStringList{QStringLiteral("British English"), QStringLiteral("&Cancel")}));
    EXPECT_EQ(settingsPrompt(), (QStringList{QStringLiteral("Login"), QStringLiteral("&Password:")}));

    // The row of the pack serves as the number of key presses, which works because the selection
    // starts at the first row.
    EXPECT_EQ(login(int(names.indexOf(QStringLiteral("Deutsch")))),
              (QStringList{QStringLiteral("Deutsch"), QStringLiteral("&Abbrechen")}));
    EXPECT_EQ(settingsPrompt(), (QStringList{QStringLiteral("Anmeldung"), QStringLiteral("&Kennwort:")}));
    ts.state.language_component = nullptr;
}

// The same windows object serves two hosts: the one without Citrix mode must create no placeholder
// and log nothing, and the second, built with the mode on, must do both.
TEST_F(Windows, CitrixModeShowsThePlaceholderThatMaximisesTheConsole)
{
    host->Form_Load();
    EXPECT_EQ(windows.citrix(), nullptr);
    EXPECT_FALSE(ts.logTexts().contains(QStringLiteral("Form_Load() CITRIX Enabled")));

    ts.state.citrix_mode = true;
    int maximised = 0;
    windows.mMaximize_Click = [&maximised] { ++maximised; };
    HostWindow citrixHost(ts.state, socket, hostServices(), false);
    citrixHost.Form_Load();
    QPointer<frmCitrix> citrix = windows.citrix();
    ASSERT_TRUE(citrix);
    EXPECT_TRUE(citrix->isVisible());
    EXPECT_TRUE(citrix->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(ts.logTexts().contains(QStringLiteral("Form_Load() CITRIX Enabled")));
    EXPECT_TRUE(translator.forms.contains(QStringLiteral("frmCitrix")));

    QEvent activate(QEvent::WindowActivate);
    // The event is delivered directly and handled before sendEvent() returns, so the count can be
    // checked at once. The placeholder passes the activation on to the console and stays minimised
    // itself.
    QApplication::sendEvent(citrix, &activate);
    EXPECT_EQ(maximised, 1);
    EXPECT_TRUE(citrix->windowState() & Qt::WindowMinimized);
}

// CS holds the supervisor's deferred work back while the window loads, and is as it was once the
// window is up, whether or not another holder had it; the window stays open without holding the
// program, and whichever way it closes it saves the settings.
TEST_F(Windows, LocalUserProfileComesUpOnceModelessAndSavesAsItCloses)
{
    for (const bool closeBox : {true, false}) {
        SCOPED_TRACE(closeBox ? "close box" : "&Close");
        QFile::remove(ts.state.appSettings.SysPath + ts.state.ini_file);
        // Both this and the file removed above are put back, because the first round leaves the
        // option on and saved, and a click on the box would then turn it off.
        ts.state.appSettings.autosignSMS = false;
        profileHost.csAtLoad.reset();
        CsHold transfer;
        if (!closeBox)
            transfer.hold(ts.state.CS);
        const int holders = ts.state.CS.holders();

        host->local_profile_Click();
        EXPECT_EQ(ts.state.CS.holders(), holders);
        EXPECT_EQ(profileHost.csAtLoad, std::optional<bool>(true));
        host->local_profile_Click();
        EXPECT_EQ(ts.state.CS.holders(), holders);
        const QList<QWidget*> shown = shownWindows(QStringLiteral("frmLocalProfile"));
        ASSERT_EQ(shown.size(), 1);
        QPointer<QWidget> profile = shown[0];
        EXPECT_EQ(profile->windowTitle(), QStringLiteral("User Profile"));
        EXPECT_FALSE(profile->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        QTest::mouseClick(profile->findChild<QCheckBox*>(QStringLiteral("chkAutosigniture")), Qt::LeftButton);
        EXPECT_TRUE(ts.state.appSettings.autosignSMS);
        EXPECT_TRUE(testing_support::iniValue(ts.state, "autosignSMS").isEmpty()) << "saved before it closed";
        if (closeBox)
            profile->windowHandle()->close();
        else
            QTest::mouseClick(profile->findChild<QPushButton*>(QStringLiteral("cmdClose")), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return profile.isNull(); }));
        // The option is stored as -1 when it is on.
        EXPECT_EQ(testing_support::iniValue(ts.state, "autosignSMS"), QStringLiteral("-1"));
    }
}

// The window the host window's menu belongs to is the profile window's owner; the host window
// itself is never shown and stands in the middle of the screen.
TEST_F(Windows, LocalUserProfileComesUpCentredOnItsOwner)
{
    QWidget owner;
    owner.setGeometry(40, 60, 500, 400);
    for (const bool ownerShown : {false, true}) {
        SCOPED_TRACE(ownerShown ? "owner shown" : "no owner");
        windows.setOwner(ownerShown ? &owner : nullptr);
        owner.setVisible(ownerShown);
        const QPoint centre = ownerShown ? owner.frameGeometry().center()
                                         : QApplication::primaryScreen()->availableGeometry().center();
        host->local_profile_Click();
        const QList<QWidget*> shown = shownWindows(QStringLiteral("frmLocalProfile"));
        ASSERT_EQ(shown.size(), 1);
        QPointer<QWidget> profile = shown[0];
        EXPECT_EQ(profile->geometry().center(), centre);
        profile->close();
        // The window has to be deleted before the next round, since the menu keeps to one profile
        // window and would otherwise not place a new one by the other rule.
        ASSERT_TRUE(spinUntil([&] { return profile.isNull(); }));
    }
}

// The site's address comes from the settings file; the desktop's opener gets only a web address.
// An opener that cannot start is not passed over in silence.
TEST_F(Windows, OnlineMenuOpensTheSiteTheSettingsName)
{
    const QString site = QStringLiteral("https://www.corvane.example/online");
    const struct
    {
        QByteArray address;
        bool openerStarts;
        QString opened;
        QStringList logged;
    } cases[] = {
        // First: an empty key leaves the address as the start found it.
        {"",
         true,
         {},
         {QStringLiteral("wemb_online_Click() no web site address set ([settings] website_url)")}},
        {site.toLatin1(), true, site, {}},
        {"javascript:alert(1)",
         true,
         {},
         {QStringLiteral("wemb_online_Click() refused javascript:alert(1)")}},
        {site.toLatin1(),
         false,
         site,
         {QStringLiteral("launchBrowser() xdg-open could not be started for ") + site}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        testing_support::writeFile(ts.state.appSettings.SysPath + ts.state.ini_file,
                                   "[settings]\r\nwebsite_url=" + c.address + "\r\n");
        cls_settings(ts.state).settings_load();
        ts.launcher.requests.clear();
        ts.launcher.succeed = c.openerStarts;
        // Counted after the settings are loaded, so that lines written by the loading are not
        // taken for the menu's.
        const qsizetype before = ts.logTexts().size();
        host->wemb_online_Click();
        EXPECT_EQ(ts.logTexts().mid(before), c.logged);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(ts.launcher.requests.empty());
            continue;
        }
        ASSERT_EQ(ts.launcher.requests.size(), 1u);
        EXPECT_EQ(ts.launcher.requests[0].program, QStringLiteral("xdg-open"));
        // The address travels as one separate argument, not as part of a command line.
        EXPECT_EQ(ts.launcher.requests[0].arguments, QStringList{c.opened});
    }
}

// Typed or remembered, a login unloads the login window as the host window loads: nothing of it
// stays on screen with the credentials, and no Cancel is left to end the program.
TEST(LoginWindowUnload, IsGoneOnceTheHostWindowHasLoaded)
{
    for (const bool remembered : {false, true}) {
        SCOPED_TRACE(remembered ? "remembered" : "typed");
        TestState ts;
        LoopbackPeer peer;
        peer.loginAnswer = QStringLiteral("LGT\tA1B2");
        RecordingServices recorder;
        recorder.servers = {localServer(peer.port())};
        AppSettings& settings = ts.state.appSettings;
        if (remembered) {
            // Stored credentials are encrypted first and then turned into hex, the form in which
            // the program expects to find them.
            const auto stored = [&ts](QString text) {
                return modFunctions::text_to_hex(
                    modFunctions::encrypt(*ts.state.log, ts.state.appSettings.crypto, text));
            };
            settings.loginremember = true;
            settings.loginusername = stored(QStringLiteral("alice"));
            settings.loginpassword = stored(QStringLiteral("pw"));
        }
        ProfileWitness profileHost(ts.state.CS);
        // Built after the state, the recorder and the profile host it refers to, and so destroyed
        // before them.
        ConnectionSession session(ts.state, recorder.services(), profileHost);
        ASSERT_TRUE(session.start());
        const auto loginWindows = [] {
            QList<QWidget*> found;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<LoginWindow*>(w))
                    found << w;
            return found;
        };
        // One login window exists and is visible in both rounds; with remembered credentials it
        // goes away without a click.
        ASSERT_EQ(loginWindows().size(), 1);
        QPointer<LoginWindow> login = qobject_cast<LoginWindow*>(loginWindows()[0]);
        EXPECT_TRUE(login->isVisible());
        if (!remembered) {
            QTest::keyClicks(login->userName(), QStringLiteral("alice"));
            QTest::keyClicks(login->password(), QStringLiteral("pw"));
            QTest::mouseClick(login->okButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(spinUntil([&] { return session.host() != nullptr; }));
        // Two steps are checked: the window must be out of sight as soon as the host exists, while
        // its deletion may take a few more turns of the event loop.
        EXPECT_TRUE(!login || !login->isVisible()) << "left on screen";
        EXPECT_TRUE(spinUntil([&] { return login.isNull(); })) << "still loaded";
        EXPECT_TRUE(loginWindows().isEmpty());
        ASSERT_TRUE(spinUntil([&] { return ts.state.wsConn[0].LOGIN_STATE == LOGIN_OK; }));
        // Only the first three fields are compared: they show that the peer got the name and
        // password in clear, whichever way they were entered.
        EXPECT_EQ(peer.packets(0).value(0).section(QLatin1Char('\t'), 0, 2),
                  QStringLiteral("LGR\talice\tpw"));
    }
}

} // namespace
