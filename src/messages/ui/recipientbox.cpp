/*
 * Carries the result of check_recipient_list into the composer's widgets: the tidied list and its
 * look into the To box, the length left for the text into the message box.
 */
#include "messages/ui/recipientbox.h"

#include "common/eventlog.h"
#include "common/records.h"
#include "messages/recipients.h"

#include <QLineEdit>

#include <exception>

void process_new_message_names(QLineEdit& toBox, QLineEdit& messageBox, bool& recipients_valid,
                               const user_profile& lUser, const AppSettings& settings,
                               RecipientDirectory& directory, EventLog& log)
{
    try {
        // The lookups run before anything is changed, so one that throws leaves the box, the flag
        // and the limit as they were.
        const auto check = check_recipient_list(toBox.text(), lUser.external_sms, settings.autosignSMS,
                                                settings.signature_text, directory);
        if (!check)
            return;
        recipients_valid = check->valid;
        toBox.setText(check->text);
        QPalette palette = toBox.palette();
        palette.setColor(QPalette::Text, check->valid ? Qt::black : Qt::red);
        toBox.setPalette(palette);
        QFont font = toBox.font();
        font.setBold(!check->valid);
        toBox.setFont(font);
        // A 158-character signature with a mobile contact gives 160 - 158 - 5 = -3, which becomes
        // 0. A lower limit also cuts text already in the box.
        messageBox.setMaxLength(std::max(0, check->maxTextLength));
    } catch (const std::exception& e) {
        log.log_function_error(QString::fromUtf8(e.what()), QStringLiteral("process_new_message_names"),
                               toBox.text());
    }
}
