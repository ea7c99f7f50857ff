#pragma once

#include "common/seam.h"
#include "reports/printsurface.h"

#include <QHostInfo>
#include <QString>

class GridModel;

// What the reports read of the console beyond its case lists. The console fills it; each
// default logs its first unfilled call (common/seam.h).
class ReportConsole
{
public:
    virtual ~ReportConsole() = default;

    // The alerts of a case as the console lists them, drawn into a model of the reports, so
    // that printing a list moves neither the console's selection nor its media panel.
    virtual void draw_history(const QString& caseId, GridModel& alerts)
    {
        (void)caseId, (void)alerts;
        notConnected();
    }
    // The logo of the report headers.
    virtual ReportPicture logo()
    {
        notConnected();
        return {};
    }
    // The picture of an icon key of the alert lists.
    virtual ReportPicture picture(const QString& iconKey)
    {
        (void)iconKey;
        notConnected();
        return {};
    }
    // The lone worker's detail boxes: 0 the account name, 1 the first phone.
    virtual QString profileText(int index)
    {
        (void)index;
        notConnected();
        return {};
    }
    // The modal date-range dialog; it leaves its answer in appSettings.report_range.
    virtual void askDateRange() { notConnected(); }
    // The local address of the server socket.
    virtual QString localIP()
    {
        notConnected();
        return {};
    }
    // The computer's name without its domain, and the domain.
    virtual QString computerName() { return QHostInfo::localHostName().section(QLatin1Char('.'), 0, 0); }
    virtual QString domainName() { return QHostInfo::localDomainName(); }
};

// The process-wide printer as the reports reach it.
class ReportPrinter
{
public:
    virtual ~ReportPrinter() = default;
    // The print dialog preset to the current printer; true when the operator confirmed it, the
    // chosen printer then being the current one.
    virtual bool choose_printer() = 0;
    virtual PrintSurface& surface() = 0;
};
