#pragma once

#include "../cases/caseskit.h"
#include "cases/gridmodel.h"
#include "reports/printsurface.h"
#include "reports/reportconsole.h"

#include <QColor>
#include <QMap>
#include <QString>

#include <functional>
#include <ostream>
#include <vector>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace reports_test {

// The mailer gives a server 30 s to answer and 2 min for the dialogue: letting go of a mail on its
// way that takes anywhere near that long waited for the server.
constexpr qint64 kWaitingForTheMailMs = 10000;

// What a report drew, in the order drawn.
struct Drawn
{
    enum Kind
    {
        Text,
        Line,
        Picture
    };
    Kind kind;
    int page;
    QString text; // the picture's name for a picture
    double x;
    double y;
    bool bold;
    bool italic;
    double size;
    QColor colour;
};

// A printer that keeps what is drawn on it. A character is 100 twips wide; a line is 24 twips
// a point high.
class RecordingSurface final : public PrintSurface
{
public:
    double pageWidth() const override { return m_orientation == kLandscape ? 16838 : 11906; }
    double scaleWidth() const override { return pageWidth() - 720; }
    QString deviceName() const override { return QStringLiteral("Recorder"); }
    int orientation() const override { return m_orientation; }
    void setOrientation(int orientation) override { m_orientation = orientation; }
    void setPaperA4() override { ++a4Requests; }

    // The texts of a page, or of every page, in the order drawn.
    std::vector<Drawn> texts(int page = -1) const;
    const Drawn* find(const QString& text, int page = -1) const;

    std::vector<Drawn> drawn;
    int pages = 0;
    int jobs = 0;
    int a4Requests = 0;

protected:
    double textWidth(const QString& text) const override { return 100.0 * double(text.size()); }
    double lineHeight() const override { return fontSize() * 24; }
    void drawText(double x, double y, const QString& text) override { add(Drawn::Text, text, x, y); }
    void drawLine(double x1, double y1, double, double, const QColor& colour) override
    {
        add(Drawn::Line, QString(), x1, y1);
        drawn.back().colour = colour;
    }
    void drawPicture(const ReportPicture& picture, double x, double y) override
    {
        add(Drawn::Picture, picture.name, x, y);
    }
    void startPage() override { ++pages; }
    void finishJob() override { ++jobs; }

private:
    void add(Drawn::Kind kind, const QString& text, double x, double y)
    {
        drawn.push_back({kind, pages, text, x, y, bold(), italic(), fontSize(), color()});
    }
    int m_orientation = kPortrait;
};

class RecordingPrinter final : public ReportPrinter
{
public:
    bool choose_printer() override
    {
        ++dialogs;
        if (onChoose)
            onChoose();
        return confirm;
    }
    PrintSurface& surface() override { return printer; }
    RecordingSurface printer;
    bool confirm = true;
    int dialogs = 0;
    std::function<void()> onChoose;
};

// The console's side: pictures of 48 x 48 pixels, the alerts of each case from a table.
class FakeReportConsole final : public ReportConsole
{
public:
    void draw_history(const QString& caseId, GridModel& alerts) override;
    ReportPicture logo() override { return picture(QStringLiteral("logo")); }
    ReportPicture picture(const QString& key) override;
    QString profileText(int index) override { return profile.value(index); }
    void askDateRange() override
    {
        ++rangeDialogs;
        if (onRange)
            onRange();
    }
    QString localIP() override { return QStringLiteral("10.1.2.3"); }
    QString computerName() override { return QStringLiteral("DESK7"); }
    QString domainName() override { return domain; }

    // The alert rows of each case: date, message.
    QMap<QString, QList<std::pair<QString, QString>>> history;
    QStringList drawnCases;
    QStringList profile;
    std::function<void()> onRange;
    int rangeDialogs = 0;
    QString domain = QStringLiteral("corp.test");
};

// An alert row as the console lists it, with its two icons.
void addAlertRow(GridModel& alerts, const QString& date, const QString& message);

// An alert case row.
void addCase(cases_test::CasesKit& kit, const QString& caseId, int status, const QString& assetId,
             const QString& teamId, const QString& openDate, const QString& closeDate = QString());
void addTeam(cases_test::CasesKit& kit, const QString& pid, const QString& name);

} // namespace reports_test
