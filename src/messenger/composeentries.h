#pragma once

#include <QString>

#include <functional>

struct AppState;
struct OutgoingRecords;
class ComposerHost;

namespace localdb {
class DataAccess;
}

// How composer windows come and go; the messenger's windows fill it.
class ComposerWindows
{
public:
    virtual ~ComposerWindows() = default;
    // The one shared composer: loaded now unless it is open already, then shown without
    // blocking.
    virtual void showShared() = 0;
    // A fresh composer, loaded now; recipientText, when not empty, replaces its To box, which is
    // then resolved once; opened window-modally without a nested loop. onClosed runs once it has
    // closed.
    virtual void openModal(const QString& recipientText, std::function<void()> onClosed) = 0;
};

// The ways into the composer. Each prepares the shared records and flags the composer reads
// when it loads, then has a composer window opened.
class ComposeEntries
{
public:
    ComposeEntries(AppState& state, localdb::DataAccess& access, OutgoingRecords& records, ComposerHost& host,
                   ComposerWindows& windows);

    // The host window's "&New Message": every host-window route into the composer.
    void mnu_file_new_message_Click();
    // A double click on the host window's message-type grid, on a cell reading typeText.
    void message_type_grid_DblClick(const QString& typeText);
    // The messaging tray icon's "&New Message": as the host window's entry without the profile
    // test, keeping main_window_state as it is.
    void tray_new_message();
    // The console's modal composer (its opener has prepared the context and the flags).
    void compose_modal(const QString& recipientText, std::function<void()> onClosed);

private:
    void loadDefaultTypeWhenNotFound();
    void openShared();

    AppState& m_state;
    localdb::DataAccess& m_access;
    OutgoingRecords& m_records;
    ComposerHost& m_host;
    ComposerWindows& m_windows;
};
