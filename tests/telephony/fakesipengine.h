/*
 * Stands in for the SIP engine in tests by writing each command as a line of text into one list.
 * Commands and property setters all pass through op(), which records first and then throws if the
 * test has marked that operation as failing. Getters and device lists are not recorded and return
 * plain values, some of which a test can set directly.
 */
#pragma once

#include "telephony/sipengine.h"

#include <QRegularExpression>
#include <QSet>

// An engine that records each operation in order and fails the ones it is told to.
class FakeSipEngine final : public SipEngine
{
public:
    void applyConfig() override { op(QStringLiteral("apply")); }
    void initialise() override { op(QStringLiteral("initialise")); }
    qint32 startCall(const QString& address, const QString& tag) override
    {
        // Recorded before the id is returned; if "call" is set to fail, the caller gets the
        // exception and no id.
        op(QStringLiteral("call ") + address + QLatin1Char(' ') + tag);
        return nextConnectionId;
    }
    void hangUp(qint32 connectionId) override { op(QStringLiteral("hangUp %1").arg(connectionId)); }
    void sendTextMessage(const QString& address, const QString& text, int flags) override
    {
        op(QStringLiteral("message %1 %2 %3").arg(address, text).arg(flags));
    }
    void releaseLine(int lineId) override { op(QStringLiteral("releaseLine %1").arg(lineId)); }

    int PlaybackVolume() const override { return volume; }
    void setPlaybackVolume(int v) override
    {
        // The order matters here and in the two setters below: when op() throws, the old value
        // stays, as for a setting the engine refused.
        op(QStringLiteral("PlaybackVolume=%1").arg(v));
        volume = v;
    }
    int PlaybackMuted() const override { return playbackMuted; }
    void setPlaybackMuted(int m) override
    {
        op(QStringLiteral("PlaybackMuted=%1").arg(m));
        playbackMuted = m;
    }
    int RecordMuted() const override { return recordMuted; }
    void setRecordMuted(int m) override
    {
        op(QStringLiteral("RecordMuted=%1").arg(m));
        recordMuted = m;
    }

    QStringList speakerDevices() const override
    {
        return {QStringLiteral("Default"), QStringLiteral("Null Output")};
    }
    QStringList microphoneDevices() const override
    {
        return {QStringLiteral("Default"), QStringLiteral("Null Input")};
    }
    QStringList networkInterfaces() const override { return interfaces; }
    QStringList videoDevices() const override { return {QStringLiteral("Default")}; }

    // Gives tests the listener, so they can raise engine events themselves.
    SipEngineListener* events() const { return listener(); }

    QStringList ops;
    // Operations, by the text before their first blank or "=", that throw.
    QSet<QString> failing;
    QStringList interfaces = {QStringLiteral("lo - 127.0.0.1"), QStringLiteral("eth0 - 10.0.0.12")};
    qint32 nextConnectionId = 7;
    int volume = 0;
    int playbackMuted = 0;
    int recordMuted = 0;

private:
    void op(const QString& text)
    {
        // Comes before the throw, so a failed operation still shows up in ops.
        ops << text;
        // Cuts the text at the first blank or equals sign: "hangUp 7" gives "hangUp" and
        // "PlaybackVolume=40" gives "PlaybackVolume". An operation therefore fails whatever its
        // arguments are.
        const QString name = text.section(QRegularExpression(QStringLiteral("[ =]")), 0, 0);
        if (failing.contains(name))
            throw SipError((name + QStringLiteral(" failed")).toStdString());
    }
};
