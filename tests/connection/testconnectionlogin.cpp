// The login window's logic: remembered logins, validation, registration, lists.
#include "common/appstate.h"
#include "connection/loginform.h"
#include "connectiontestkit.h"
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace connection_testkit;
using testing_support::TestState;

namespace {

// Fixture with two listed servers, Alpha and Beta, and one program state that outlives the forms
// built on it. Tests fill a form's fields, press its buttons and read the outcome from the state,
// the recorded prompts or the settings file. A second form on the same state still sees the first
// one's settings unless restart() comes between them.
class LoginWindow : public ::testing::Test
{
protected:
    LoginWindow()
    {
        for (const char* name : {"Alpha", "Beta"}) {
            server_record entry;
            entry.server_name = QLatin1String(name);
            entry.server_ip = QStringLiteral("10.0.0.") + QString::number(recorder.servers.size() + 1);
            entry.server_port = QStringLiteral("6671");
            recorder.servers.push_back(entry);
        }
    }

    // Both language lists are empty here; the test about language packs calls Form_Load itself.
    std::unique_ptr<LoginForm> load()
    {
        auto form = std::make_unique<LoginForm>(ts.state, recorder);
        form->Form_Load({}, {});
        return form;
    }

    // What a new start of the program reads from the settings file.
    void restart()
    {
        // Only the two paths are carried over, because they lead to the settings file. Every other
        // setting falls back to its default before the load, so a value seen afterwards cannot be
        // a leftover in memory. The login request and the connections in the state are not reset.
        AppSettings fresh;
        fresh.SysPath = ts.state.appSettings.SysPath;
        fresh.LogPath = ts.state.appSettings.LogPath;
        ts.state.appSettings = fresh;
        cls_settings(ts.state).settings_load();
    }

    TestState ts;
    RecordingServices recorder;
};

TEST_F(LoginWindow, RememberedLoginLogsInByItselfNextTime)
{
    auto form = load();
    // Positions count from 0, so 1 is Beta, 10.0.0.2.
    form->cboServers_Click(1);
    form->userName = QStringLiteral("alice");
    // The trailing blank is deliberate: the login request must carry it unchanged, while the
    // password read back after a restart has lost it and kept the inner blank.
    form->password = QStringLiteral("pw x ");
    form->rememberMe = true;
    ASSERT_TRUE(form->cmdOK_Click());
    EXPECT_EQ(ts.state.login_request.password, QStringLiteral("pw x "));
    EXPECT_EQ(ts.state.login_request.server_ip, QStringLiteral("10.0.0.2"));
    EXPECT_TRUE(ts.state.login_request.server_chosen);
    EXPECT_EQ(ts.state.wsConn[0].server_name, QStringLiteral("Beta"));
    const QString file = cls_settings(ts.state).filePath();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Searching without the trailing blank finds the plain password whether or not the blank was
    // written.
    EXPECT_FALSE(QString::fromLatin1(testing_support::readFile(file)).contains(QStringLiteral("pw x")));

    restart();
    form = load();
    EXPECT_EQ(form->userName, QStringLiteral("alice"));
    EXPECT_EQ(form->password, QStringLiteral("pw x"));
    EXPECT_EQ(form->serverPosition, 1);
    // True means the login went ahead without the operator; without a stored password the same
    // call returns false.
    EXPECT_TRUE(form->Form_Activate());
}

TEST_F(LoginWindow, UnrememberedPasswordIsAskedAgain)
{
    auto form = load();
    form->userName = QStringLiteral("alice");
    form->password = QStringLiteral("pw");
    ASSERT_TRUE(form->cmdOK_Click());
    restart();
    form = load();
    EXPECT_EQ(form->userName, QStringLiteral("alice"));
    EXPECT_TRUE(form->password.isEmpty());
    EXPECT_FALSE(form->Form_Activate());
    // A missing password at activation just leaves the window waiting; only OK complains about it.
    EXPECT_TRUE(ts.prompt.shown.empty());
}

TEST_F(LoginWindow, MissingPasswordIsRefusedAndNothingSaved)
{
    auto form = load();
    form->userName = QStringLiteral("alice");
    EXPECT_FALSE(form->cmdOK_Click());
    // Stops the test here if there is no prompt, since the next line indexes the list.
    ASSERT_EQ(ts.prompt.shown.size(), 1u);
    EXPECT_EQ(ts.prompt.shown[0].text, QStringLiteral("You must supply a user name and password to login"));
    EXPECT_FALSE(QFile::exists(cls_settings(ts.state).filePath()));
}

// A core file rebuilt empty leaves no server to choose: OK tells the operator so, as it tells of
// a missing password, and saves nothing.
TEST_F(LoginWindow, NoServerToChooseIsRefusedAndNothingSaved)
{
    recorder.servers.clear();
    auto form = load();
    form->userName = QStringLiteral("alice");
    // Name and password are both filled in, so the missing server is the only reason left to
    // refuse.
    form->password = QStringLiteral("pw");
    EXPECT_FALSE(form->cmdOK_Click());
    ASSERT_EQ(ts.prompt.shown.size(), 1u);
    EXPECT_EQ(ts.prompt.shown[0].icon, Prompt::Icon::Information);
    EXPECT_EQ(ts.prompt.shown[0].text, QStringLiteral("You must choose a server to login"));
    EXPECT_FALSE(ts.state.login_request.server_chosen);
    EXPECT_FALSE(QFile::exists(cls_settings(ts.state).filePath()));
}

TEST_F(LoginWindow, RegistrationFaultsAreListedInOrderAfterTheTunnelSettingsAreTaken)
{
    // Set before load(), as the form takes its registration face and caption while loading.
    ts.state.registration_mode = true;
    auto form = load();
    EXPECT_TRUE(form->registrationFace);
    EXPECT_EQ(form->caption, QStringLiteral("Registration"));
    EXPECT_EQ(form->regPort, QStringLiteral("6671"));
    // The tunnel takes over port 6671 and the registration port moves up to 6672; switching it off
    // gives 6671 back and empties the tunnel's port.
    form->chkSSHenabled_Click(true);
    EXPECT_EQ(form->sshPort, QStringLiteral("6671"));
    EXPECT_EQ(form->regPort, QStringLiteral("6672"));
    form->chkSSHenabled_Click(false);
    EXPECT_EQ(form->regPort, QStringLiteral("6671"));
    EXPECT_TRUE(form->sshPort.isEmpty());

    form->chkSSHenabled_Click(true);
    // One bad port plus the untouched, empty name and password give three faults, reported
    // together in a single prompt.
    form->regPort = QStringLiteral("abc");
    EXPECT_FALSE(form->regOk_Click());
    ASSERT_EQ(ts.prompt.shown.size(), 1u);
    EXPECT_EQ(ts.prompt.shown[0].text,
              QStringLiteral("Port Address is invalid\r\nUser Name is invalid\r\nPassword is invalid\r\n"));
    // The refusal does not undo the tunnel settings: even the invalid "abc" has already reached
    // them.
    EXPECT_TRUE(ts.state.appSettings.ssh.enabled);
    EXPECT_EQ(ts.state.appSettings.ssh.lport, QStringLiteral("abc"));
    EXPECT_TRUE(form->regCancel_Click()) << "cancel ends a first run";
}

TEST_F(LoginWindow, RegistrationFillsTheRequestAndTheConnection)
{
    auto form = load();
    // Reaches the registration face from an ordinary login, so the caption stays that of the login
    // window.
    form->cmdManual_Click();
    EXPECT_TRUE(form->registrationFace);
    EXPECT_EQ(form->caption, QStringLiteral("Dovrane Login"));
    form->regServerIP = QStringLiteral("192.0.2.7");
    form->regUserName = QStringLiteral("bob");
    form->regPassword = QStringLiteral("pw");
    // A value other than 0, so that the 0 expected below can only come from regOk_Click().
    ts.state.lUser.db_version = 3.5;
    ASSERT_TRUE(form->regOk_Click());
    EXPECT_EQ(ts.state.login_request.user_name, QStringLiteral("bob"));
    EXPECT_EQ(ts.state.wsConn[0].server_ip, QStringLiteral("192.0.2.7"));
    // The test never enters a port; 6671 is what the form offered.
    EXPECT_EQ(ts.state.wsConn[0].server_port, QStringLiteral("6671"));
    EXPECT_EQ(ts.state.lUser.db_version, 0);
    EXPECT_TRUE(ts.state.registration_mode);
}

TEST_F(LoginWindow, OnlyThisProgramsLanguagePacksAreOffered)
{
    ts.state.appSettings.userlanguage = QStringLiteral("Deutsch");
    LoginForm form(ts.state, recorder);
    // The lists run in parallel. "Deutsch" is at index 2 here, but dropping other_fr with its
    // "Francais" moves it to 1, the position expected below.
    form.Form_Load({QStringLiteral("English"), QStringLiteral("Francais"), QStringLiteral("Deutsch")},
                   {QStringLiteral("dovrane_en"), QStringLiteral("other_fr"), QStringLiteral("dovrane_de")});
    EXPECT_EQ(form.languagePacks, (QStringList{QStringLiteral("dovrane_en"), QStringLiteral("dovrane_de")}));
    EXPECT_EQ(form.languagePosition, 1);
    form.userName = QStringLiteral("a");
    form.password = QStringLiteral("b");
    ASSERT_TRUE(form.cmdOK_Click());
    // The setting stores the pack's name, not the language name shown beside it.
    EXPECT_EQ(ts.state.appSettings.language, QStringLiteral("dovrane_de"));
    EXPECT_TRUE(ts.logTexts().contains(QStringLiteral("dovrane Removing lpk name  =  other_fr")));
}

} // namespace
