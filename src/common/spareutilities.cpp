/*
 * Hands web addresses and local files to the desktop's opener, fetches the start of a web page,
 * and writes a network adapter as tab-separated text. A target passes webAddress() or the local
 * file test before the launcher in the shared AppState gets it, and failed starts go to that
 * state's log. The page fetch blocks its caller, but runs an event loop while it waits.
 */
#include "common/spareutilities.h"

#include "common/appstate.h"
#include "common/cp1252.h"
#include "common/eventlog.h"
#include "common/launcher.h"
#include "common/openablefile.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// Bounds the whole fetch, not the silence between two pieces of data.
constexpr int kFetchTimeoutMs = 10'000;
// What the system answers when it has no adapter to list.
constexpr int kNoAdapterError = 232;

// QUrl stores the scheme in lower case, so "HTTP" passes too.
bool isWebAddress(const QUrl& url)
{
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// The target the opener may be given, or empty when it is not one to open.
QString openableTarget(const QString& file)
{
    // The web test comes first; what fails it is tried as a local path. An empty result means
    // refused.
    if (const QUrl url = webAddress(file); !url.isEmpty())
        return url.toString(QUrl::FullyEncoded);
    if (localFileRefusal(file).isEmpty())
        return QFileInfo(file).canonicalFilePath();
    return {};
}

} // namespace

QUrl webAddress(const QString& link)
{
    QString address = link.trimmed();
    if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address.prepend(QLatin1String("http://"));
    // Strict mode makes a malformed address invalid, where the default mode would try to repair
    // it.
    const QUrl url(address, QUrl::StrictMode);
    return isWebAddress(url) ? url : QUrl();
}

cls_inet::cls_inet(AppState& state) : m_state(state) {}

DesktopOpen cls_inet::openWithDesktop(const QString& sTopic, const QString& sFile, const QString& sDirectory)
{
    if (sTopic.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return DesktopOpen::Refused;
    const QString target = openableTarget(sFile);
    if (target.isEmpty())
        return DesktopOpen::Refused;
    Launcher::Request request;
    request.program = QStringLiteral("xdg-open");
    request.arguments = {target};
    request.workingDirectory = sDirectory;
    // Both failures are logged here with the target cut; Failed leaves the switch for the message
    // below it.
    switch (m_state.launcher->startDetached(request)) {
    case Launcher::Start::Started:
        return DesktopOpen::Started;
    case Launcher::Start::ArgumentsTooLong:
        m_state.log->Writelog(QStringLiteral("launchBrowser() link too long to open with %1: %2")
                                  .arg(request.program, cutForLog(target)));
        return DesktopOpen::LinkTooLong;
    case Launcher::Start::Failed:
        break;
    }
    m_state.log->Writelog(QStringLiteral("launchBrowser() %1 could not be started for %2")
                              .arg(request.program, cutForLog(target)));
    return DesktopOpen::OpenerNotStarted;
}

bool cls_inet::launchBrowser(const QString& sTopic, const QString& sFile, const QString&,
                             const QString& sDirectory, qint32)
{
    return openWithDesktop(sTopic, sFile, sDirectory) == DesktopOpen::Started;
}

// Returns after the page ends, kVersionsBytes have come or the timeout has passed. Other events of
// the calling thread are handled during the wait, so its slots can run before this returns.
void cls_inet::get_versions(QString& xData)
{
    QByteArray page;
    const QUrl url(m_state.appSettings.versions_url);
    if (isWebAddress(url)) {
        QNetworkAccessManager network;
        // Connects directly, whatever proxy the application or the system has set.
        network.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Corvane Systems Client"));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
        QNetworkReply* reply = network.get(request);
        QEventLoop loop;
        // With the loop as context, a timer still pending is dropped when the loop goes out of
        // scope.
        QTimer::singleShot(kFetchTimeoutMs, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            // Reads only what is still missing: after a piece of 700 bytes, at most 324 more are
            // taken.
            page += reply->read(kVersionsBytes - page.size());
            if (page.size() >= kVersionsBytes)
                loop.quit();
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Takes what is left when the loop ended; with a full page this asks for 0 bytes. What
        // came before a timeout is kept.
        page += reply->read(kVersionsBytes - page.size());
        // Stops a transfer that the size limit or the timeout left running.
        reply->abort();
        delete reply;
    }
    // A text of 700 characters gets 324 blanks; an empty page becomes blanks alone.
    xData = cp1252::toUnicode(page).leftJustified(kVersionsBytes, QLatin1Char(' '));
}

QString cls_network::describe(const std::vector<network_adapter>& adapters)
{
    if (adapters.empty())
        return QLatin1String("GetAdaptersInfo sizing failed with error ") + QString::number(kNoAdapterError);
    const network_adapter& last = adapters.back();
    QStringList bytes;
    // The cast to quint8 keeps bytes from 0x80 up from turning negative. Digits are not padded:
    // bytes 00 1A 0B give "0-1A-B".
    for (const char byte : last.hardwareAddress)
        bytes << QString::number(quint8(byte), 16).toUpper();
    QString text =
        last.description.trimmed() + QLatin1Char('\t') + bytes.join(QLatin1Char('-')) + QLatin1Char('\t');
    // Each mask is followed by a tab, so the text ends in one; without addresses it ends after the
    // hardware address.
    for (const auto& [address, mask] : last.ipv4)
        text += address + QLatin1Char('\t') + mask + QLatin1Char('\t');
    return text;
}

QString cls_network::getNetworkCardInfo() const
{
    std::vector<network_adapter> adapters;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (nic.type() == QNetworkInterface::Loopback)
            continue;
        network_adapter adapter;
        adapter.description = nic.humanReadableName();
        // Turns the colon-separated hex text back into raw bytes, the form describe() takes. An
        // adapter without a hardware address keeps an empty array.
        for (const QString& part : nic.hardwareAddress().split(QLatin1Char(':'), Qt::SkipEmptyParts))
            adapter.hardwareAddress.append(char(part.toUInt(nullptr, 16)));
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            // Other address families are left out, but the adapter is still listed and can be the
            // last one, which describe() shows.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                adapter.ipv4.emplace_back(entry.ip().toString(), entry.netmask().toString());
        }
        adapters.push_back(std::move(adapter));
    }
    return describe(adapters);
}
