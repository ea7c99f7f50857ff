#pragma once

#include <QDate>
#include <QDialog>

#include <functional>

struct AppState;
class FormTranslator;
class QCalendarWidget;
class QLineEdit;

// The pop-up calendar "Select Date". A double click or Enter on a day chooses it; a single
// click only moves the selection.
class frmPopCalander final : public QDialog
{
    Q_OBJECT

public:
    frmPopCalander(const QDate& today, QWidget* parent = nullptr);

    QCalendarWidget* MonthView1 = nullptr;

signals:
    void dayChosen(const QDate& day);
};

// Opens a fresh calendar on today, modal to its parent window without a loop of its own: a
// chosen day is written into the target as a short date and the calendar closes; closed
// without a choice, the target keeps its text. Returns the open calendar.
frmPopCalander* openCalendar(QWidget* parent, const QDate& today, std::function<void(const QString&)> target);

// The date-range dialog "Date Select": two read-only boxes on today that only the calendar
// changes. "&Proceed" leaves both dates in appSettings.report_range, accepted; "&Cancel", Escape
// and the close box leave two zero dates, not accepted.
class frmDateRange final : public QDialog
{
    Q_OBJECT

public:
    frmDateRange(AppState& state, FormTranslator* translator, QWidget* parent = nullptr);

    void cmdProceed_Click();
    void reject() override;

private:
    AppState& m_state;
    QLineEdit* txtFrom = nullptr;
    QLineEdit* txtTo = nullptr;
};
