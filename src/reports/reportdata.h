#pragma once

#include "reports/zrvprint.h"

#include <QString>

#include <vector>

struct date_range;

namespace localdb {
class DataAccess;
}

// The two lines of a case report's header, cells of "label;value" separated by TAB, from the
// case's row and its lone worker, team and owner. A value that cannot be read stays empty.
QString case_report_header(localdb::DataAccess& access, const QString& caseId);

// The entries of the range's days, from the first day's 00:00:00 to the last day's 23:59:59,
// in the order the database gives them. Failures reach the caller.
std::vector<onduty_row> select_onduty(localdb::DataAccess& access, const date_range& range);
std::vector<tpa_row> select_tpa(localdb::DataAccess& access, const date_range& range);

// The lone worker's mobile number; empty for a missing user or a null number. Failures reach
// the caller.
QString report_mobile(localdb::DataAccess& access, const QString& loneWorkerId);
