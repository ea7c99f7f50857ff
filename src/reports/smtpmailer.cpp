#include "reports/smtpmailer.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// The sockets of one transfer, so that another thread can end every wait on them at once:
// libcurl blocks on the server's answer to the final dot and to QUIT, out of reach of its own
// progress checks.
class TransferStop
{
public:
    enum class Why
    {
        Running,
        Abandoned,
        TimedOut
    };

    curl_socket_t open(const curl_sockaddr& address)
    {
        std::lock_guard lock(m_mutex);
        if (m_why != Why::Running)
            return CURL_SOCKET_BAD;
        const curl_socket_t s = ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
        if (s != CURL_SOCKET_BAD)
            m_sockets.push_back(s);
        return s;
    }
    int close(curl_socket_t s)
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_sockets, s);
        return ::close(s);
    }
    // The descriptors stay libcurl's to close; shut down, each wait on them ends.
    void shutDown()
    {
        std::lock_guard lock(m_mutex);
        for (const curl_socket_t s : m_sockets)
            ::shutdown(s, SHUT_RDWR);
    }
    void stop(Why why)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_why == Why::Running)
                m_why = why;
        }
        shutDown();
    }
    Why why() const
    {
        std::lock_guard lock(m_mutex);
        return m_why;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<curl_socket_t> m_sockets;
    Why m_why = Why::Running;
};

namespace {

struct Upload
{
    QByteArray bytes;
    qsizetype at = 0;
    std::function<void(int)> progress;
    TransferStop* stop = nullptr;
    int lastPercent = -1;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* data)
{
    auto* upload = static_cast<Upload*>(data);
    const size_t room = size * count;
    const size_t left = size_t(upload->bytes.size() - upload->at);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->bytes.constData() + upload->at, n);
    upload->at += qsizetype(n);
    return n;
}

// Also the way out of the waits that no socket ends (the name lookup): non-zero aborts.
int reportProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* upload = static_cast<Upload*>(data);
    if (upload->stop->why() != TransferStop::Why::Running)
        return 1;
    const int percent = upload->bytes.isEmpty() ? 100 : int(upload->at * 100 / upload->bytes.size());
    if (percent != upload->lastPercent) {
        upload->lastPercent = percent;
        upload->progress(percent);
    }
    return 0;
}

curl_socket_t openSocket(void* stop, curlsocktype, curl_sockaddr* address)
{
    return static_cast<TransferStop*>(stop)->open(*address);
}

int closeSocket(void* stop, curl_socket_t s)
{
    return static_cast<TransferStop*>(stop)->close(s);
}

// One whole SMTP attempt; the empty text when the server took the mail.
QString transfer(const smtp_mail& mail, const CurlMailer::Timeouts& timeouts, TransferStop& stop,
                 const std::function<void(int)>& progress)
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready)
        return QStringLiteral("The mail library could not start");
    CURL* curl = curl_easy_init();
    if (!curl)
        return QStringLiteral("The mail library could not start");
    char errors[CURL_ERROR_SIZE] = {};
    Upload upload{mail.message, 0, progress, &stop};
    curl_slist* recipients = nullptr;
    for (const QString& r : mail.recipients)
        recipients = curl_slist_append(recipients, ('<' + r.toUtf8() + '>').constData());
    const QByteArray url = mail.url.toUtf8();
    const QByteArray sender = '<' + mail.sender.toUtf8() + '>';
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (mail.url.startsWith(QLatin1String("smtp://"))) {
        // TLS whenever the server offers it, the clear text otherwise, as before. The certificate
        // goes unchecked here: the session still hides the report from onlookers, and a server
        // that took mail in the clear must not start failing over a certificate of its own
        // making. "smtps://" keeps every check.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &upload);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &stop);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &stop);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connectMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeouts.transferMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An attempt that ends during a name lookup that never answers (abandoned, or out of time)
    // leaves the lookup to end by itself: the cleanup would wait for it, and an exit with it.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    const CURLcode result = curl_easy_perform(curl);
    // After a failure the server may never answer QUIT either: the connection just ends.
    if (result != CURLE_OK)
        stop.shutDown();
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (stop.why() == TransferStop::Why::TimedOut)
        return QStringLiteral("Operation timed out after %1 milliseconds").arg(timeouts.transferMs);
    if (result == CURLE_OK)
        return {};
    const QString why = QString::fromUtf8(errors).trimmed();
    return why.isEmpty() ? QString::fromUtf8(curl_easy_strerror(result)) : why;
}

} // namespace

CurlMailer::CurlMailer(Timeouts timeouts, QObject* parent) : SmtpMailer(parent), m_timeouts(timeouts)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_stop)
            m_stop->stop(TransferStop::Why::TimedOut);
    });
}

CurlMailer::~CurlMailer()
{
    abandon();
    if (m_thread)
        m_thread->wait();
}

void CurlMailer::abandon()
{
    if (!m_running)
        return;
    m_stop->stop(TransferStop::Why::Abandoned);
    m_deadline.stop();
    ++m_attempt;
    m_running = false;
}

bool CurlMailer::send(const smtp_mail& mail)
{
    if (m_running)
        return false;
    // Done, or abandoned and ending at once.
    if (m_thread)
        m_thread->wait();
    emit status(QStringLiteral("Connecting to ") + mail.url);
    const Timeouts timeouts = m_timeouts;
    const quint64 attempt = ++m_attempt;
    auto stop = std::make_shared<TransferStop>();
    m_stop = stop;
    m_running = true;
    m_deadline.start(timeouts.transferMs);
    m_thread.reset(QThread::create([this, mail, timeouts, stop, attempt] {
        const auto progress = [this, attempt](int percent) {
            QMetaObject::invokeMethod(
                this,
                [this, percent, attempt] {
                    if (attempt == m_attempt)
                        emit this->progress(percent);
                },
                Qt::QueuedConnection);
        };
        const QString why = transfer(mail, timeouts, *stop, progress);
        QMetaObject::invokeMethod(
            this,
            [this, why, attempt] {
                if (attempt != m_attempt)
                    return;
                m_deadline.stop();
                m_running = false;
                emit finished(why.isEmpty(), why);
            },
            Qt::QueuedConnection);
    }));
    m_thread->start();
    return true;
}
