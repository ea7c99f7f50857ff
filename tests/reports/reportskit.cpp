#include "reportskit.h"

#include "schema/rules.h"

#include <gtest/gtest.h>

namespace reports_test {

std::vector<Drawn> RecordingSurface::texts(int page) const
{
    std::vector<Drawn> out;
    for (const Drawn& d : drawn)
        if (d.kind == Drawn::Text && (page < 0 || d.page == page))
            out.push_back(d);
    return out;
}

// Returns the first match in drawing order, or null. The pointer leads into the drawn vector, so
// further drawing may invalidate it.
const Drawn* RecordingSurface::find(const QString& text, int page) const
{
    for (const Drawn& d : drawn)
        if (d.kind == Drawn::Text && d.text == text && (page < 0 || d.page == page))
            return &d;
    return nullptr;
}

// Notes the case before adding rows, so one without history is recorded too.
void FakeReportConsole::draw_history(const QString& caseId, GridModel& alerts)
{
    drawnCases << caseId;
    for (const auto& [date, message] : history.value(caseId))
        addAlertRow(alerts, date, message);
}

ReportPicture FakeReportConsole::picture(const QString& key)
{
    // A new QImage holds undefined pixels until it is filled.
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    return {key, image};
}

void addAlertRow(GridModel& alerts, const QString& date, const QString& message)
{
    const int row =
        alerts.appendRow({date, QStringLiteral("From: A\rTo: B\rAbout: C"), QStringLiteral("LW01"), QString(),
                          QString(), message, QStringLiteral("35"), QStringLiteral("C1")});
    // Columns 3 and 4 have empty text and show icons only.
    alerts.setIconKey(row, 3, QStringLiteral("red"));
    alerts.setIconKey(row, 4, QStringLiteral("sos"));
}

void addCase(cases_test::CasesKit& kit, const QString& caseId, int status, const QString& assetId,
             const QString& teamId, const QString& openDate, const QString& closeDate)
{
    schema::TableWriter cases(kit.message(), "alertcase");
    std::vector<std::pair<QString, QVariant>> fields{
        {"case_id", caseId},     {"case_status", status}, {"open_date", openDate}, {"asset_id", assetId},
        {"zrv_team_id", teamId}, {"operator_id", "OP01"}, {"alert_type", 2}};
    // An open case leaves close_date out of the insert altogether.
    if (!closeDate.isEmpty())
        fields.push_back({"close_date", closeDate});
    const auto r = cases.insert(fields);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(r.written) << r.error.toStdString();
}

void addTeam(cases_test::CasesKit& kit, const QString& pid, const QString& name)
{
    schema::TableWriter teams(kit.system(), "c_teams");
    const auto r = teams.insert({{"team_pid", pid}, {"team_name", name}});
    ASSERT_TRUE(r.written) << r.error.toStdString();
}

} // namespace reports_test
