#include "reports/smtpmailer.h"

#include <QThread>

#include <cstring>
#include <curl/curl.h>
#include <functional>

namespace {

struct Upload
{
    QByteArray bytes;
    qsizetype at = 0;
    std::function<void(int)> progress;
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

int reportProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* upload = static_cast<Upload*>(data);
    const int percent = upload->bytes.isEmpty() ? 100 : int(upload->at * 100 / upload->bytes.size());
    if (percent != upload->lastPercent) {
        upload->lastPercent = percent;
        upload->progress(percent);
    }
    return 0;
}

// One whole SMTP attempt; the empty text when the server took the mail.
QString transfer(const smtp_mail& mail, const CurlMailer::Timeouts& timeouts,
                 const std::function<void(int)>& progress)
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready)
        return QStringLiteral("The mail library could not start");
    CURL* curl = curl_easy_init();
    if (!curl)
        return QStringLiteral("The mail library could not start");
    char errors[CURL_ERROR_SIZE] = {};
    Upload upload{mail.message, 0, progress};
    curl_slist* recipients = nullptr;
    for (const QString& r : mail.recipients)
        recipients = curl_slist_append(recipients, ('<' + r.toUtf8() + '>').constData());
    const QByteArray url = mail.url.toUtf8();
    const QByteArray sender = '<' + mail.sender.toUtf8() + '>';
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &upload);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connectMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeouts.transferMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result == CURLE_OK)
        return {};
    const QString why = QString::fromUtf8(errors).trimmed();
    return why.isEmpty() ? QString::fromUtf8(curl_easy_strerror(result)) : why;
}

} // namespace

CurlMailer::CurlMailer(Timeouts timeouts, QObject* parent) : SmtpMailer(parent), m_timeouts(timeouts) {}

CurlMailer::~CurlMailer()
{
    if (m_thread)
        m_thread->wait();
}

bool CurlMailer::busy() const
{
    return m_thread && !m_thread->isFinished();
}

bool CurlMailer::send(const smtp_mail& mail)
{
    if (busy())
        return false;
    if (m_thread)
        m_thread->wait();
    emit status(QStringLiteral("Connecting to ") + mail.url);
    const Timeouts timeouts = m_timeouts;
    m_thread.reset(QThread::create([this, mail, timeouts] {
        const auto progress = [this](int percent) {
            QMetaObject::invokeMethod(
                this, [this, percent] { emit this->progress(percent); }, Qt::QueuedConnection);
        };
        const QString why = transfer(mail, timeouts, progress);
        QMetaObject::invokeMethod(
            this, [this, why] { emit finished(why.isEmpty(), why); }, Qt::QueuedConnection);
    }));
    m_thread->start();
    return true;
}
