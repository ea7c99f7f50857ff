#pragma once

#include <QString>

struct AppState;

// Moves the options between the settings file and `appSettings`. The record is the working
// copy; the file is read once at start-up and rewritten whole after every change.
class cls_settings
{
public:
    explicit cls_settings(AppState& state);

    void settings_save();
    void settings_load();

    // For the few writers that own a single key ("sip_volume", "randomPort", "randomPort_sql").
    bool write_key(const QString& section, const QString& key, const QString& value);

    QString filePath() const;

private:
    AppState& m_state;
};

// "Remember Me" on or off. The password is kept in the settings file only while it is on, as the
// login request holds it; the login request keeps it in memory for this run's reconnections.
void set_remember_me(AppState& state, bool on);

// The idle auto-logoff minutes of a menu choice: 5 × n up to 6, then 60 × (n − 6), in 16-bit
// arithmetic; false on overflow.
bool idle_choice_minutes(qint16 choice, qint32& minutes);
