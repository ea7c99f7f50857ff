// Refused alerts kept for their cases: a thousand of them, each with a message id of 4,000
// characters that differs from the others only at its end, kept one after the other (each
// arrival asks whether it is kept already), then every case listed once. Against the bare
// limit: the same records copied into a plain container, each id looked up once in an exact
// hash set.
#include "benchkit/timing.h"
#include "cases/unstoredalerts.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "messages/msgrecord.h"

#include <QSet>
#include <QString>

#include <cstdio>
#include <deque>
#include <vector>

namespace {

constexpr int kAlerts = 1000;
constexpr int kCases = 50;
constexpr int kIdChars = 4000;

std::vector<msg_record> alerts()
{
    std::vector<msg_record> out;
    out.reserve(kAlerts);
    const QString stem(kIdChars - 4, QLatin1Char('i'));
    for (int n = 0; n < kAlerts; ++n) {
        msg_record m;
        m.message_from = QStringLiteral("ZC01");
        m.message_id = stem + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        m.message_source_id = QStringLiteral("CASE-%1").arg(n % kCases);
        m.message_text = QStringLiteral("Alarm raised");
        m.message_date = QStringLiteral("2026/03/13 10:14:00");
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace

int main()
{
    const std::vector<msg_record> records = alerts();
    // No text here is cut, so nothing is logged.
    AppState state;
    EventLog log(state);
    size_t listed = 0;
    const double oursMs = benchkit::bestMs([&] {
        UnstoredAlerts kept;
        for (const msg_record& m : records)
            kept.keep(m, log);
        listed = 0;
        for (int c = 0; c < kCases; ++c)
            listed += kept.ofCase(QStringLiteral("case-%1").arg(c)).size();
    });
    size_t copied = 0;
    const double bareMs = benchkit::bestMs([&] {
        std::deque<msg_record> plain;
        QSet<QString> ids;
        for (const msg_record& m : records) {
            if (!ids.contains(m.message_id)) {
                ids.insert(m.message_id);
                plain.push_back(m);
            }
        }
        std::vector<msg_record> all(plain.begin(), plain.end());
        copied = all.size();
    });
    std::printf("fixture: %d alerts of %d cases, ids of %d characters; listed %zu, copied %zu\n", kAlerts,
                kCases, kIdChars, listed, copied);
    std::printf("unstored: %.2f ms; bare: %.2f ms; ratio %.2f\n", oursMs, bareMs, oursMs / bareMs);
    return 0;
}
