/*
 * Checks that the speech window passes on its voice's state changes in order, remembers the last
 * one, and destroys the voice it owns when it is closed.
 */
#include "messenger/ui/frmsapiobject.h"
#include "support/widgetsupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Speaks at once and is ready when told.
class FakeVoice final : public SpeechVoice
{
public:
    void say(const QString& text) override
    {
        said << text;
        // The state is changed before the signal goes out, so a listener that asks for state()
        // sees the new value.
        m_state = State::Speaking;
        emit stateChanged(m_state);
    }
    State state() const override { return m_state; }
    void finish()
    {
        m_state = State::Ready;
        emit stateChanged(m_state);
    }

    QStringList said;

private:
    State m_state = State::Ready;
};

} // namespace

TEST(MessengerSpeech, TheWindowHoldsItsVoiceUntilClosed)
{
    QPointer<frmSAPIObject> window = new frmSAPIObject;
    EXPECT_EQ(window->windowTitle(), "Form1");
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    EXPECT_FALSE(window->isVisible());

    auto owned = std::make_unique<FakeVoice>();
    // Ownership moves into the window on the next line; this pointer only watches, and turns null
    // when the window destroys the voice.
    QPointer<FakeVoice> voice = owned.get();
    window->setVoice(std::move(owned));
    std::vector<SpeechVoice::State> heard;
    QObject::connect(window, &frmSAPIObject::voiceStateChanged,
                     [&](SpeechVoice::State s) { heard.push_back(s); });

    window->Voice()->say("Red alert for Ann");
    EXPECT_EQ(window->lastVoiceState(), SpeechVoice::State::Speaking);
    voice->finish();
    // Both changes arrive once each and in order, because the signals are delivered directly.
    EXPECT_EQ(heard, (std::vector{SpeechVoice::State::Speaking, SpeechVoice::State::Ready}));
    EXPECT_EQ(voice->said, QStringList({"Red alert for Ann"}));
    testing_support::saveScreenshot(*window, QStringLiteral("frmSAPIObject"));

    // Closing releases the window (deleted later, as a closed window is) and its voice.
    window->close();
    // Without a running event loop the window's deferred deletion has to be delivered here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(voice.isNull());
}
