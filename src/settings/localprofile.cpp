/*
 * Holds the logic behind the user profile dialog, apart from its widgets. Form_Load raises the
 * loading flag and copies the user record and the options into members; Form_Activate drops the
 * flag. The two check box handlers write to appSettings at once, whereas the signature and footer
 * reach it only through cmdApply_Click. Form_Unload then saves the options to the settings file.
 */
#include "settings/localprofile.h"

#include "common/appstate.h"
#include "common/prompt.h"
#include "settings/settings.h"

namespace {

// Removes blanks at both ends, and nothing else.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

LocalProfile::LocalProfile(AppState& state, ProfileHost& host) : m_state(state), m_host(host) {}

void LocalProfile::Form_Load()
{
    // Raised first, because the sync handler called at the end of this method tests it.
    m_loading = true;
    const user_profile& user = m_state.lUser;
    m_texts[0] = trimBlanks(user.account_name);
    m_texts[1] = trimBlanks(m_host.login_user_name());
    m_texts[2] = trimBlanks(user.phone_1);
    m_texts[3] = yesNo(user.internal_sms);
    m_texts[4] = yesNo(user.external_sms);
    m_texts[5] = yesNo(user.reception_mode);
    m_texts[6] = user.found ? QStringLiteral("Valid") : QStringLiteral("Not Valid");
    m_texts[7] = user.public_id;
    m_texts[8] = trimBlanks(m_state.appSettings.SysPath);
    m_texts[9] = yesNo(user.quiet_mode);
    m_texts[10] = yesNo(user.silent_messages);
    m_texts[11] = yesNo(user.logon_alerting);

    const AppSettings& s = m_state.appSettings;
    m_signature = s.autosigniture;
    m_autosign = s.autosignSMS;
    m_footer = s.autofooter;
    // Checking the box runs its handler; the loading flag keeps its message back.
    if (s.syncipservertime)
        ChkSynctime_Click(true);
}

void LocalProfile::Form_Activate()
{
    // Until this runs after Form_Load, ticking the sync box gives no message.
    m_loading = false;
}

void LocalProfile::Form_Unload()
{
    cls_settings(m_state).settings_save();
}

void LocalProfile::chkAutosigniture_Click(bool checked)
{
    m_autosign = checked;
    m_state.appSettings.autosignSMS = checked;
}

void LocalProfile::ChkSynctime_Click(bool checked)
{
    // The option changes at once in memory; the message appears only when it is switched on, not
    // off.
    m_sync = checked;
    m_state.appSettings.syncipservertime = checked;
    if (checked && !m_loading)
        m_state.prompt->inform(
            Prompt::Icon::Information, QLatin1String(product::kProductName),
            QStringLiteral("You will need to log off and log on again for this to take effect"));
}

void LocalProfile::cmdApply_Click(const QString& signature, const QString& footer)
{
    m_host.set_autosign_state(m_autosign ? 1 : 0);
    m_signature = signature;
    m_footer = footer;
    // The signature is kept twice: as typed, for the edit box, and in parentheses, so that JS
    // gives (JS). An empty signature stays empty instead of becoming a bare pair of parentheses.
    AppSettings& s = m_state.appSettings;
    s.autosigniture = signature;
    s.signature_text = signature.isEmpty() ? QString() : QLatin1Char('(') + signature + QLatin1Char(')');
    s.autofooter = footer;
    m_host.toolbar_refresh();
}
