/*
 * Tests NPAdWindowController by driving its modal showing with a FakeClock instead of real time.
 * Each test queues a zero-delay single shot that only runs once the modal loop inside showAd or
 * showAdIfNeeded is spinning. That callback reads the countdown label, advances the fake clock,
 * and ends the loop with a button or an action call. When showAd returns, the test compares the
 * response code with the recorded texts and times, which the callback leaves in the fixture's seen
 * and closedAt. Other tests cover a random start, the 120-second spacing between showings, how a
 * long markup message is laid out, the shared instance, and an abort when parts are missing.
 */
#include "FakeClock.h"
#include "NPAdViewController.h"
#include "NPAdWindowController.h"
#include "VTRUITestSupport.h"
#include "ViewExtensions.h"

#include <QAccessible>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class AdWindowTest : public ::testing::Test {
protected:
    // The controller takes the fixture's clock. clock is declared before controller, so it is
    // built first and the controller never holds a reference to an unbuilt clock.
    AdWindowTest() : controller(NPAdWindowController::loadFromStoryboard(clock)) {}

    QLabel* countDown() const
    {
        // The label is found by tag, and qobject_cast gives null if the tagged view is not a
        // QLabel. Callers dereference the result without checking, so a missing label crashes the
        // test instead of failing it.
        return qobject_cast<QLabel*>(vtr::viewWithTag(controller->window(), NPAdWindowController::kCountDownFieldTag));
    }
    NPAdViewController* content() const
    {
        return qobject_cast<NPAdViewController*>(controller->contentViewController());
    }
    QPushButton* button(const QString& title) const
    {
        // Matches the exact visible text and returns the first hit in findChildren order, or null.
        // The tests call click() on the result directly.
        for (QPushButton* b : controller->window()->findChildren<QPushButton*>()) {
            if (b->text() == title)
                return b;
        }
        return nullptr;
    }

    // Runs once the modal loop is up: records the countdown, then moves the
    // clock one second at a time while the window stays open.
    void tickWhileOpen(int maxTicks, std::function<void(int tick)> atTick = {})
    {
        // A zero-delay single shot only fires when an event loop processes events. Here that is
        // the modal loop inside showAd, so the lambda runs before showAd returns. It captures
        // this, so the fixture must outlive the showing.
        QTimer::singleShot(0, [this, maxTicks, atTick] {
            seen << countDown()->text();
            // maxTicks is only an upper bound, because the loop stops once the window hides. With
            // showAd(3) and maxTicks 10, the third advance shows 0 and closes the window, so only
            // three ticks run.
            for (int tick = 1; tick <= maxTicks && controller->window()->isVisible(); ++tick) {
                // The label is read straight after advance without returning to the event loop.
                // Each tick's update must therefore happen inside advance itself.
                clock.advance(1.0);
                seen << countDown()->text();
                if (atTick)
                    atTick(tick);
            }
            // Taken when the loop ends, whether the countdown closed the window or atTick clicked
            // a button.
            closedAt = clock.now();
            if (controller->window()->isVisible())
                controller->didClickSkipButton(); // never leave the loop hanging
        });
    }

    FakeClock clock;
    std::unique_ptr<NPAdWindowController> controller;
    // Label texts in order: the starting value first, then one entry per tick. Each showing
    // appends to the same list, so tests clear it between showings.
    QStringList seen;
    double closedAt = 0.0;
};

TEST_F(AdWindowTest, CountdownShowsEachSecondAndStopsAtZero)
{
    const double start = clock.now();
    tickWhileOpen(10);
    EXPECT_EQ(controller->showAd(3), NPAdWindowController::kResponseStop);
    // Four texts for three ticks: the start and then one text per second until the window closes
    // on 0.
    EXPECT_EQ(seen, QStringList({"3", "2", "1", "0"}));
    EXPECT_DOUBLE_EQ(closedAt - start, 3.0);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_FALSE(controller->isTimerRunning());
}

TEST_F(AdWindowTest, StartAtZeroOrBelowEndsAtTheFirstTick)
{
    // Each start still gets exactly one tick and closes there: 0 shows -1, -2 shows -3, -7 shows
    // -8. seen is cleared each round because the fixture's list spans showings.
    for (int start : {0, -2, -7}) {
        seen.clear();
        tickWhileOpen(3);
        EXPECT_EQ(controller->showAd(start), NPAdWindowController::kResponseStop) << start;
        EXPECT_EQ(seen.size(), 2) << start; // the start and one tick
        EXPECT_EQ(seen.last(), QString::number(start - 1));
    }
}

TEST_F(AdWindowTest, ButtonsEndTheShowingWithTheirCodes)
{
    tickWhileOpen(1, [this](int) { button("Skip")->click(); });
    EXPECT_EQ(controller->showAd(5), NPAdWindowController::kResponseCancel);
    EXPECT_FALSE(controller->isTimerRunning());
    const QString last = countDown()->text();
    // If the timer only ignored ticks instead of stopping, the label could still change here.
    // Comparing with last shows that nothing runs after the skip.
    clock.advance(5.0); // no tick after the skip
    EXPECT_EQ(countDown()->text(), last);
    EXPECT_EQ(last, "4");

    seen.clear();
    // A second showing on the same controller works, and Buy maps to kResponseOK.
    tickWhileOpen(1, [this](int) { button("Buy")->click(); });
    EXPECT_EQ(controller->showAd(5), NPAdWindowController::kResponseOK);
}

TEST_F(AdWindowTest, IconAndMessageGoIntoTheViews)
{
    // The views are read after showAd returns, so their contents outlast the showing. When nothing
    // was set, the message is "No Message" and the image is empty.
    tickWhileOpen(1, [this](int) { controller->didClickSkipButton(); });
    controller->showAd(3);
    EXPECT_EQ(content()->textField()->toPlainText(), "No Message");
    EXPECT_TRUE(content()->imageView()->pixmap().isNull());

    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    // The icon and message set between showings reach the views on the next showAd.
    controller->setIcon(VTRImage(pixels));
    controller->setMessage(QStringLiteral("Try the full version"));
    tickWhileOpen(1, [this](int) { controller->didClickSkipButton(); });
    controller->showAd(3);
    EXPECT_EQ(content()->textField()->toPlainText(), "Try the full version");
    EXPECT_FALSE(content()->imageView()->pixmap().isNull());
}

TEST_F(AdWindowTest, RandomCountdownPicksItsStartOrShowsNothing)
{
    controller->setMessage(QStringLiteral("m"));
    controller->setRandomSource([] { return 12u; }); // 12 mod 10 = 2: nothing shown
    EXPECT_EQ(controller->showAd(-1), NPAdWindowController::kResponseCancel);
    EXPECT_FALSE(controller->isTimerRunning());
    EXPECT_EQ(content()->textField()->toPlainText(), "m"); // set before the draw

    controller->setRandomSource([] { return 4000000007u; }); // mod 10 = 7: from 8
    tickWhileOpen(20);
    EXPECT_EQ(controller->showAd(-1), NPAdWindowController::kResponseStop);
    EXPECT_EQ(seen.first(), "8");
    // Nine texts: 8 down to 0, that is the start plus eight ticks, well under the 20 allowed.
    EXPECT_EQ(seen.size(), 9);
}

TEST_F(AdWindowTest, ShowsAtMostOnceIn120Seconds)
{
    tickWhileOpen(1, [this](int) { controller->didClickSkipButton(); });
    EXPECT_EQ(controller->showAdIfNeeded(), NPAdWindowController::kResponseCancel);
    EXPECT_EQ(seen.first(), "10");
    // The first showing began one second before the skip.
    clock.advance(118.0); // 119 s after it began
    seen.clear();
    // No single shot is queued before this call, so the test depends on the window not opening. A
    // showing here would have nothing to close it.
    EXPECT_EQ(controller->showAdIfNeeded(), NPAdWindowController::kResponseCancel);
    EXPECT_TRUE(seen.isEmpty()); // not shown
    clock.advance(1.0); // exactly 120 s after the first showing began
    tickWhileOpen(1, [this](int) { controller->didClickPurchaseButton(); });
    // The showing is allowed at exactly 120 s after the previous one began. The spacing is
    // therefore measured from the start of a showing, and 120 s is enough.
    EXPECT_EQ(controller->showAdIfNeeded(), NPAdWindowController::kResponseOK);
    EXPECT_FALSE(seen.isEmpty());
}

TEST_F(AdWindowTest, HostileMessageShowsAsTextInAWindowThatFitsTheScreen)
{
    // Markup, a link, a remote image asking for 2000 by 2000, an entity, and then 3000 W's with no
    // break point. The test expects all of it shown as literal text in a window that still fits
    // the screen.
    const QString message = QStringLiteral("<b>Bold</b> <a href=\"http://127.0.0.1:9/\">link</a> "
                                           "<img src=\"http://127.0.0.1:9/huge.png\" width=\"2000\" height=\"2000\"> &amp; ")
                            + QString(3000, QLatin1Char('W'));
    controller->setMessage(message);
    QRect available, window, skip, buy;
    bool buttonsShown = false;
    bool wrapped = false;
    QString read;
    // Every check runs inside the modal loop while the dialog is visible. The results are copied
    // into locals captured by reference, and the skip at the end lets showAd return.
    QTimer::singleShot(0, [&] {
        QDialog* dialog = controller->window();
        available = dialog->screen()->availableGeometry();
        window = dialog->frameGeometry();
        // Maps each button's top-left corner to global coordinates, so the rectangle can be
        // compared with frameGeometry, which is global too.
        const auto onScreen = [](QPushButton* b) { return QRect(b->mapToGlobal(QPoint(0, 0)), b->size()); };
        skip = onScreen(button("Skip"));
        buy = onScreen(button("Buy"));
        // An empty visibleRegion means the button is fully clipped, for example pushed outside by
        // oversized content, even though isVisible is true.
        buttonsShown = button("Skip")->isVisible() && !button("Skip")->visibleRegion().isEmpty() &&
                       button("Buy")->isVisible() && !button("Buy")->visibleRegion().isEmpty();
        // What a screen reader reads from the message field.
        QWidget* field = nullptr;
        // The field is found by its accessible name. If several match, the last one wins.
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            if (child->accessibleName() == QLatin1String("Message"))
                field = child;
        }
        if (QAccessibleInterface* access = field ? QAccessible::queryAccessibleInterface(field) : nullptr) {
            QAccessibleTextInterface* text = access->textInterface();
            read = text ? text->text(0, text->characterCount()) : access->text(QAccessible::Name);
        }
        // Wrapped, also inside the long word, with nothing to scroll across.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
            // The message has no newline, so it forms one block. More than one line in that block
            // means it wrapped, including inside the run of W's, and the hidden horizontal bar
            // shows nothing reaches past the width.
            wrapped = plain->document()->blockCount() == 1 && plain->document()->firstBlock().layout()->lineCount() > 1 &&
                      !plain->horizontalScrollBar()->isVisible();
        }
        controller->didClickSkipButton();
    });
    EXPECT_EQ(controller->showAd(5), NPAdWindowController::kResponseCancel);
    EXPECT_TRUE(available.contains(window)) << window.width() << "x" << window.height() << " on " << available.width() << "x"
                                            << available.height();
    EXPECT_TRUE(window.contains(skip) && window.contains(buy));
    EXPECT_TRUE(buttonsShown);
    EXPECT_EQ(read, message);
    EXPECT_TRUE(wrapped);
}

TEST(AdWindowShared, MadeOnceAndReplaceable)
{
    // shared() must return a window controller with content at first use and the same pointer on
    // the next call.
    NPAdWindowController* shared = NPAdWindowController::shared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(NPAdWindowController::shared(), shared);
    ASSERT_NE(shared->window(), nullptr);
    EXPECT_NE(qobject_cast<NPAdViewController*>(shared->contentViewController()), nullptr);
    // After setShared(nullptr), shared() returns null instead of building a new instance.
    NPAdWindowController::setShared(nullptr);
    EXPECT_EQ(NPAdWindowController::shared(), nullptr);
}

TEST(AdWindowParts, MissingPartsAbortBeforeTouchingTheViews)
{
    FakeClock clock;
    // With no window, showAd returns kResponseAbort without showing anything.
    NPAdWindowController windowless(nullptr, clock);
    EXPECT_EQ(windowless.showAd(3), NPAdWindowController::kResponseAbort);

    // A window without a content view controller also aborts.
    auto noContent = std::make_unique<NPAdWindowController>(new QDialog, clock);
    EXPECT_EQ(noContent->showAd(3), NPAdWindowController::kResponseAbort);

    // A content view without the countdown label: the message is left alone.
    auto* window = new QDialog;
    auto* content = new NPAdViewController(window);
    auto* message = new QPlainTextEdit(QStringLiteral("untouched"), window);
    // The content has a view and a text field but no label with the countdown tag. The abort
    // happens before setMessage's text is written, so the field keeps "untouched".
    content->setView(window);
    content->setTextField(message);
    NPAdWindowController withoutLabel(window, clock);
    withoutLabel.setContentViewController(content);
    withoutLabel.setMessage(QStringLiteral("new"));
    EXPECT_EQ(withoutLabel.showAd(3), NPAdWindowController::kResponseAbort);
    EXPECT_EQ(message->toPlainText(), "untouched");
}

} // namespace
