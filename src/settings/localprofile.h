#pragma once

#include <QString>

#include <array>

struct AppState;

// What the profile dialog reaches of the host window: the user name typed at login and the
// toolbar's "autosign" button.
class ProfileHost
{
public:
    virtual ~ProfileHost() = default;
    // login_request.user_name.
    virtual QString login_user_name() const = 0;
    // The value of the "autosign" element of toolbar_state.
    virtual void set_autosign_state(qint16 value) = 0;
    virtual void toolbar_refresh() = 0;
};

// The logic of the user profile dialog frmLocalProfile: it holds what the dialog's boxes show
// and takes the operator's clicks.
class LocalProfile
{
public:
    // The read-only boxes txtlocalprofile 0 to 11.
    static constexpr int kProfileBoxes = 12;

    LocalProfile(AppState& state, ProfileHost& host);

    void Form_Load();
    // The window's translation pass comes first.
    void Form_Activate();
    void Form_Unload();

    bool loading() const { return m_loading; }
    QString profileText(int index) const { return m_texts[size_t(index)]; }
    QString signature() const { return m_signature; }
    QString footer() const { return m_footer; }
    bool autosignChecked() const { return m_autosign; }
    bool syncChecked() const { return m_sync; }

    void chkAutosigniture_Click(bool checked);
    void ChkSynctime_Click(bool checked);
    // signature and footer are the texts of the two editable boxes.
    void cmdApply_Click(const QString& signature, const QString& footer);

private:
    AppState& m_state;
    ProfileHost& m_host;
    bool m_loading = false;
    std::array<QString, kProfileBoxes> m_texts;
    QString m_signature;
    QString m_footer;
    bool m_autosign = false;
    bool m_sync = false;
};
