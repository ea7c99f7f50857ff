/*
 * Builds the history page and turns its filters into a search. Each name list has a hidden list of
 * ids beside it, filled in the same order, so an entry's index is the link between the two. Clicks
 * gather the filters with historyFilters() and hand them to CaseHistory, which also owns the two
 * dates: the calendars and the double click change them there, and its signals bring the new text
 * back to the boxes. load_history_filters() fills the lists from the local database, and choosing
 * a department narrows the lone workers.
 */
#include "console/ui/consolehistorytab.h"

#include "cases/caselists.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "console/casehistory.h"
#include "console/ui/consoleicons.h"
#include "console/ui/datepickers.h"
#include "localdb/loaders.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

ConsoleHistoryTab::ConsoleHistoryTab(Services services, const MakeGrid& makeGrid) : m_s(services)
{
    lblDashBoard = new QLabel(this);
    lblDashBoard->setObjectName(QStringLiteral("lblDashBoard"));
    lblDashBoard->setFrameShape(QFrame::StyledPanel);
    grid_historycases = makeGrid(*this, "grid_historycases", m_s.lists.historyCases());
    grid_historycases_alerts = makeGrid(*this, "grid_historycases_alerts", m_s.lists.historyAlerts());
    // The buttons and date boxes made here must exist before connectSearch(), which looks the
    // buttons up by object name.
    buildFilters();
    // Lowered once its siblings exist, so that the banner does not cover the grids and filters.
    lblDashBoard->lower();
    connectSearch();
}

void ConsoleHistoryTab::buildFilters()
{
    const auto combo = [this](const char* name, QRect place) {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(place);
        return box;
    };
    const char* const labels[] = {"Department", "", "Lone Worker", "Alert Type", "From", "To"};
    const QRect labelPlaces[] = {{16, 8, 90, 20},  {330, 40, 120, 20}, {16, 40, 90, 20},
                                 {16, 72, 90, 20}, {460, 8, 40, 20},   {460, 40, 40, 20}};
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QLatin1String(labels[i]), this);
        label->setObjectName(QStringLiteral("Label1_%1").arg(i));
        label->setGeometry(labelPlaces[i]);
    }
    // The second label has no caption of its own; it is found again by name to show the count of
    // lone workers.
    lblLoneWorkerCount = findChild<QLabel*>(QStringLiteral("Label1_1"));
    cboDepartments = combo("cboDepartments", {110, 8, 210, 22});
    cboDepartmentsID = combo("cboDepartmentsID", {});
    cboLoneWorkers = combo("cboLoneWorkers", {110, 40, 210, 22});
    cboLoneWorkersID = combo("cboLoneWorkersID", {});
    // The id lists are never seen; they only hold the id at the same index as each name.
    cboDepartmentsID->hide();
    cboLoneWorkersID->hide();
    // currentIndexChanged also fires when code changes the index, not only on a user's click.
    // load_history_filters() relies on that, and blocks it while it swaps the items.
    connect(cboDepartments, &QComboBox::currentIndexChanged, this, [this] { cboDepartments_Click(); });

    const char* const alertTypes[] = {"All", "Amber", "Red ", "White"};
    for (int i = 0; i < 4; ++i) {
        // Radio buttons with the same parent exclude one another, so exactly one alert type is
        // checked, at first "All".
        auto* option = optAlertType[i] = new QRadioButton(QLatin1String(alertTypes[i]), this);
        option->setObjectName(QStringLiteral("optAlertType_%1").arg(i));
        option->setGeometry(110 + 70 * i, 72, 68, 20);
        option->setChecked(i == 0);
    }
    for (const char* name : {"searchFROM", "searchTO"}) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QLatin1String(name));
        box->setReadOnly(true);
        box->setToolTip(QStringLiteral("Double Click to Clear"));
        // The From row is at y 8 and the To row at y 40, level with their labels; the calendar
        // buttons below use the same test.
        box->setGeometry(505, QLatin1String(name) == QLatin1String("searchFROM") ? 8 : 40, 110, 22);
        (QLatin1String(name) == QLatin1String("searchFROM") ? searchFROM : searchTO) = box;
    }
    for (const char* name : {"cmdHistoryFROM", "cmdHistoryTO"}) {
        auto* button = new QPushButton(QStringLiteral("..."), this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(QStringLiteral("Optional: click to select date from calander"));
        button->setGeometry(620, QLatin1String(name) == QLatin1String("cmdHistoryFROM") ? 8 : 40, 28, 22);
    }
    const char* const quickTips[] = {"ToDay !",     "7 Days Ago",  "14 Days Ago",
                                     "21 Days Ago", "28 Days Ago", "Show All !"};
    const char* const quickPictures[] = {"history_today", "history_7",  "history_14",
                                         "history_21",    "history_28", "history_all"};
    for (int i = 0; i < 6; ++i) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("cmdQuickSearch_%1").arg(i));
        button->setToolTip(QLatin1String(quickTips[i]));
        button->setIcon(consoleIcon(QLatin1String(quickPictures[i]), m_s.state.log));
        button->setIconSize(QSize(32, 32));
        // Buttons 40 wide at steps of 44 leave gaps of 4: x runs from 660 to 880.
        button->setGeometry(660 + 44 * i, 8, 40, 40);
    }
    auto* search = new QPushButton(QStringLiteral("Search"), this);
    search->setObjectName(QStringLiteral("cmdSearch"));
    search->setGeometry(660, 72, 100, 26);
}

// The calendars open over the console window.
void ConsoleHistoryTab::connectSearch()
{
    // Without a history nothing is connected, and the date boxes stay empty. The lambdas below
    // keep this raw pointer, so the history must live for as long as the buttons can be clicked.
    CaseHistory* history = m_s.history;
    if (!history)
        return;
    // The button's index tells the history which range is meant, so the order of the buttons in
    // buildFilters() must stay in step with cmdQuickSearch_Click(). The filters are read at the
    // click, not here.
    for (int i = 0; i < 6; ++i)
        connect(findChild<QPushButton*>(QStringLiteral("cmdQuickSearch_%1").arg(i)), &QPushButton::clicked,
                this, [this, history, i] { history->cmdQuickSearch_Click(i, historyFilters()); });
    connect(findChild<QPushButton*>(QStringLiteral("cmdSearch")), &QPushButton::clicked, this,
            [this, history] { history->cmdSearch_Click(historyFilters()); });
    connect(findChild<QPushButton*>(QStringLiteral("cmdHistoryFROM")), &QPushButton::clicked, this,
            [this, history] {
                // The day goes to the history, not to the box; the box follows through
                // searchFROMChanged.
                openCalendar(window(), m_s.state.clock->now().date(),
                             [history](const QString& day) { history->setSearchFROM(day); });
            });
    connect(findChild<QPushButton*>(QStringLiteral("cmdHistoryTO")), &QPushButton::clicked, this,
            [this, history] {
                openCalendar(window(), m_s.state.clock->now().date(),
                             [history](const QString& day) { history->setSearchTO(day); });
            });
    connect(history, &CaseHistory::searchFROMChanged, searchFROM, &QLineEdit::setText);
    connect(history, &CaseHistory::searchTOChanged, searchTO, &QLineEdit::setText);
    // The signals report only later changes, so dates that the history already holds are copied
    // once.
    searchFROM->setText(history->searchFROM());
    searchTO->setText(history->searchTO());
    searchFROM->installEventFilter(this);
    searchTO->installEventFilter(this);
}

// Not const, because looking up an id moves the hidden list's selection. For example, a name at
// index 3 selects entry 3 of the id list and returns its text; a blank name returns an empty id
// without touching that list.
HistoryFilters ConsoleHistoryTab::historyFilters()
{
    HistoryFilters filters;
    for (int i = 0; i < 4; ++i)
        filters.alertTypeOptions[size_t(i)] = optAlertType[i]->isChecked();
    // The id stands at the name's place in the hidden list, which the search selects.
    const auto idOf = [](QComboBox* names, QComboBox* ids) {
        if (names->currentText().trimmed().isEmpty())
            return QString();
        ids->setCurrentIndex(names->currentIndex());
        return ids->currentText();
    };
    filters.loneWorkerText = cboLoneWorkers->currentText();
    filters.loneWorkerId = idOf(cboLoneWorkers, cboLoneWorkersID);
    filters.departmentText = cboDepartments->currentText();
    filters.departmentId = idOf(cboDepartments, cboDepartmentsID);
    return filters;
}

// Filling takes two stages: both pairs of lists are replaced with signals blocked, then the first
// department is selected with signals on. That selection runs cboDepartments_Click(), which loads
// the lone workers again, leaves none selected and updates the count. If there are no departments,
// that step does not happen and the first lone worker stays selected.
void ConsoleHistoryTab::load_history_filters()
{
    localdb::ComboItems names, ids;
    localdb::db_load_loneworkers(m_s.access, names, ids, QString());
    {
        const QSignalBlocker blockNames(cboLoneWorkers), blockIds(cboLoneWorkersID);
        cboLoneWorkers->clear();
        cboLoneWorkers->addItems(names);
        cboLoneWorkersID->clear();
        cboLoneWorkersID->addItems(ids);
    }
    localdb::ComboItems departments, departmentIds;
    localdb::db_load_departments(m_s.access, departments, departmentIds);
    {
        const QSignalBlocker blockNames(cboDepartments), blockIds(cboDepartmentsID);
        cboDepartments->clear();
        cboDepartments->addItems(departments);
        // Adding items to an empty combo box selects the first one by itself. Going back to -1
        // makes the later setCurrentIndex(0) a real change; otherwise it would send no signal.
        cboDepartments->setCurrentIndex(-1);
        cboDepartmentsID->clear();
        cboDepartmentsID->addItems(departmentIds);
    }
    if (cboLoneWorkers->count() > 0)
        cboLoneWorkers->setCurrentIndex(0);
    if (cboDepartments->count() > 0)
        cboDepartments->setCurrentIndex(0);
}

void ConsoleHistoryTab::cboDepartments_Click()
{
    const int index = cboDepartments->currentIndex();
    // The id list must move first, since its current text is the department id passed to the
    // loader below.
    cboDepartmentsID->setCurrentIndex(index);
    localdb::ComboItems names, ids;
    // The first entry, or no selection, means no department filter, so an empty id asks for every
    // lone worker.
    localdb::db_load_loneworkers(m_s.access, names, ids,
                                 index <= 0 ? QString() : cboDepartmentsID->currentText());
    const QSignalBlocker blockNames(cboLoneWorkers), blockIds(cboLoneWorkersID);
    cboLoneWorkers->clear();
    cboLoneWorkers->addItems(names);
    // Both lists go to -1 together, so no lone worker is carried over from the department shown
    // before.
    cboLoneWorkers->setCurrentIndex(-1);
    cboLoneWorkersID->clear();
    cboLoneWorkersID->addItems(ids);
    cboLoneWorkersID->setCurrentIndex(-1);
    // One entry of the list is not counted: 13 entries show "(12 in Total)".
    lblLoneWorkerCount->setText(QStringLiteral("(%1 in Total)").arg(cboLoneWorkers->count() - 1));
}

// A double click empties a date box.
bool ConsoleHistoryTab::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == searchFROM || watched == searchTO) && event->type() == QEvent::MouseButtonDblClick &&
        m_s.history) {
        // Only the history's date is emptied; its signal then clears the box.
        if (watched == searchFROM)
            m_s.history->setSearchFROM(QString());
        else
            m_s.history->setSearchTO(QString());
        // The event stops here, so the line edit does not also select a word.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
