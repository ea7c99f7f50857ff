<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>frmLogin</name>
    <message>
        <source>Login</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>SYSTEM</source>
        <translation>SYSTEM-Ü</translation>
    </message>
</context>
<context>
    <name>frmOther</name>
    <message>
        <source>User Name</source>
        <translation>Nutzer</translation>
    </message>
</context>
</TS>
