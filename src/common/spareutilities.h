#pragma once

#include <QString>

#include <vector>

class QUrl;
struct AppState;

// The http or https address with a host that a link names ("www." gets "http://" in front), or
// an empty URL: the one test of what may be opened as a web page.
QUrl webAddress(const QString& link);

// Small utility classes of the program.

// What became of a target handed to the desktop's opener.
enum class DesktopOpen
{
    Started,
    // Not a target that may be opened: nothing was started.
    Refused,
    // The target was fine, but the opener itself could not be started (none installed, say).
    OpenerNotStarted,
    // The target is longer than the system passes to a program: no opener can get it.
    LinkTooLong,
};

// Opens documents and links through the desktop, and fetches the start of the versions page.
class cls_inet
{
public:
    explicit cls_inet(AppState& state);

    // Opens sFile with the desktop's opener ("xdg-open"), in sDirectory. Only the operation
    // "open" of an http or https address (or "www." ...), or of a local file that
    // localFileRefusal lets through, is carried out; anything else is refused unlogged. An opener
    // that cannot be started, or cannot be given a target that long, is logged. The opener takes no
    // parameters and no window state: sParams and nShowCmd are not used.
    DesktopOpen openWithDesktop(const QString& sTopic, const QString& sFile, const QString& sDirectory);
    // The same, answering only whether the opener was started.
    bool launchBrowser(const QString& sTopic, const QString& sFile, const QString& sParams,
                       const QString& sDirectory, qint32 nShowCmd);

    // xData receives the first 1024 bytes of the versions page (the setting versions_url, http
    // or https), padded with blanks to 1024 characters; blanks alone when it cannot be fetched.
    void get_versions(QString& xData);

    static constexpr int kVersionsBytes = 1024;

private:
    AppState& m_state;
};

// One network adapter as the system reports it.
struct network_adapter
{
    QString description;
    QByteArray hardwareAddress;
    // Each address with its mask.
    std::vector<std::pair<QString, QString>> ipv4;
};

class cls_network
{
public:
    // The text of the system's last network adapter (loopback left out).
    QString getNetworkCardInfo() const;

    // description TAB hardware address TAB, then address TAB mask TAB for each address, of the
    // last adapter of the list.
    static QString describe(const std::vector<network_adapter>& adapters);
};
