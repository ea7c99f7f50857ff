#pragma once

#include <QString>

#include <array>

struct AppState;

// What the profile dialog reads and changes outside the settings: the login request's user
// name and the host window's toolbar.
class LocalProfileHost
{
public:
    virtual ~LocalProfileHost() = default;
    // The user name typed at login (login_request.user_name).
    virtual QString login_user_name() const = 0;
    // The value of the toolbar button "autosign" in toolbar_state.
    virtual void set_autosign_state(qint16 value) = 0;
    virtual void toolbar_refresh() = 0;
};

// The logic of the user profile dialog frmLocalProfile.
class LocalProfile
{
public:
    static constexpr int kProfileBoxes = 12;

    LocalProfile(AppState& state, LocalProfileHost& host);

    // The read-only boxes txtlocalprofile 0 to 11.
    std::array<QString, kProfileBoxes> profileTexts() const;

    bool loading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }

    void chkAutosigniture_Click(bool checked);
    void ChkSynctime_Click(bool checked);
    void cmdApply_Click(const QString& signature, const QString& footer, bool autosignChecked);
    void Form_Unload();

private:
    AppState& m_state;
    LocalProfileHost& m_host;
    bool m_loading = false;
};
