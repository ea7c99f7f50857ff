#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <vector>

struct AppState;
class CaseLists;

namespace localdb {
class DataAccess;
}

// What the history tab's filters hold when a search starts: the alert-type options in their
// order ("All", "Amber", "Red ", "White"), and the chosen lone worker and department with the
// id that stands at the same place in their hidden id lists.
struct HistoryFilters
{
    std::array<bool, 4> alertTypeOptions{true, false, false, false};
    QString loneWorkerText;
    QString loneWorkerId;
    QString departmentText;
    QString departmentId;
};

// The case history search of the "Case History" tab: the from and to boxes, the quick ranges
// and the search that fills the history case list, newest first.
//
// The list is filled in slices between event-loop turns, so that alerts keep arriving while a
// long history is listed. A fill holds only its own guard (filling()), never grid_loading, so
// the other lists stay selectable; the first row is selected and the tab shown after the last
// slice. A new search cancels a running one, with its selection and tab; another tab shown
// meanwhile (an arriving alert's) cancels only the selection and the tab.
class CaseHistory : public QObject
{
    Q_OBJECT

public:
    // How long one slice may keep the event loop, and how many rows one step reads or lists.
    static constexpr int kSliceMs = 15;
    static constexpr int kStepRows = 250;

    // enterFirstRow runs the history case grid's EnterCell handler for its current row.
    CaseHistory(AppState& state, localdb::DataAccess& access, CaseLists& lists,
                std::function<void()> enterFirstRow, QObject* parent = nullptr);
    ~CaseHistory() override;

    // The texts of the from and to boxes: empty, "0", or a date or a date and time in the forms
    // of date_text.
    QString searchFROM() const { return m_from; }
    QString searchTO() const { return m_to; }
    // The calendar writes a box, a double click empties it.
    void setSearchFROM(const QString& text);
    void setSearchTO(const QString& text);

    // The quick ranges: 0 today, 1 to 4 the last 7, 14, 21 or 28 days, 5 everything.
    void cmdQuickSearch_Click(int index, const HistoryFilters& filters);
    void cmdSearch_Click(const HistoryFilters& filters);
    // Lists the cases that match; only the days of the dates count, and a zero (invalid) date
    // is no date. A lone-worker id counts only at exactly 4 characters.
    void db_load_history(const QDateTime& from, const QDateTime& to, qint16 alertType, QString loneWorkerId,
                         const QString& departmentId);

    // A fill is running: the history case grid's row selection keeps quiet.
    bool filling() const { return m_fill.phase != Phase::Idle; }

signals:
    void searchFROMChanged(const QString& text);
    void searchTOChanged(const QString& text);
    // The search has listed and counted its cases, and selected the first and shown the tab
    // unless another tab was shown meanwhile.
    void searchFinished();

private:
    enum class Phase
    {
        Idle,
        Scan,
        Users,
        List
    };
    struct Found
    {
        // The opening date as the number yyyyMMddhhmmss, -1 when it is none: sorting 100,000
        // texts would hold the event loop far longer.
        qint64 openedKey = -1;
        qint64 rowid = 0;
        QString openDate;
        QString assetId;
        QString caseId;
        qint16 alertType = 0;
        bool alertTypeNull = false;
    };
    struct User
    {
        QString name;
        QString department;
        bool departmentNull = true;
    };
    struct Fill
    {
        Phase phase = Phase::Idle;
        std::string sql;
        std::vector<QString> values;
        QString departmentId;
        qint64 lastRowid = 0;
        // A deque grows without moving what it holds.
        std::deque<Found> found;
        // The lone workers of the cases found, each once.
        QStringList assetIds;
        QSet<QString> seenAssetIds;
        qsizetype usersRead = 0;
        QHash<QString, User> users;
        size_t listed = 0;
        // The fill is a search's: the caption counts its result after the last slice, and,
        // unless another tab was shown meanwhile, its first row is selected and its tab shown.
        bool searching = false;
        bool thenSelect = false;
    };

    void slice();
    // One step of the fill; false when the fill has ended.
    bool step();
    void scanStep();
    void usersStep();
    void listStep();
    void finish();

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseLists& m_lists;
    std::function<void()> m_enterFirstRow;
    QString m_from;
    QString m_to;
    Fill m_fill;
    QTimer m_slice;
};
