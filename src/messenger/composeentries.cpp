/*
 * Sets up the application state and the outgoing records, then hands over to ComposerWindows.
 * openShared does the common work of the menu and tray entries, and a double click on a message
 * type goes on through the menu entry. The window is requested last, so a value set after that
 * could come too late for the composer.
 */
#include "messenger/composeentries.h"

#include "cases/caseactions.h"
#include "common/appstate.h"
#include "common/prompt.h"
#include "localdb/messagetypes.h"
#include "localdb/userlookups.h"
#include "messages/codes.h"
#include "messenger/composerhost.h"

ComposeEntries::ComposeEntries(AppState& state, localdb::DataAccess& access, OutgoingRecords& records,
                               ComposerHost& host, ComposerWindows& windows)
    : m_state(state), m_access(access), m_records(records), m_host(host), m_windows(windows)
{
}

// A type already found is kept. Otherwise the record is cleared before the network style and the
// default type's text are applied.
void ComposeEntries::loadDefaultTypeWhenNotFound()
{
    message_type_record& type = m_state.msg_type;
    if (type.found)
        return;
    localdb::clear_message_type(type);
    type.message_style = QString::fromLatin1(STYLE_NETWORK);
    localdb::db_get_message_type(m_access, m_state.default_msg_type.message_type_text, type);
}

// Steps 3 to 8 of the host window's entry.
void ComposeEntries::openShared()
{
    loadDefaultTypeWhenNotFound();
    m_host.hideMain();
    m_state.compose_from_main = true;
    m_state.compose_response = true;
    // A context prepared beforehand is kept; otherwise a new record replaces it. The conversation
    // keys are cleared in either case.
    if (!m_state.context_prefilled)
        new_message_record(m_records.msg_context, *m_state.clock);
    m_records.conv_source_id.clear();
    m_records.conv_source_pid.clear();
    m_windows.showShared();
}

void ComposeEntries::mnu_file_new_message_Click()
{
    if (!m_state.lUser.found) {
        m_state.prompt->inform(
            Prompt::Icon::Information, QString(),
            QStringLiteral("Your local user profile is not valid. It is not possible to Wemb "
                           "in this state.\r\nYou may view your profile from the edit menu. "
                           "Please contact your system administrator"));
        return;
    }
    // Read before openShared hides the main window, so that the same state can be set again
    // afterwards.
    const qint16 windowState = m_host.mainWindowState();
    m_state.main_window_state = windowState;
    openShared();
    m_host.setMainWindowState(windowState);
}

void ComposeEntries::message_type_grid_DblClick(const QString& typeText)
{
    localdb::clear_user_profile(m_records.recipient_profile);
    localdb::db_get_message_type(m_access, typeText, m_state.msg_type);
    // Set after the lookup, so the picked type uses the network style whatever the lookup stored.
    m_state.msg_type.message_style = QString::fromLatin1(STYLE_NETWORK);
    m_state.compose_from_main = true;
    mnu_file_new_message_Click();
}

void ComposeEntries::tray_new_message()
{
    const qint16 windowState = m_host.mainWindowState();
    openShared();
    m_host.setMainWindowState(windowState);
}

void ComposeEntries::compose_modal(const QString& recipientText, std::function<void()> onClosed)
{
    // As the host window's entry does: without a found type, Send would never be enabled.
    loadDefaultTypeWhenNotFound();
    m_windows.openModal(recipientText, std::move(onClosed));
}
