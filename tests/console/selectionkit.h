#pragma once

#include "cases/caseskit.h"
#include "console/casedetailsview.h"
#include "console/caseselection.h"

namespace console_test {

// Details that show nothing, for a selection whose choices a test reads from the lists.
class QuietDetails final : public CaseDetailsView
{
public:
    void setProfileText(int, const QString&) override {}
    void applyMessageView(const MessageViewDecision&) override {}
    void focusControl(const QString&) override {}
    void clear_case_details() override {}
    void setCaseChosen(bool) override {}
    void holdPaints(bool) override {}
    void holdPaintsFirmly() override {}
    void paintNow() override {}
    bool operatorActing() const override { return false; }
};

// The selection follows the kit's handler as the program wires it: told of every change, and
// shown at the end of each slice the dispatcher hands the handler.
inline void followHandler(cases_test::CasesKit& k, CaseSelection& selection)
{
    k.console.onChange = [&selection] { selection.casesChanged(); };
    k.sliceHandled = [&selection] { selection.sliceHandled(false); };
}

} // namespace console_test
