#pragma once

#include <QString>

class EventLog;
class QLineEdit;
class RecipientDirectory;
struct AppSettings;
struct user_profile;

// The composer's To box after it loses the focus: the checked list goes back into the box,
// black and plain when every entry is acceptable, red and bold otherwise. recipients_valid and
// the message box's length limit are set; an empty box changes nothing. A failing lookup ends
// the check with a log line.
void process_new_message_names(QLineEdit& toBox, QLineEdit& messageBox, bool& recipients_valid,
                               const user_profile& lUser, const AppSettings& settings,
                               RecipientDirectory& directory, EventLog& log);
