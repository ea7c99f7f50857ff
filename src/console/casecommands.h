#pragma once

#include <QString>

#include <functional>

struct AppState;
class CallRegister;
class CaseActions;
class CaseDialogActions;
class CaseDialogOpener;
class CaseLists;
class ConsoleReports;
class ConsoleTelephony;
class GridModel;

// The operator acted on a case that has been closed or moved to another list since they chose it:
// nothing was done. The log says so under the procedure's name, and so does a box.
void tellCaseLeft(AppState& state, const char* procedure, const QString& caseId);

// The operator's commands on a case from the console: take or decline ownership, close through
// the case dialog, the case properties and notes, and the right-click menus of the case and
// alerts grids that offer them. A command changes nothing locally: the server's answer moves
// or closes the case. A command is about the case on show when the operator gives it (from a
// pop-up menu, as the menu opens), read before anything is asked: a question, a menu or a dialog
// keeps events running, and a new red case comes on show behind it. What the operator answers is
// about the case asked about; if the server has closed it meanwhile (or, for take and decline,
// moved it to another list), nothing more is asked or done. A case menu that ends with no choice
// once its case has left its list says so too.
class CaseCommands
{
public:
    struct Neighbours
    {
        CaseLists& lists;
        CaseActions& actions;
        CaseDialogActions& dialogActions;
        CaseDialogOpener& dialogs;
        ConsoleReports& reports;
        ConsoleTelephony& telephony;
        CallRegister& calls;
        // The row-selection handler of a case grid (the selection's caseGrid_EnterCell).
        std::function<void(int tab)> caseGrid_EnterCell;
    };

    CaseCommands(AppState& state, Neighbours neighbours);

    // The right mouse button on the case grid or the alerts grid of a tab (0 to 3, 5).
    void caseGrid_MouseDown(int tab);
    void alertGrid_MouseDown(int tab);
    // The main toolbar's case buttons: "case_deal", "case_ignore", "case_close", "case_props".
    // False for any other key.
    bool toolbarCommand(const QString& key);

    void grid_opencases_MouseDown();
    void grid_managedcases_MouseDown();
    void grid_opencases_amber_MouseDown();
    void grid_opencases_white_MouseDown();
    void grid_historycases_MouseDown();
    void grid_opencases_alerts_MouseDown();
    void grid_managedcases_alerts_MouseDown();
    void grid_opencases_alerts_amber_MouseDown();
    void grid_opencases_alerts_white_MouseDown();
    void grid_historycases_alerts_MouseDown();

    void mnu_open_cases_takeownership_Click();
    void mnu_open_cases_declineownership_Click();
    void mnu_open_cases_close_Click();
    void mnu_case_properties_Click();
    void mnu_open_cases_print_list_Click();
    void mnu_open_cases_alerts_add_case_note_Click();
    void open_case_note_dialog(GridModel& alerts);

    // After the close dialog has gone: a confirmed close ends the case's SIP live call.
    void closeDialogFinished(const QString& caseId, bool confirmed);

private:
    enum class Item
    {
        Take,
        Decline,
        Close,
        Properties,
        Print,
        PrintList
    };
    // The case a command is about: the tab whose list it was read from, the lone worker's name
    // and the case id, empty when no case row of that list was current.
    struct AskedCase
    {
        int tab = -1;
        QString name;
        QString caseId;
    };

    GridModel* caseGridOf(int tab);
    GridModel* alertGridOf(int tab);
    AskedCase caseOf(int tab);
    AskedCase caseOnShow();
    QString alertRowCase(const GridModel& alerts);
    bool confirmed(const QString& question);
    // The server has closed the case, or moved it out of the open list it was read from.
    bool leftItsList(const AskedCase& asked);
    void takeOwnership(const AskedCase& asked);
    void declineOwnership(const AskedCase& asked);
    // What take and decline send, and ask first.
    struct Ownership
    {
        qint16 mediaType;
        const char* procedure;
        QString question;
        QString doing;
        QString forName;
    };
    void sendOwnership(const AskedCase& asked, const Ownership& ownership, bool holdGridLoading);
    void closeCase(const AskedCase& asked);
    void showProperties(const AskedCase& asked);
    void openCaseNote(const QString& caseId, qint16 selectedAlertType);
    void caseMenu(int tab, std::initializer_list<Item> disabled);

    AppState& m_state;
    Neighbours m_n;
};
