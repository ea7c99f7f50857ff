#include "settings/localprofile.h"

#include "common/appstate.h"
#include "common/prompt.h"
#include "settings/settings.h"

namespace {

// Removes the blanks at both ends, and only blanks.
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

LocalProfile::LocalProfile(AppState& state, LocalProfileHost& host) : m_state(state), m_host(host) {}

std::array<QString, LocalProfile::kProfileBoxes> LocalProfile::profileTexts() const
{
    const user_profile& user = m_state.lUser;
    std::array<QString, kProfileBoxes> texts;
    texts[0] = trimBlanks(user.account_name);
    texts[1] = trimBlanks(m_host.login_user_name());
    texts[2] = trimBlanks(user.phone_1);
    texts[3] = yesNo(user.internal_sms);
    texts[4] = yesNo(user.external_sms);
    texts[5] = yesNo(user.reception_mode);
    texts[6] = user.found ? QStringLiteral("Valid") : QStringLiteral("Not Valid");
    texts[7] = user.public_id;
    texts[8] = trimBlanks(m_state.appSettings.SysPath);
    texts[9] = yesNo(user.quiet_mode);
    texts[10] = yesNo(user.silent_messages);
    texts[11] = yesNo(user.logon_alerting);
    return texts;
}

void LocalProfile::chkAutosigniture_Click(bool checked)
{
    m_state.appSettings.autosignSMS = checked;
}

void LocalProfile::ChkSynctime_Click(bool checked)
{
    m_state.appSettings.syncipservertime = checked;
    if (checked && !m_loading)
        m_state.prompt->inform(
            Prompt::Icon::Information, QLatin1String(product::kProductName),
            QStringLiteral("You will need to log off and log on again for this to take effect"));
}

void LocalProfile::cmdApply_Click(const QString& signature, const QString& footer, bool autosignChecked)
{
    m_host.set_autosign_state(autosignChecked ? 1 : 0);
    m_state.appSettings.autosigniture = signature;
    m_state.appSettings.signature_text =
        signature.isEmpty() ? QString() : QLatin1Char('(') + signature + QLatin1Char(')');
    m_state.appSettings.autofooter = footer;
    m_host.toolbar_refresh();
}

void LocalProfile::Form_Unload()
{
    cls_settings(m_state).settings_save();
}
