#pragma once

#include "common/records.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// A scenario drives the scripted alerting server, one command a line:
//
//   expect_connect [timeout=MS]            wait for the client to connect (again)
//   expect CODE [N=VALUE]... [fields=N] [timeout=MS]
//                                          the next packet has this code, field N equals VALUE
//                                          and it has N fields in all
//   send FIELD...                          one packet: the fields joined by TAB, then NUL
//   raw BYTES [pieces=N,N,...] [delay=MS]  bytes as they are (no NUL added), written in
//                                          pieces of those sizes with a pause between them
//   rawfile PATH [pieces=...] [delay=MS]   the same with a file's bytes
//   sleep MS                               pause; what the client sends is kept for expect
//   silent MS                              pause and answer nothing; what the client sends
//                                          meanwhile is recorded but not kept for expect
//   close                                  the server closes the connection
//   expect_close [timeout=MS]              the client closes the connection
//   heartbeat MS [timeout=MS]              hold the link until the client closes it: after each
//                                          MS send HLO and take its ACK within the timeout;
//                                          what else the client sends is recorded but not kept
//                                          for expect
//   hold CUE                               pause until the program that runs the server gives
//                                          the cue (a test, once its client stands where the
//                                          next packets are to find it)
//
// Arguments are separated by blanks; "..." quotes one with blanks or an empty one. In an
// argument \t \n \r \0 \\ \" and \xHH stand for those bytes, everything else is taken as
// Windows-1252 text. These are replaced inside an argument:
//   {scramble:TEXT}  TEXT scrambled and hex-encoded as the server sends credentials
//   {crc32:PATH}     the file's CRC-32 as the wire writes it;  {size:PATH} its size
//   {date} {time}    in "send": the date "yyyy/MM/dd" and time "HH:mm:ss" when it is sent
// Paths are relative to the scenario's folder. "#" starts a comment line. Timeouts default
// to 5000 ms.
struct ScenarioStep
{
    enum class Kind
    {
        ExpectConnect,
        Expect,
        Send,
        Raw,
        Sleep,
        Silent,
        Close,
        ExpectClose,
        Heartbeat,
        Hold,
    };
    struct FieldCheck
    {
        int field;
        QByteArray value;
    };

    Kind kind = Kind::Sleep;
    int line = 0;
    QString source;
    // Of expect; hold's cue.
    QByteArray code;
    std::vector<FieldCheck> checks;
    int fieldCount = -1;
    int timeoutMs = 5000;
    // The packet of "send" (NUL included, {date} and {time} still to fill) or the bytes of "raw".
    QByteArray bytes;
    QList<int> pieces;
    int delayMs = 0;
    // Of sleep and silent; heartbeat's time between two HLO.
    int durationMs = 0;
};

struct ScenarioOptions
{
    QString baseFolder;
    crypto_constants crypto;
    // The pauses (sleep, silent, heartbeat) are played this many times faster; the timeouts of
    // the waits for the client keep their length.
    int speed = 1;
};

// The steps of the scenario text, or nullopt with the line and its fault in error.
std::optional<std::vector<ScenarioStep>> parseScenario(const QString& text, const ScenarioOptions& options,
                                                       QString* error);
// The longest the server pauses at the step of its own accord: a sleep or a silence in full, and
// at most one pause after each listed piece of a packet. None for a heartbeat, whose pauses last
// as long as the client holds the link.
qint64 pauseMs(const ScenarioStep& step);
