<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>frmLogin</name>
    <message>
        <source>Dovrane Login</source>
        <translation>Dovrane Anmeldung</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>Registrierung</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Kennwort</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Remember Me</source>
        <translation>Angemeldet bleiben</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Registrieren</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>SSH Enabled</source>
        <translation>SSH aktiviert</translation>
    </message>
</context>
<context>
    <name>frmWarning</name>
    <message>
        <source>Warning !</source>
        <translation>Warnung !</translation>
    </message>
</context>
<context>
    <name>frmSessionBounce</name>
    <message>
        <source>Re-Connect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
</context>
<context>
    <name>frmLoginHotSettings</name>
    <message>
        <source>Login</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Kennwort:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>frmHotSettings</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>frmLocalProfile</name>
    <message>
        <source>User Profile</source>
        <translation>Benutzerprofil</translation>
    </message>
</context>
</TS>
