#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct AppState;
class LocalData;

// The login window without its widgets: the two faces (login and first-run registration),
// their fields as the operator sees them, and what confirming each face does. The window
// binds its controls to these fields and calls the handlers.
class LoginForm
{
public:
    LoginForm(AppState& state, LocalData& data);

    // Loading: the language packs found (display and pack names, entry for entry), then the
    // faces filled from the settings.
    void Form_Load(const QStringList& languageNames, const QStringList& languagePacks);

    // True when the host window is to be loaded now (the remembered login).
    bool Form_Activate();
    // Each returns true when the host window is to be loaded.
    bool cmdOK_Click();
    bool regOk_Click();
    void cboServers_Click(int position);
    void chkSSHenabled_Click(bool ticked);
    void cmdManual_Click();
    // True when the program ends.
    bool regCancel_Click();

    // Login face.
    QStringList serverNames;
    std::vector<qint16> serverItemData;
    int serverPosition = -1;
    QString userName;
    QString password;
    bool rememberMe = false;
    QStringList languageNames;
    QStringList languagePacks;
    int languagePosition = -1;

    // Registration face.
    QString regServerIP;
    QString regPort = QStringLiteral("6671");
    QString regUserName;
    QString regPassword;
    bool sshEnabled = false;
    QString sshPassword;
    QString sshPort = QStringLiteral("3316");

    bool registrationFace = false;
    QString caption = QStringLiteral("Dovrane Login");
    QString versionText;

private:
    void initialise_login();
    QString rememberedText(const QString& stored) const;
    void log(const QString& text) const;
    void showError(const QString& text) const;

    AppState& m_state;
    LocalData& m_data;
    bool m_fillingLists = false;
    bool m_autoLogin = false;
};
