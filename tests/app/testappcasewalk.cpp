// A seeded random walk through the program's console: cases arrive, alert, are taken and closed by
// the server and the operator, while the operator turns tabs, clicks rows, timers run out and the
// lists are reloaded. After every event the console keeps one rule: the selected case, its lone
// worker with the worker's numbers and account information, its responders, its alert list and
// the message on show all belong to the case highlighted in the tab on show, the message being
// that of the highlighted alert row; with no case row highlighted nothing is on show and the
// commands about a case are off. Every alert that arrived for the case on show is in its list,
// once, and every open case is in its own list, once.
//
// The operator's take, decline and close (from the toolbar or a case list's menu) ask first, and
// the server's messages keep coming while a question, a menu or the close dialog is up. What a
// command sends is about the case on show when the operator gave it, and nothing once the server
// has closed that case (or, for take and decline, moved it to another list), nor when the answer
// is No. Print Case and the case's properties come from the toolbar or the menu too: the print
// dialog keeps the messages coming, and what is printed (to a PDF, read back) is the case asked
// about with its own alerts, nothing once the server has closed it; the properties dialog opens
// for the case asked about.
//
// DV_WALK_SEED=<n> walks from that seed alone; DV_WALK_EVENTS=<n> sets the events of each walk.
// A failing walk prints its seed and its events.
#include "messages/codes.h"
#include "programconsole.h"
#include "reports/ui/printersurface.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <tuple>

using namespace cases_test;

namespace {

constexpr int kDefaultEvents = 400;
const unsigned kDefaultSeeds[] = {1, 2};
// Long enough never to run out on its own: the walk says when a timer runs out.
constexpr int kTimerHeldMs = 3600 * 1000;

const char* const kCaseGrids[] = {
    "grid_opencases", "grid_managedcases", "grid_opencases_amber", "grid_opencases_white",
    nullptr,          "grid_historycases"};
const char* const kAlertGrids[] = {"grid_opencases_alerts",
                                   "grid_managedcases_alerts",
                                   "grid_opencases_alerts_amber",
                                   "grid_opencases_alerts_white",
                                   nullptr,
                                   "grid_historycases_alerts"};

struct Worker
{
    QString id;
    // What the name box shows: a worker missing from the users table shows the id.
    QString shownName;
    // The numbers and the account information, none for a worker missing from the users table.
    QString phone1;
    QString phone2;
    QString accountInfo;
    // The response team of the worker's cases and its responders.
    QString team;
    QStringList responders;
};

// LW01 is the kit's own worker.
const Worker kWorkers[] = {
    {"LW01", "Lone Worker", "0700111222", "0700111999", "Keys at reception", "T001", {"Ann Aid", "Bob Aid"}},
    {"LW02", "Second Worker", "07700 900002", "07700 910002", "Works nights", "T002", {"Cat Aid"}},
    {"LW03", "Third Worker", "07700 900003", "", "Drives the van", "T003", {"Dan Aid", "Eve Aid"}},
    {"LW77", "LW77", "", "", "", "T077", {"Fay Aid"}},
};

struct WalkCase
{
    QString id;
    Worker worker;
    qint16 alertType = ALERT_RED;
    bool managed = false;
    bool closed = false;
    // The texts of its alerts that arrived, each to be listed once, and their message ids.
    QStringList alerts;
    QStringList messageIds;

    int tab() const
    {
        if (alertType == ALERT_RED)
            return managed ? CaseLists::RedManaged : CaseLists::RedOpen;
        return alertType == ALERT_AMBER ? CaseLists::Amber : CaseLists::White;
    }
};

class CaseWalk : public ProgramConsole
{
public:
    explicit CaseWalk(unsigned seed) : m_random(seed)
    {
        int responder = 0;
        for (const Worker& w : kWorkers) {
            if (w.id != "LW01" && !w.phone1.isEmpty())
                k.addUser(w.id, w.shownName, w.phone1, w.accountInfo);
            SQLite::Statement phone2(k.system(), "UPDATE c_users SET phone_2 = ? WHERE public_id = ?");
            phone2.bind(1, w.phone2.toStdString());
            phone2.bind(2, w.id.toStdString());
            phone2.exec();
            for (const QString& name : w.responders)
                k.addTeamMember(w.team, QStringLiteral("RS%1").arg(++responder, 2, 10, QLatin1Char('0')),
                                name);
        }
        k.state.appSettings.lw_sort_descending = chance(50);
        host.setCases(cases);
        host.loadConsole();
        console().show();
        console().resize(20820 / 15, 11340 / 15);
        // The load's own selection, and the managed-case timer it starts, run first.
        QTest::qWait(2 * CaseLists::kManagedCaseMs);
        console().tmrClock().stop();
        cases.lists.tmrClickOpenCase().setInterval(kTimerHeldMs);
        cases.lists.tmrClickManagedCase().setInterval(kTimerHeldMs);
    }
    ~CaseWalk() { host.unload(); }

    // Walks the events; false, with the walk printed, at the first event after which the rule
    // does not hold.
    bool walk(int events)
    {
        for (int n = 1; n <= events; ++n) {
            m_events << QStringLiteral("%1: %2").arg(n).arg(step());
            settle();
            checkRule();
            checkListedCases();
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "events of the walk:\n" << m_events.join('\n').toStdString();
                return false;
            }
        }
        return true;
    }

private:
    frmZRVConsole& console() { return *host.window(); }
    QTabWidget* tabs() { return console().findChild<QTabWidget*>("tsAlerts"); }
    QTableView* view(const char* name) { return name ? console().findChild<QTableView*>(name) : nullptr; }
    QString profile(int box)
    {
        if (box == 4)
            return console().findChild<QPlainTextEdit*>("txtProfile_4")->toPlainText();
        return console().findChild<QLineEdit*>(QStringLiteral("txtProfile_%1").arg(box))->text();
    }
    bool commandEnabled(const char* key) { return console().findChild<QAction*>(key)->isEnabled(); }
    // The case of the current row of the tab on show: the case on show; empty for none.
    QString caseOnShow()
    {
        QTableView* rows = view(kCaseGrids[tabs()->currentIndex()]);
        const int row = rows ? rows->currentIndex().row() : -1;
        return row < 0 ? QString()
                       : rows->model()->index(row, rows->model()->columnCount() - 1).data().toString();
    }

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int percent) { return below(100) < percent; }

    std::vector<WalkCase*> openCases()
    {
        std::vector<WalkCase*> open;
        for (WalkCase& c : m_cases)
            if (!c.closed)
                open.push_back(&c);
        return open;
    }

    static void settle()
    {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    QString step()
    {
        const std::vector<WalkCase*> open = openCases();
        const int roll = below(100);
        if (roll < 12 || open.empty())
            return newCase();
        WalkCase& any = *open[size_t(below(int(open.size())))];
        if (roll < 33)
            return alertOn(any);
        if (roll < 38)
            return serverTakes(any);
        if (roll < 46)
            return serverCloses(any);
        if (roll < 50)
            return operatorCommand(Command::Take, false);
        if (roll < 52)
            return operatorCommand(Command::Decline, false);
        if (roll < 56)
            return operatorCommand(Command::Close, false);
        if (roll < 59)
            return operatorCommand(Command(below(3)), true);
        if (roll < 65)
            return printCase(chance(50));
        if (roll < 68)
            return properties(chance(50));
        if (roll < 76)
            return turnTab();
        if (roll < 86)
            return clickRow(kCaseGrids);
        if (roll < 91)
            return clickRow(kAlertGrids);
        if (roll < 96)
            return timerRunsOut();
        cases.lists.load_case_grids();
        return QStringLiteral("reload");
    }

    // An alert whose sender and id its case has had already is that alert sent again: it is listed
    // once. Every alert of the walk comes from one sender.
    void arrive(WalkCase& c, msg_record m, bool listed = true)
    {
        m.asset_id = m.message_source_pid = c.worker.id;
        m.zrv_team_id = c.worker.team;
        if (listed && !c.messageIds.contains(m.message_id)) {
            c.alerts << m.message_text;
            c.messageIds << m.message_id;
        }
        receive(m);
    }

    QString newCase()
    {
        static const qint16 types[] = {ALERT_RED, ALERT_RED, ALERT_AMBER, ALERT_WHITE};
        WalkCase c;
        c.id = QStringLiteral("WALK-%1").arg(m_cases.size() + 1, 4, 10, QLatin1Char('0'));
        c.worker = kWorkers[below(4)];
        c.alertType = types[below(4)];
        m_cases.push_back(c);
        msg_record m = alert(c.id, MEDIA_CASE_OPENED, c.alertType);
        m.message_text = QStringLiteral("%1 opened").arg(c.id);
        arrive(m_cases.back(), m);
        return QStringLiteral("new case %1, alert type %2, of %3")
            .arg(c.id)
            .arg(c.alertType)
            .arg(c.worker.id);
    }

    // An alert of the case's own type or of another; now and then one sent again, or one whose
    // sender and id another case holds (the inbox refuses it, the console lists it all the same).
    QString alertOn(WalkCase& c)
    {
        static const qint16 types[] = {ALERT_RED, ALERT_AMBER, ALERT_WHITE};
        const qint16 type = chance(70) ? c.alertType : types[below(3)];
        msg_record m = alert(c.id, chance(50) ? MEDIA_SOS : MEDIA_MAN_DOWN, type);
        m.message_text = QStringLiteral("alert %1 of %2").arg(++m_serial).arg(c.id);
        if (chance(10)) {
            const int earlier = below(int(c.messageIds.size()));
            m.message_id = c.messageIds[earlier];
            m.message_text = c.alerts[earlier];
            arrive(c, m, false);
            return QStringLiteral("%1 sent again on %2").arg(m.message_id, c.id);
        }
        if (chance(10) && m_cases.size() > 1) {
            const WalkCase& other = m_cases[size_t(below(int(m_cases.size())))];
            if (other.id != c.id) {
                m.message_id = other.messageIds.first();
                arrive(c, m);
                return QStringLiteral("%1 of alert type %2 on %3, its id %4's")
                    .arg(m.message_text)
                    .arg(type)
                    .arg(c.id, other.id);
            }
        }
        arrive(c, m);
        return QStringLiteral("%1 of alert type %2").arg(m.message_text).arg(type);
    }

    QString serverTakes(WalkCase& c)
    {
        msg_record m = alert(c.id, MEDIA_TAKE_OWNERSHIP, c.alertType);
        m.message_text = QStringLiteral("%1 taken by the server, %2").arg(c.id).arg(++m_serial);
        const bool moves = c.alertType == ALERT_RED && !c.managed;
        arrive(c, m);
        c.managed = c.managed || moves;
        return QStringLiteral("the server's take of %1").arg(c.id);
    }

    QString serverCloses(WalkCase& c)
    {
        msg_record m = alert(c.id, MEDIA_CASE_CLOSED, c.alertType);
        m.message_text = QStringLiteral("%1 closed").arg(c.id);
        arrive(c, m, false);
        c.closed = true;
        if (chance(30)) {
            msg_record note = alert(c.id, MEDIA_CASE_CLOSED_NOTE, c.alertType);
            note.message_text = QStringLiteral("note on the closed %1").arg(c.id);
            arrive(c, note, false);
            return QStringLiteral("the server's close of %1, then a note on it").arg(c.id);
        }
        return QStringLiteral("the server's close of %1").arg(c.id);
    }

    void pressToolbar(const char* key)
    {
        auto* toolbar = console().findChild<QToolBar*>("tbrMain");
        QTest::mouseClick(toolbar->widgetForAction(console().findChild<QAction*>(key)), Qt::LeftButton);
    }

    // Messages from the server while a question, a menu or a dialog is up: new cases, alerts,
    // takes and closes, the case asked about often among them. They are handled as they would be
    // under the box, with the event loop running.
    QString meanwhile(const QString& asked)
    {
        QStringList happened;
        for (int n = below(3); n > 0; --n) {
            const std::vector<WalkCase*> open = openCases();
            const int roll = below(100);
            if (roll < 25 || open.empty()) {
                happened << newCase();
                continue;
            }
            WalkCase* target = open[size_t(below(int(open.size())))];
            for (WalkCase* c : open)
                if (c->id == asked && chance(50))
                    target = c;
            happened << (roll < 50   ? alertOn(*target)
                         : roll < 75 ? serverTakes(*target)
                                     : serverCloses(*target));
        }
        settle();
        return happened.isEmpty() ? QString() : QStringLiteral(" [meanwhile: %1]").arg(happened.join("; "));
    }

    enum class Command
    {
        Take,
        Decline,
        Close
    };

    // A command on the case on show, from the toolbar or from the menu of the case list on show,
    // answered Yes or No. What it queues for the server must name that case, and only while that
    // case is where a command can act on it: open, and for take and decline still in the list asked
    // from. A No queues nothing and opens nothing.
    QString operatorCommand(Command command, bool fromMenu)
    {
        static const char* const keys[] = {"case_deal", "case_ignore", "case_close"};
        const int tab = tabs()->currentIndex();
        const QString asked = caseOnShow();
        const bool yes = chance(75);
        QString told = QStringLiteral("the operator's %1%2 on %3%4")
                           .arg(QLatin1String(keys[int(command)]), fromMenu ? " from the menu" : "",
                                asked.isEmpty() ? QStringLiteral("nothing") : asked,
                                yes ? QString() : QStringLiteral(", answered No"));
        const auto stays = [&] {
            const WalkCase* c = walkCase(asked);
            return c && !c->closed && (command == Command::Close || c->tab() == tab);
        };
        k.state.msgStackOutbox[0].clear();
        k.t.prompt.answers = {yes ? Prompt::Answer::Yes : Prompt::Answer::No};
        bool asks = false;
        k.t.prompt.onAsk = [&] {
            asks = true;
            told += meanwhile(asked);
        };
        // A menu's choice asks only about a case that stays where the command acts on it as the
        // menu closes.
        bool openToTheQuestion = true;
        if (fromMenu) {
            k.t.popupMenu.choices = {int(command)};
            k.t.popupMenu.onPopup = [&] {
                told += meanwhile(asked);
                openToTheQuestion = stays();
            };
            openMenu(tab);
            k.t.popupMenu.onPopup = nullptr;
            k.t.popupMenu.choices.clear();
        } else {
            pressToolbar(keys[int(command)]);
        }
        k.t.prompt.onAsk = nullptr;
        k.t.prompt.answers.clear();
        // A menu offers take and decline on the open lists but the managed one, close on every
        // open list; the toolbar only what is enabled.
        const bool offered = !asked.isEmpty() && tab < CaseLists::kCaseTabs &&
                             (command == Command::Close || tab != CaseLists::RedManaged) &&
                             (fromMenu || command == Command::Close || tab == CaseLists::RedOpen);
        EXPECT_EQ(asks, offered && openToTheQuestion) << "the question";
        bool sent = asks && yes && stays();
        if (command == Command::Close && sent)
            std::tie(told, sent) = closeDialog(asked, told);
        else
            EXPECT_FALSE(caseDialog()) << "a case dialog opened";
        checkSent(asked, command, sent);
        return told;
    }

    void openMenu(int tab)
    {
        QTableView* rows = view(kCaseGrids[tab]);
        if (!rows)
            return;
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(4, 4));
        QApplication::sendEvent(rows->viewport(), &menu);
    }

    // The close dialog, open for the case asked about while more messages come; confirmed or
    // cancelled. True when its Confirm is to send.
    std::pair<QString, bool> closeDialog(const QString& asked, QString told)
    {
        QDialog* dialog = caseDialog();
        EXPECT_TRUE(dialog) << "the close dialog";
        if (!dialog)
            return {told, false};
        told += meanwhile(asked);
        const bool confirm = chance(80);
        if (confirm)
            QTest::keyClicks(dialog->findChild<QPlainTextEdit*>("txtClosure"), "All well");
        const WalkCase* c = walkCase(asked);
        const bool open = c && !c->closed;
        QTest::mouseClick(dialog->findChild<QPushButton*>(confirm ? "cmdConfirm" : "cmdCancel"),
                          Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible()) << "the close dialog stays up";
        return {told + (confirm ? ", confirmed" : ", cancelled"), confirm && open};
    }

    // The case dialog up: the close panel or the properties.
    static QDialog* caseDialog()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("frmZRVcaseProperties") && window->isVisible())
                return qobject_cast<QDialog*>(window);
        return nullptr;
    }

    // The commands that only read a case, from the toolbar or from the menu of the case list on
    // show, whose items are about the case current as it opened.
    enum class Reading
    {
        Properties = 4,
        Print = 5,
    };

    // Gives the command; false when the menu's choice comes to nothing: the server closed its case
    // while the menu was up.
    bool chooseReading(Reading reading, bool fromMenu, const QString& asked, QString& told)
    {
        if (!fromMenu) {
            pressToolbar(reading == Reading::Print ? "print_case" : "case_props");
            return true;
        }
        const int tab = tabs()->currentIndex();
        bool open = true;
        k.t.popupMenu.choices = {int(reading)};
        k.t.popupMenu.onPopup = [&] {
            told += meanwhile(asked);
            open = tab == CaseLists::History || stillOpen(asked);
        };
        openMenu(tab);
        k.t.popupMenu.onPopup = nullptr;
        k.t.popupMenu.choices.clear();
        return open;
    }

    bool stillOpen(const QString& id) const
    {
        const WalkCase* c = walkCase(id);
        return c && !c->closed;
    }

    // Print Case, to a PDF: the print dialog is up while more messages come, and prints or is
    // cancelled. The case asked about is printed with its own alerts, unless the server closed it
    // meanwhile.
    QString printCase(bool fromMenu)
    {
        const int tab = tabs()->currentIndex();
        const QString asked = caseOnShow();
        QString told = QStringLiteral("the operator's print_case%1 on %2")
                           .arg(fromMenu ? " from the menu" : "", asked.isEmpty() ? "nothing" : asked);
        const QString pdf = k.t.sandbox.file(QStringLiteral("print %1.pdf").arg(++m_prints));
        report_printer().setOutputFormat(QPrinter::PdfFormat);
        report_printer().setOutputFileName(pdf);
        const bool confirm = chance(80);
        bool dialogShown = false;
        bool printable = false;
        // The dialog runs its own event loop: it is answered from a turn of that loop.
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->inherits("QPrintDialog"))
                return;
            answer.stop();
            dialogShown = true;
            told += meanwhile(asked);
            printable = confirm && (tab == CaseLists::History || stillOpen(asked));
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QTest::mouseClick(buttons->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
            told += confirm ? ", Print pressed" : ", cancelled";
        });
        answer.start();
        const bool chosen = chooseReading(Reading::Print, fromMenu, asked, told);
        answer.stop();
        EXPECT_EQ(dialogShown, !asked.isEmpty() && chosen) << "the print dialog";
        checkPrinted(pdf, asked, printable);
        return told;
    }

    void checkPrinted(const QString& pdf, const QString& asked, bool printable)
    {
        const bool printed = QFileInfo(pdf).size() > 0;
        EXPECT_EQ(printed, printable) << "the print";
        if (!printed)
            return;
        QProcess reader;
        reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        reader.waitForFinished(30000);
        const QString text = QString::fromUtf8(reader.readAllStandardOutput()).simplified();
        const WalkCase* c = walkCase(asked);
        ASSERT_TRUE(c) << "printed for no case: " << text.toStdString();
        EXPECT_TRUE(text.contains(asked)) << "the case asked about is not printed: " << text.toStdString();
        for (const QString& alert : c->alerts)
            EXPECT_TRUE(text.contains(alert.simplified())) << "its alert " << alert.toStdString();
        for (const WalkCase& other : m_cases)
            if (other.id != asked)
                EXPECT_FALSE(text.contains(other.id))
                    << "printed with " << other.id.toStdString() << ": " << text.toStdString();
    }

    // The properties of the case on show, read and closed.
    QString properties(bool fromMenu)
    {
        const QString asked = caseOnShow();
        QString told = QStringLiteral("the operator's case_props%1 on %2")
                           .arg(fromMenu ? " from the menu" : "", asked.isEmpty() ? "nothing" : asked);
        const bool chosen = chooseReading(Reading::Properties, fromMenu, asked, told);
        const QPointer<QDialog> dialog = caseDialog();
        EXPECT_EQ(bool(dialog), !asked.isEmpty() && chosen) << "the properties dialog";
        if (!dialog)
            return told;
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Properties");
        if (const WalkCase* c = walkCase(asked)) {
            // A white case shows no id; a worker missing from the users table none either.
            EXPECT_EQ(dialog->findChild<QLabel*>("lblCaseID")->text().toStdString(),
                      c->alertType == ALERT_WHITE ? "" : asked.toStdString());
            EXPECT_EQ(dialog->findChild<QLineEdit*>("txtAssetID")->text().toStdString(),
                      c->worker.phone1.isEmpty() ? "" : c->worker.id.toStdString());
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdExit"), Qt::LeftButton);
        EXPECT_FALSE(dialog && dialog->isVisible()) << "the properties dialog stays up";
        return told;
    }

    // What the command queued for the server: its case actions, all about the case asked about.
    void checkSent(const QString& asked, Command command, bool sent)
    {
        std::vector<qint16> media;
        for (const QString& line : k.state.msgStackOutbox[0]) {
            const msg_record m = parse_message_line(line);
            EXPECT_EQ(m.message_source_id.toStdString(), asked.toStdString())
                << "a packet about another case";
            media.push_back(m.media_type);
        }
        std::vector<qint16> expected;
        if (sent && command == Command::Close)
            expected = {MEDIA_CASE_CLOSE_REASON, MEDIA_CASE_CLOSED};
        else if (sent)
            expected = {command == Command::Take ? MEDIA_TAKE_OWNERSHIP : MEDIA_DECLINE_OWNERSHIP};
        EXPECT_EQ(media, expected) << "the packets queued";
        k.state.msgStackOutbox[0].clear();
    }

    QString turnTab()
    {
        static const int turnable[] = {CaseLists::RedOpen, CaseLists::RedManaged, CaseLists::Amber,
                                       CaseLists::White, CaseLists::History};
        const int tab = turnable[below(5)];
        QTabBar* bar = tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        return QStringLiteral("tab %1 clicked").arg(tab);
    }

    QString clickRow(const char* const grids[])
    {
        QTableView* rows = view(grids[tabs()->currentIndex()]);
        if (!rows || rows->model()->rowCount() == 0)
            return QStringLiteral("a click on an empty list");
        const int row = below(rows->model()->rowCount());
        const QModelIndex cell = rows->model()->index(row, 0);
        rows->scrollTo(cell);
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(cell).center());
        return QStringLiteral("a click on row %1 of %2").arg(row).arg(rows->objectName());
    }

    QString timerRunsOut()
    {
        QTimer* running = nullptr;
        for (QTimer* timer : {&cases.lists.tmrClickOpenCase(), &cases.lists.tmrClickManagedCase()})
            if (timer->isActive() && (!running || chance(50)))
                running = timer;
        if (!running)
            return QStringLiteral("no timer running");
        const QString name = running == &cases.lists.tmrClickOpenCase() ? QStringLiteral("open-case")
                                                                        : QStringLiteral("managed-case");
        running->start(0);
        settle();
        running->setInterval(kTimerHeldMs);
        return QStringLiteral("the %1 timer ran out").arg(name);
    }

    const WalkCase* walkCase(const QString& id) const
    {
        for (const WalkCase& c : m_cases)
            if (c.id == id)
                return &c;
        return nullptr;
    }

    static QStringList column(QTableView* rows, int column)
    {
        QStringList texts;
        for (int row = 0; row < rows->model()->rowCount(); ++row)
            texts << rows->model()->index(row, column).data().toString();
        return texts;
    }

    static bool highlighted(QTableView* rows, int row)
    {
        return rows->model()->index(row, 1).data(Qt::BackgroundRole).value<QBrush>().color() ==
               GridModel::lightColour();
    }

    void checkRule()
    {
        const int tab = tabs()->currentIndex();
        ASSERT_EQ(cases.lists.currentTab(), tab);
        QTableView* caseRows = view(kCaseGrids[tab]);
        QTableView* alertRows = view(kAlertGrids[tab]);
        ASSERT_TRUE(caseRows && alertRows) << "tab " << tab;
        const int row = caseRows->currentIndex().row();
        const QString message = console().findChild<QTextEdit*>("rtfMessage")->toPlainText();
        const bool caseTab = tab < CaseLists::kCaseTabs;
        for (int other = 0; other < caseRows->model()->rowCount(); ++other)
            EXPECT_EQ(highlighted(caseRows, other), other == row) << "case row " << other;
        QTableView* responders = view("grid_responders");
        if (row < 0) {
            EXPECT_EQ(k.state.appSettings.selected_case.case_id.toStdString(), "");
            for (int box = 0; box < 5; ++box)
                EXPECT_EQ(profile(box).toStdString(), "") << "txtProfile_" << box;
            EXPECT_EQ(message.toStdString(), "");
            EXPECT_EQ(alertRows->model()->rowCount(), 0);
            EXPECT_EQ(responders->model()->rowCount(), 0);
            for (const char* key :
                 {"case_deal", "case_ignore", "case_close", "case_props", "print_case", "email", "print"})
                EXPECT_FALSE(commandEnabled(key)) << key;
            return;
        }
        const QString caseId =
            caseRows->model()->index(row, caseRows->model()->columnCount() - 1).data().toString();
        EXPECT_EQ(k.state.appSettings.selected_case.case_id.toStdString(), caseId.toStdString());
        EXPECT_EQ(commandEnabled("case_deal"), tab == CaseLists::RedOpen);
        EXPECT_EQ(commandEnabled("case_ignore"), tab == CaseLists::RedOpen);
        EXPECT_EQ(commandEnabled("case_close"), caseTab);
        EXPECT_TRUE(commandEnabled("case_props"));
        EXPECT_TRUE(commandEnabled("print_case"));
        EXPECT_EQ(commandEnabled("print"), !message.isEmpty());
        EXPECT_EQ(commandEnabled("email"), !message.isEmpty());
        const WalkCase* shown = walkCase(caseId);
        ASSERT_TRUE(shown) << caseId.toStdString();
        const Worker& worker = shown->worker;
        EXPECT_EQ(profile(0).toStdString(), worker.shownName.toStdString());
        EXPECT_EQ(profile(1).toStdString(), worker.phone1.toStdString());
        EXPECT_EQ(profile(2).toStdString(), worker.phone2.toStdString());
        EXPECT_EQ(profile(3).toStdString(), worker.id.toStdString());
        EXPECT_EQ(profile(4).toStdString(), worker.accountInfo.toStdString());
        QStringList listedResponders = column(responders, 1);
        listedResponders.sort();
        EXPECT_EQ(listedResponders.join(", ").toStdString(), worker.responders.join(", ").toStdString())
            << "the responders";
        for (const QString& id : column(alertRows, 7))
            EXPECT_EQ(id.toStdString(), caseId.toStdString()) << "an alert of another case";
        const QStringList listed = column(alertRows, 5);
        for (const QString& text : shown->alerts)
            EXPECT_EQ(listed.count(text), 1) << text.toStdString();
        const int alertRow = alertRows->currentIndex().row();
        EXPECT_EQ(message.toStdString(), alertRow < 0 ? std::string() : listed.value(alertRow).toStdString());
    }

    void checkListedCases()
    {
        std::map<int, QStringList> expected;
        for (const WalkCase* c : openCases())
            expected[c->tab()] << c->id;
        for (int tab = 0; tab < CaseLists::kCaseTabs; ++tab) {
            QStringList listed = column(view(kCaseGrids[tab]), 3);
            listed.sort();
            expected[tab].sort();
            EXPECT_EQ(listed, expected[tab]) << "the cases of tab " << tab;
        }
    }

    std::mt19937 m_random;
    std::vector<WalkCase> m_cases;
    QStringList m_events;
    // Numbers the texts of the alerts, each of which is to be listed once.
    int m_serial = 0;
    // Numbers the printed files.
    int m_prints = 0;
};

std::vector<unsigned> seeds()
{
    bool given = false;
    const unsigned seed = qEnvironmentVariableIntValue("DV_WALK_SEED", &given);
    if (given)
        return {seed};
    return {std::begin(kDefaultSeeds), std::end(kDefaultSeeds)};
}

} // namespace

TEST(AppCaseWalk, TheCaseOnShowFollowsOneRuleThroughARandomWalk)
{
    bool given = false;
    const int events = qEnvironmentVariableIntValue("DV_WALK_EVENTS", &given);
    for (const unsigned seed : seeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CaseWalk walk(seed);
        if (!walk.walk(given ? events : kDefaultEvents))
            return;
    }
}
