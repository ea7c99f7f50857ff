#include "app/consolehost.h"

#include "cases/caselists.h"
#include "common/appstate.h"
#include "common/spareutilities.h"
#include "settings/ui/languagetranslator.h"
#include "sync/sqltestlink.h"

#include <QSoundEffect>
#include <QUrl>

namespace {

const QString kLoneWorkerTreeCondition = QStringLiteral("WHERE profile_type = 0 OR profile_type = 2");

} // namespace

ConsoleHost::ConsoleHost(AppState& state, localdb::DataAccess& access, AlarmRequests& alarm)
    : m_state(state), m_access(access), m_alarm(alarm)
{
}

ConsoleHost::~ConsoleHost() = default;

void ConsoleHost::loadConsole()
{
    if (m_window || !m_lists)
        return;
    m_sqlTest = std::make_unique<RemoteAdoTestLink>();
    m_translator = std::make_unique<LanguageTranslator>(m_state);
    m_window = std::make_unique<frmZRVConsole>(m_state, frmZRVConsole::Services{*m_lists,
                                                                                m_access,
                                                                                m_alarm,
                                                                                m_reports,
                                                                                m_telephony,
                                                                                m_messaging,
                                                                                m_registers,
                                                                                m_windowOrder,
                                                                                m_menus,
                                                                                *m_sqlTest,
                                                                                m_translator.get(),
                                                                                {}});
    m_window->Form_Load();
}

bool ConsoleHost::consoleLoaded()
{
    return m_state.console_loaded;
}

void ConsoleHost::applyMaximisedOption()
{
    if (!m_window || m_window->isMaximized())
        return;
    m_window->setWindowState(Qt::WindowMaximized);
    m_window->setVisible(true);
}

void ConsoleHost::unload()
{
    m_window.reset();
}

void ConsoleHost::sip_set_callerId()
{
    m_telephony.sip_set_callerId();
}

void ConsoleHost::refreshLists()
{
    m_messaging.update_users_tree_view(QStringLiteral("tree_lw"), kLoneWorkerTreeCondition);
    m_messaging.update_users_tree_view(QStringLiteral("tree_assets"),
                                       QStringLiteral("WHERE profile_type = 3"));
    if (m_window)
        m_window->load_history_filters();
}

bool ConsoleHost::consoleVisible()
{
    return m_window && m_window->isVisible();
}

void ConsoleHost::bringToFront()
{
    if (m_window)
        m_windowOrder.raiseOnce(*m_window);
}

void ConsoleHost::rebuildLoneWorkerTree()
{
    m_messaging.update_users_tree_view(QStringLiteral("tree_lw"), kLoneWorkerTreeCondition);
}

void ConsoleHost::clearCaseDetails()
{
    if (m_window)
        m_window->clear_case_details();
}

void ConsoleHost::showCaseMessage(int row)
{
    if (m_window)
        m_window->showCaseMessage(row);
}

void ConsoleHost::openUrl(const QUrl& url)
{
    cls_inet(m_state).launchBrowser(QStringLiteral("open"), url.toString(), QString(), QString(), 1);
}

void ConsoleHost::playNotifySound(const QString& file)
{
    if (!m_notifySound)
        m_notifySound = std::make_unique<QSoundEffect>();
    m_notifySound->setSource(QUrl::fromLocalFile(file));
    m_notifySound->play();
}

void ConsoleHost::process_alertdetails_tab()
{
    if (m_window)
        m_window->process_alertdetails_tab();
}
