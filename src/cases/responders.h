#pragma once

#include <QString>

#include <exception>

struct AppState;
class CaseStore;
class UnstoredAlerts;

namespace localdb {
class DataAccess;
}

// The response teams of a case and the people in them, and the check at login that closes,
// on this console only, the open cases whose main team no longer lists the operator; a case it
// closes lets its refused alerts go.
class Responders
{
public:
    Responders(AppState& state, localdb::DataAccess& access, CaseStore& cases, UnstoredAlerts& unstored);

    // The team procedure of a team message's media type (22, 23, 24, 25, 31, 32): names the
    // team on the case when the case exists, then stores its members. Failures are thrown.
    void set_case_team(qint16 mediaType, const QString& caseId, const QString& teamId);

    void db_store_case_responders(const QString& caseId, const QString& teamId, qint16 responderType);

    // Sets appSettings.reload_case_grids when any open, unmanaged case was closed.
    void validate_open_case_responders();
    bool validate_case_responder(const QString& caseId);

private:
    void logFailure(const std::exception& e);

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseStore& m_cases;
    UnstoredAlerts& m_unstored;
};
