#pragma once

#include "startup/singleinstance.h"

#include <QString>
#include <QStringList>

class QAbstractItemModel;
class StartupServices;
struct AppState;
struct os_info_record;

// The program entry and the client initialisation: from the first instruction to the login
// window, and again (without the login window) when the client is restarted.
class ClientStartup
{
public:
    enum class Outcome
    {
        Continue,
        AlreadyRunning
    };

    ClientStartup(AppState& state, StartupServices& services);

    // Runs the whole start. Returns AlreadyRunning when the process is to end at once;
    // otherwise *windowOpen tells whether the login window is now open.
    Outcome Main(const QStringList& arguments, bool* windowOpen = nullptr);
    Outcome initialise_client();

private:
    void runSteps();
    void applySwitches();
    void fixFolders();
    void createFolder(const QString& path);
    void showPaths(const QString& title);
    QString programFileName() const;

    AppState& m_state;
    StartupServices& m_services;
    SingleInstance m_instance;
    bool m_skipSingleInstance = false;
    bool m_dataPurgeSwitch = false;
    bool m_alreadyRunning = false;
};

// The running system's name and version.
void get_os_info(os_info_record& info);

// The row of the first entry whose text equals text, letter case ignored; -1 when there is
// none or no list was given.
qint32 find_list_item_exact(const QAbstractItemModel* list, const QString& text);

// Called once the operator's own profile has been loaded at login; nothing to do.
void on_own_profile_loaded();
