#pragma once

#include "common/appstate.h"
#include "connection/hostwindow.h"
#include "connectiontestkit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace connection_testkit {

// A host window on a scripted socket with a fake clock; nothing runs by itself.
class HostFixture : public ::testing::Test
{
protected:
    HostFixture();
    // On the state of the console given, which the host window loads and tells of its slices.
    HostFixture(testing_support::TestState& state, ConsoleLoader& console);
    void TearDown() override;

    connection_record& entry() { return ts.state.wsConn[0]; }
    QStringList log() const { return ts.logTexts(); }
    void tick();
    // The connect step reaches the server at once.
    void connectNow();
    // Connected and answered with the given login packet.
    void logInWith(const QString& answer);
    void logIn();

private:
    void makeHostWindow(ConsoleLoader* console);
    std::unique_ptr<testing_support::TestState> m_ownState;

protected:
    testing_support::TestState& ts;
    FakeSocket socket;
    RecordingServices recorder;
    std::unique_ptr<HostWindow> host;
};

} // namespace connection_testkit
