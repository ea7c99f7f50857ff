// The ways into the composer: what each prepares before a composer window opens.
#include "composerkit.h"
#include "messenger/composeentries.h"

#include <gtest/gtest.h>

using messenger_test::ComposerKit;

namespace {

// Records what was asked to open and what the composer would find at that moment.
class RecordingWindows final : public ComposerWindows
{
public:
    explicit RecordingWindows(ComposerKit& kit) : m_kit(kit) {}
    // Logs into the host's own event list, so the opening can be placed between the host's hide
    // and restore steps.
    void showShared() override
    {
        m_kit.host.events << "show shared";
        // A copy, so the test sees the type as it was at the moment of opening even if the state
        // changes later.
        typeAtOpen = m_kit.state.msg_type;
    }
    void openModal(const QString& recipientText, std::function<void()> onClosed) override
    {
        m_kit.host.events << "modal " + recipientText;
        typeAtOpen = m_kit.state.msg_type;
        // Kept and not called: the test decides when the window closes.
        closed = std::move(onClosed);
    }
    message_type_record typeAtOpen;
    std::function<void()> closed;

private:
    ComposerKit& m_kit;
};

// Starts with an older conversation and context in the records and with no message type loaded. An
// entry that clears or loads something, and one that leaves it alone, can then be told apart.
class Entries : public ::testing::Test
{
protected:
    Entries()
    {
        // The host's window state before the composer opens, expected back as the event "state 2".
        kit.host.windowState = 2;
        kit.state.msg_type = message_type_record{};
        kit.records.conv_source_id = "OLD";
        kit.records.conv_source_pid = "OLD1";
        kit.records.msg_context.message_text = "earlier context";
    }

    ComposerKit kit;
    RecordingWindows windows{kit};
    ComposeEntries entries{kit.state, kit.k.access, kit.records, kit.host, windows};
};

TEST_F(Entries, HostEntryPreparesTheSharedComposer)
{
    struct Case
    {
        bool prefilled;
        const char* contextText;
    };
    // A prefilled context is kept and any other is emptied, while the conversation ids come out
    // empty in both cases, so the new message does not join the older conversation.
    for (const Case& c : {Case{false, ""}, Case{true, "earlier context"}}) {
        SCOPED_TRACE(c.prefilled);
        kit.host.events.clear();
        kit.state.context_prefilled = c.prefilled;
        kit.records.msg_context.message_text = "earlier context";
        // Resets what the previous round loaded, so the entry has to fetch the default type again.
        kit.state.msg_type.found = false;
        entries.mnu_file_new_message_Click();
        // The order is part of the check: the main window hides before the composer shows, and its
        // state is restored after that.
        EXPECT_EQ(kit.host.events, QStringList({"hide", "show shared", "state 2"}));
        EXPECT_EQ(kit.state.main_window_state, 2);
        EXPECT_TRUE(kit.state.compose_from_main);
        EXPECT_TRUE(kit.state.compose_response);
        EXPECT_EQ(kit.records.msg_context.message_text, c.contextText);
        EXPECT_EQ(kit.records.conv_source_id, "");
        EXPECT_EQ(kit.records.conv_source_pid, "");
        EXPECT_TRUE(windows.typeAtOpen.found);
        EXPECT_EQ(windows.typeAtOpen.message_type_text, "Normal");
        EXPECT_EQ(windows.typeAtOpen.message_style, "1");
    }
    // A found type stays as the opener left it.
    kit.state.msg_type.message_style = "2";
    // The last round left a type marked as found, so the entry must not load the default over it,
    // and the changed style "2" reaches the composer.
    entries.mnu_file_new_message_Click();
    EXPECT_EQ(windows.typeAtOpen.message_style, "2");
}

// With an invalid local profile no window may be hidden or opened, and one message tells the
// operator why.
TEST_F(Entries, WithoutAValidProfileTheHostEntryOnlyExplains)
{
    kit.state.lUser.found = false;
    kit.records.recipient_profile.found = true;
    entries.message_type_grid_DblClick("Normal");
    EXPECT_TRUE(kit.host.events.isEmpty());
    ASSERT_EQ(kit.k.t.prompt.shown.size(), 1u);
    EXPECT_EQ(kit.k.t.prompt.shown[0].text,
              "Your local user profile is not valid. It is not possible to Wemb in this state.\r\n"
              "You may view your profile from the edit menu. Please contact your system administrator");
    // The grid's own steps ran before the entry's test.
    EXPECT_FALSE(kit.records.recipient_profile.found);
    EXPECT_TRUE(kit.state.compose_from_main);
    EXPECT_EQ(kit.state.msg_type.message_style, "1");
}

TEST_F(Entries, TypeGridAndTrayOpenTheSharedComposer)
{
    kit.records.recipient_profile.found = true;
    // An unknown type name is no error: the composer still opens, with the type "Normal".
    entries.message_type_grid_DblClick("Not A Type");
    EXPECT_FALSE(kit.records.recipient_profile.found);
    EXPECT_EQ(windows.typeAtOpen.message_type_text, "Normal") << "the entry loads the default";
    EXPECT_EQ(windows.typeAtOpen.message_style, "1");

    // The tray's entry tests no profile and leaves main_window_state alone.
    kit.state.lUser.found = false;
    // Differs from the window's real state, 2, so an unchanged 0 shows that the tray's entry does
    // not record the state, even though it restores the window to 2.
    kit.state.main_window_state = 0;
    kit.host.events.clear();
    entries.tray_new_message();
    EXPECT_EQ(kit.host.events, QStringList({"hide", "show shared", "state 2"}));
    EXPECT_EQ(kit.state.main_window_state, 0);
}

TEST_F(Entries, TheModalComposeLoadsTheDefaultTypeAndClosesByCallback)
{
    bool closed = false;
    entries.compose_modal("Responder One", [&] { closed = true; });
    // The event list holds nothing else, so this way in neither hides the main window nor sets its
    // state.
    EXPECT_EQ(kit.host.events, QStringList({"modal Responder One"}));
    EXPECT_TRUE(windows.typeAtOpen.found);
    EXPECT_EQ(windows.typeAtOpen.message_style, "1");
    // The console's context and conversation are its own.
    EXPECT_EQ(kit.records.conv_source_id, "OLD");
    EXPECT_EQ(kit.records.msg_context.message_text, "earlier context");
    EXPECT_FALSE(kit.state.compose_from_main);
    // An empty std::function throws when called, so the test stops here if no callback was handed
    // over.
    ASSERT_TRUE(windows.closed);
    windows.closed();
    EXPECT_TRUE(closed);
}

} // namespace
