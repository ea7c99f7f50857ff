// The composer's window over its model: the modal opener's To box, typing, Send, Cancel and
// the close box, offscreen.
#include "composerkit.h"
#include "messenger/ui/newmessagewindow.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using messenger_test::ComposerKit;

namespace {

// Every test opens real composer windows offscreen over the kit's state, drives them with
// simulated keys and clicks, then checks both the widgets and that state.
class ComposerWindow : public ::testing::Test
{
protected:
    ComposerWindow()
    {
        kit.addUser("U000", "Zero Worker", "07000000000", 0, true);
        kit.addMobileContact("Ann", "07700900123");
        kit.state.lUser.external_sms = true;
        kit.state.no_main_reshow = true;
    }

    // The opener returns while the window is still up, so the test can drive it. The result is
    // null unless exactly one composer is visible, so a window left over from an earlier step
    // fails the caller's assertion instead of being driven by mistake.
    frmNewMessage* openModal(const QString& recipients)
    {
        windows.openModal(recipients, [this] { ++closedCalls; });
        const QList<frmNewMessage*> open = findOpen();
        return open.size() == 1 ? open[0] : nullptr;
    }

    static QList<frmNewMessage*> findOpen()
    {
        QList<frmNewMessage*> open;
        // A closed composer stays among the top-level widgets until its deferred delete runs,
        // hence the visibility check.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* composer = qobject_cast<frmNewMessage*>(w); composer && composer->isVisible())
                open << composer;
        return open;
    }

    // Looks the widget up by object name and type; null when nothing matches both.
    template <typename T> static T* child(QWidget* window, const char* name)
    {
        return window->findChild<T*>(QLatin1String(name));
    }

    ComposerKit kit;
    // Built from kit's members, so it has to be declared after kit.
    NewMessageWindows windows{kit.state, kit.k.access, kit.records, kit.k.store, kit.host};
    // Raised by the callback that openModal passes in, so it counts how often a window reported
    // its end.
    int closedCalls = 0;
};

TEST_F(ComposerWindow, ModalOpenerResolvesTheToBoxOnceAndSendCloses)
{
    // A QPointer turns null when the window is destroyed, which the last check relies on. The
    // recipients are a user ID and a number with an outdated name: U000 becomes "Zero Worker" and
    // "(Old)" becomes "(Ann)".
    QPointer<frmNewMessage> window = openModal("U000;07700900123(Old)");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "New Message");
    auto* to = child<QPlainTextEdit>(window, "msgDetail_0");
    auto* message = child<QPlainTextEdit>(window, "msgDetail_2");
    auto* send = child<QPushButton>(window, "cmdSend");
    EXPECT_EQ(to->toPlainText(), "Zero Worker;07700900123(Ann)");
    EXPECT_FALSE(to->font().bold());
    EXPECT_EQ(child<QLineEdit>(window, "msgDetail_1")->text(), "Normal");
    EXPECT_FALSE(send->isEnabled());

    message->setFocus();
    QTest::keyClicks(message, "Meet at gate");
    // "Meet at gate" is 12 characters, spaces included.
    EXPECT_EQ(child<QLabel>(window, "LetterCount")->text(), "12 of 160");
    EXPECT_TRUE(send->isEnabled());
    testing_support::saveScreenshot(*window, "frmNewMessage");

    QTest::mouseClick(send, Qt::LeftButton);
    // One entry is queued per recipient, and the To box held two.
    EXPECT_EQ(kit.queued().size(), 2);
    EXPECT_EQ(closedCalls, 1);
    EXPECT_FALSE(kit.state.CNM);
    // No event loop runs between these lines, so the pending deletion has to be delivered by hand
    // before the pointer can turn null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "the window deletes itself";
}

TEST_F(ComposerWindow, AnInvalidToBoxIsRedAndBoldUntilItIsPutRight)
{
    // One unknown name is enough to mark the whole box, although "Zero Worker" is valid.
    frmNewMessage* window = openModal("Zero Worker;Nobody");
    ASSERT_TRUE(window);
    auto* to = child<QPlainTextEdit>(window, "msgDetail_0");
    EXPECT_TRUE(to->font().bold());
    EXPECT_EQ(to->palette().color(QPalette::Text), QColor(Qt::red));
    auto* message = child<QPlainTextEdit>(window, "msgDetail_2");
    message->setFocus();
    QTest::keyClicks(message, "Hello");
    auto* send = child<QPushButton>(window, "cmdSend");
    // Message text alone does not enable Send while a recipient is unresolved.
    EXPECT_FALSE(send->isEnabled());
    testing_support::saveScreenshot(*window, "frmNewMessage_invalid");

    // Put right and left, the box is black and plain again, and Send follows.
    window->activateWindow();
    // The To box is checked when it loses focus, and focus events depend on the window being
    // active, so this wait comes before the focus changes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    to->setFocus();
    // Selects the whole text, so the next keys replace the bad recipients instead of adding to
    // them.
    QTest::keyClick(to, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(to, "U000");
    // Moving the focus away makes the To box resolve U000 to the user's name.
    message->setFocus();
    EXPECT_EQ(to->toPlainText(), "Zero Worker");
    EXPECT_FALSE(to->font().bold());
    EXPECT_EQ(to->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_TRUE(send->isEnabled());
    window->reject();
}

TEST_F(ComposerWindow, EveryWayOutUnloadsOnceAndOnlyCancelCountsAsCancelled)
{
    struct Case
    {
        const char* how;
        bool cancelled;
    };
    for (const Case& c : {Case{"cancel", true}, Case{"escape", false}, Case{"close box", false}}) {
        SCOPED_TRACE(c.how);
        closedCalls = 0;
        // Set beforehand so that the check below proves closing clears it.
        kit.state.context_prefilled = true;
        frmNewMessage* window = openModal("Zero Worker");
        ASSERT_TRUE(window);
        EXPECT_TRUE(kit.state.CNM);
        if (QLatin1String(c.how) == "cancel")
            QTest::mouseClick(child<QPushButton>(window, "CancelButton"), Qt::LeftButton);
        else if (QLatin1String(c.how) == "escape")
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->close();
        EXPECT_EQ(closedCalls, 1);
        // The cancel case runs first and leaves this true, so the two later cases also show that
        // it goes back to false.
        EXPECT_EQ(kit.state.compose_cancelled, c.cancelled);
        EXPECT_FALSE(kit.state.CNM);
        EXPECT_FALSE(kit.state.context_prefilled);
        EXPECT_TRUE(kit.queued().isEmpty());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ComposerWindow, TheMessageBoxRefusesTypingPastItsLimit)
{
    frmNewMessage* window = openModal("Zero Worker");
    ASSERT_TRUE(window);
    // Lowered on the open window to keep the test short: of the eight letters typed, the first
    // five stay and the rest are dropped.
    window->model().maxLength = 5;
    auto* message = child<QPlainTextEdit>(window, "msgDetail_2");
    message->setFocus();
    QTest::keyClicks(message, "abcdefgh");
    EXPECT_EQ(message->toPlainText(), "abcde");
    // The model holds the shortened text too, so the box and the model agree.
    EXPECT_EQ(window->model().messageText, "abcde");
    window->reject();
}

TEST_F(ComposerWindow, TheSharedComposerIsLoadedOnceWhileItIsOpen)
{
    windows.showShared();
    QList<frmNewMessage*> open = findOpen();
    ASSERT_EQ(open.size(), 1);
    EXPECT_FALSE(open[0]->isModal());
    // A marker written straight into the model: loading again would empty it, as the reopening
    // further down shows.
    open[0]->model().toText = "typed meanwhile";
    windows.showShared();
    ASSERT_EQ(findOpen(), open);
    EXPECT_EQ(open[0]->model().toText, "typed meanwhile") << "not loaded again";

    open[0]->reject();
    // Destroys the rejected window first, so the next call has to start from a newly loaded
    // composer.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    windows.showShared();
    open = findOpen();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0]->model().toText, "");
    open[0]->reject();
}

} // namespace
