/*
 * Takes the console from its command line to the login window. Main stores the lower-cased command
 * line, runs the preparation steps and, unless another instance holds the lock or the program is
 * ending, starts the alarm player and shows the login window. The steps share AppState and depend
 * on their order: switches decide the folders, the folders give the place of the lock and the
 * databases, and the lock comes before any database is touched. A std::exception from a step is
 * shown in a box and ends the preparation, yet Main still goes on to the login window.
 */
#include "startup/startup.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "settings/settings.h"
#include "startup/startupservices.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <exception>
#include <utility>

namespace {

const QString kDataRoot = QStringLiteral("/Corvane Systems Data");
const QString kProgramFilesRoot = QStringLiteral("/Corvane Systems Program Files");

// The desktop's base folder. A relative value is not one: it would make the data folder depend
// on the folder the console was started from, so the default stands in for it.
QString xdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    // An unset variable reads as empty, which is not absolute either: without XDG_DATA_HOME the
    // data goes under the home folder's "/.local/share".
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + fallbackUnderHome;
}

// Carries start-up out of the step whose box let a signal in. No std::exception: a step's own
// failure handling must not take it for a failure and carry on.
struct EndedInABox
{
};

// A signal reaches start-up only through the event loop of a box, and a box can come from deep
// inside a step (with "/-diags", every log line is one). Once that box is closed, nothing more
// of start-up may run: no file made, no log line after the exit's own.
class BoxesEndStartUp final : public Prompt
{
public:
    BoxesEndStartUp(AppState& state, const StartupServices& services)
        : m_state(state), m_services(services), m_boxes(state.prompt)
    {
        // With no prompt set, the pointer stays null, so code that tests it does not find a
        // wrapper with nothing behind it.
        if (m_boxes)
            m_state.prompt = this;
    }
    // Also runs while an exception unwinds, so the original prompt is back before a catch block in
    // initialise_client shows its own box.
    ~BoxesEndStartUp() override { m_state.prompt = m_boxes; }
    BoxesEndStartUp(const BoxesEndStartUp&) = delete;
    BoxesEndStartUp& operator=(const BoxesEndStartUp&) = delete;

    Answer askWithDefault(Icon icon, const QString& title, const QString& text, Buttons buttons,
                          Answer defaultButton) override
    {
        // The check must follow the call, because the signal arrives while the box is open. The
        // answer is then dropped, as the step that asked does not resume.
        const Answer answer = m_boxes->askWithDefault(icon, title, text, buttons, defaultButton);
        if (m_services.ending())
            throw EndedInABox();
        return answer;
    }

private:
    AppState& m_state;
    const StartupServices& m_services;
    Prompt* m_boxes;
};

} // namespace

ClientStartup::ClientStartup(AppState& state, StartupServices& services)
    : m_state(state), m_services(services)
{
}

QString ClientStartup::programFileName() const
{
    return QLatin1String(product::kProgramName);
}

ClientStartup::Outcome ClientStartup::Main(const QStringList& arguments, bool* windowOpen)
{
    // Lower case lets the switches, which are spelled in lower case, match however they were
    // typed: "/-DIAGS" works like "/-diags".
    m_state.cmdLine = arguments.join(QLatin1Char(' ')).toLower();
    get_os_info(m_state.os_info);
    m_state.server_index = -1;
    if (initialise_client() == Outcome::AlreadyRunning)
        return Outcome::AlreadyRunning;
    // Set before the early return below, so the caller reads false when the login window is never
    // tried. When another instance is running, the caller's value stays untouched.
    if (windowOpen)
        *windowOpen = false;
    // Covers an exit requested during the steps: initialise_client reports Continue for that too,
    // so the outcome alone does not tell.
    if (m_services.ending())
        return Outcome::Continue;
    m_state.log->Writelog(programFileName() + QLatin1String(" inititalised"));
    m_services.start_alarm_player();
    const bool open = m_services.show_login_window();
    if (windowOpen)
        *windowOpen = open;
    return Outcome::Continue;
}

ClientStartup::Outcome ClientStartup::initialise_client()
{
    m_alreadyRunning = false;
    try {
        // Lives inside the try block so that the wrapper covers exactly the steps and is gone
        // before either handler runs.
        const BoxesEndStartUp boxes(m_state, m_services);
        runSteps();
    } catch (const EndedInABox&) {
        // The exit has logged why; start-up ends without a box of its own.
    } catch (const std::exception& failure) {
        m_state.prompt->inform(Prompt::Icon::Critical, QStringLiteral("Initialise Client Error"),
                               QString::fromUtf8(failure.what()));
    }
    // Reached after success, failure and an early end alike, so the diagnostic boxes stop with
    // start-up.
    m_state.diags_active = false;
    return m_alreadyRunning ? Outcome::AlreadyRunning : Outcome::Continue;
}

void ClientStartup::runSteps()
{
    AppState& st = m_state;
    EventLog& log = *st.log;

    m_services.create_language_component();
    st.ini_file = programFileName() + QLatin1String(".ini");
    st.wsConn.assign(2, server_record());
    applySwitches();
    fixFolders();

    cls_settings settings(st);
    settings.settings_load();
    // Applied after the load so that the switch overrides the loaded value, and saved at once, so
    // the purge request is in the stored settings too.
    if (m_dataPurgeSwitch) {
        st.appSettings.data_purge = true;
        settings.settings_save();
    }
    st.suppress_conn_warning = true;

    const QString opening[] = {
        QStringLiteral(" "),
        QLatin1String("initialise_client() ") + st.programFolder + QLatin1Char('/') + programFileName(),
        QLatin1String("initialise_client() ") + programFileName() + QLatin1String(", Version ") +
            product::versionText(),
        QLatin1String("initialise_client() ") + programFileName() + QLatin1String(" Started, cmdLine = ") +
            st.cmdLine,
    };
    for (const QString& line : opening)
        log.Writelog(line);

    // m_instance keeps the lock after this step. A second console returns here, before the
    // database checks and compaction could touch files the first one has open.
    if (!m_skipSingleInstance && !m_instance.acquire(st.appSettings.SysPath)) {
        const QString text = QLatin1String(product::kFileDescription) + QLatin1String(" is already running");
        log.Writelog(text);
        st.prompt->inform(Prompt::Icon::Information, QLatin1String(product::kProductName), text);
        m_alreadyRunning = true;
        return;
    }

    m_services.settleCompactionLeftovers();
    // Logs the file before its check starts, so the log's last line names the database in hand if
    // the check fails.
    const auto checking = [&](const QString& file) {
        log.Writelog(QLatin1String("initialise_client() checking ") + st.appSettings.SysPath + file);
        return st.appSettings.SysPath + file;
    };
    using Check = void (StartupServices::*)(const QString&);
    const std::pair<const char*, Check> checks[] = {
        {"kv_archive.mdb", &StartupServices::dbMake_check_Archive_database},
        {"kv_core_client.mdb", &StartupServices::dbMake_check_core_database},
        {"kv_message.mdb", &StartupServices::dbMake_check_message_database},
        {"kv_system.mdb", &StartupServices::database_check},
    };
    for (const auto& [file, check] : checks)
        (m_services.*check)(checking(QLatin1String(file)));

    createFolder(st.appSettings.SysPath + QLatin1String("Software Delivery"));
    log.Writelog(programFileName() + QLatin1String(" connecting to local resources "));

    // The cutoff is midnight seven days back, not the current time of day: at 14:30 on 15 March it
    // is 00:00 on 8 March. The message database is compacted before the purge and once more in the
    // loop below.
    if (st.appSettings.data_purge) {
        m_services.db_compact_and_repair_messages();
        m_services.purge_data(QDateTime(st.clock->now().date().addDays(-7), QTime(0, 0)));
    }
    for (const auto compact :
         {&StartupServices::db_compact_and_repair_archive, &StartupServices::db_compact_and_repair_core,
          &StartupServices::db_compact_and_repair_messages, &StartupServices::db_compact_and_repair_system})
        (m_services.*compact)();

    m_services.delete_connection_profiles();
    if (!st.appSettings.myprofileofflinemodemypid.isEmpty())
        m_services.db_get_user_profile(st.appSettings.myprofileofflinemodemypid, st.lUser);
    log.Writelog(programFileName() + QLatin1String(" getting database version "));
    m_services.db_load_db_version();
    m_services.db_load_servers();
}

void ClientStartup::applySwitches()
{
    AppState& st = m_state;
    const auto given = [&](const char* sw) { return st.cmdLine.contains(QLatin1String(sw)); };
    st.diags_active = given("/-diags");
    m_dataPurgeSwitch = given("/-datapurge");
    st.sip_disabled = given("/-nosip");
    st.citrix_mode = given("/-citrix");
    const bool programFolderMode = given("/-nonuserprofile");
    // The program folder mode wins when both switches are given, but either one skips the single
    // instance check, which is why the next line tests the raw switch again.
    st.roaming_profile = !programFolderMode && given("/-roamingprofile");
    m_skipSingleInstance = st.citrix_mode || programFolderMode || given("/-roamingprofile");
}

void ClientStartup::fixFolders()
{
    AppSettings& s = m_state.appSettings;
    // SysPath and LogPath end with "/" because file names are appended directly; progFilesPath
    // does not. This mode uses the program folder as it stands and creates nothing.
    if (m_state.cmdLine.contains(QLatin1String("/-nonuserprofile"))) {
        s.SysPath = m_state.programFolder + QLatin1Char('/');
        s.LogPath = s.SysPath;
        s.progFilesPath = m_state.programFolder;
        showPaths(QStringLiteral("/-nonuserprofile"));
        return;
    }

    QString base;
    if (m_state.roaming_profile)
        base = xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    else
        base = xdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    const QString dataRoot = base + kDataRoot;
    const QString programFilesRoot = base + kProgramFilesRoot;
    // Shows the roots before anything is created, so they can be read even if a folder below
    // cannot be made.
    if (m_state.roaming_profile && m_state.diags_active) {
        m_state.prompt->inform(Prompt::Icon::Information, QStringLiteral("/-roamingprofile"),
                               QLatin1String("appSettings.SysPath = ") + dataRoot + QLatin1String("\r\n") +
                                   QLatin1String("appSettings.progFilesPath = ") + programFilesRoot);
    }
    const QString version = product::versionFolder();

    // The desktop's own base folder may be missing on a new account; ours are made one level
    // at a time below it.
    if (!QDir().mkpath(base))
        throw StartupError(QStringLiteral("Path not found: %1").arg(base).toStdString());
    // Parents come first: createFolder makes one level only and throws when the parent is missing.
    createFolder(dataRoot);
    createFolder(dataRoot + QLatin1Char('/') + version);
    createFolder(programFilesRoot);
    createFolder(programFilesRoot + QLatin1Char('/') + version);
    s.progFilesPath = programFilesRoot + QLatin1Char('/') + version;
    s.LogPath = dataRoot + QLatin1Char('/') + version + QLatin1String("/Application Event Logs/");
    // chopped(1) drops the closing slash for the folder call only; LogPath itself keeps it.
    createFolder(s.LogPath.chopped(1));
    s.SysPath = dataRoot + QLatin1Char('/') + version + QLatin1String("/Dovrane/");
    createFolder(s.SysPath.chopped(1));
    showPaths(QStringLiteral("Paths Finalised"));
}

void ClientStartup::showPaths(const QString& title)
{
    if (!m_state.diags_active)
        return;
    const AppSettings& s = m_state.appSettings;
    m_state.prompt->inform(Prompt::Icon::Information, title,
                           QLatin1String("appSettings.SysPath = ") + s.SysPath + QLatin1String("\r\n") +
                               QLatin1String("appSettings.LogPath = ") + s.LogPath + QLatin1String("\r\n") +
                               QLatin1String("appSettings.progFilesPath = ") + s.progFilesPath);
}

void ClientStartup::createFolder(const QString& path)
{
    // An existing folder keeps its permissions; only a new one is restricted to its owner. A plain
    // file of that name does not count as a folder, so mkdir fails and the error is thrown.
    if (QDir(path).exists())
        return;
    if (!QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw StartupError(QStringLiteral("Path/File access error: %1").arg(path).toStdString());
}

void get_os_info(os_info_record& info)
{
    // Keeps the part before the first "|"; a name without one is kept whole. An empty result
    // leaves the caption already in info.
    const QString caption = QSysInfo::prettyProductName().section(QLatin1Char('|'), 0, 0);
    if (!caption.isEmpty())
        info.caption = caption;
    // Splits at dots only: "6.8.0-45-generic" gives major "6", minor "8" and build "0-45-generic".
    // With fewer than three parts, the remaining fields keep their values.
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    QString* fields[] = {&info.major, &info.minor, &info.build};
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        *fields[i] = parts[i];
}

// Compares the whole text of column 0, ignoring case, so "Main" matches "MAIN" but not "Main 2".
// The first of several equal rows wins; a null list and no match both give -1.
qint32 find_list_item_exact(const QAbstractItemModel* list, const QString& text)
{
    if (!list)
        return -1;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->index(row, 0).data().toString().compare(text, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

void on_own_profile_loaded() {}
