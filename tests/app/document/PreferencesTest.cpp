/*
 * Tests the preferences window against the shared user defaults, the notification centre and the
 * alert presenter. SetUp registers known defaults, clears any stored values so the registered ones
 * apply, and records every "UndoLevels" notification and every alert. The tests then check that
 * the controls show those settings and that each edit is stored and posted. Typed undo limits are
 * checked for the 0–9999 range, including how a refused entry brings back the earlier limit. The
 * tests also cover switching panes and the single privacy policy window.
 */
#include "PrivacyPolicyWindowController.h"
#include "SWPreferenceController.h"
#include "StderrCapture.h"
#include "support/DocumentWindowFixture.h"

#include "UIUtil.h"

#include "platform/appkit/UndoManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "EnvironmentGuard.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
class PreferencesTest : public ::testing::Test {
protected:
    // Each test starts from the registered values: 128 undo levels, PNG and antialiasing on.
    void SetUp() override
    {
        auto& defaults = platform::UserDefaults::standard();
        defaults.registerDefaults({{QStringLiteral("UndoLevels"), 128},
                                   {QStringLiteral("FileType"), QStringLiteral("PNG")},
                                   {QStringLiteral("AllowAntialias"), true}});
        // Stored values would hide the registered ones, so any left by an earlier run are removed.
        for (const char* key : {"UndoLevels", "FileType", "AllowAntialias"})
            defaults.removeValue(QString::fromLatin1(key));
        // Records the number carried by every "UndoLevels" notification, in order, so tests can
        // check each value applied along the way.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, QStringLiteral("UndoLevels"), nullptr,
            [this](const platform::Notification& n) { posted.push_back(n.object.toInt()); });
        // Alerts are collected as message texts instead of being shown. The old presenter is kept
        // so TearDown can put it back.
        previousPresenter =
            UIUtil::setAlertPresenter([this](const UIUtil::AlertRequest& r) { alerts << r.messageText; });
    }
    // Undoes SetUp in reverse: observer, presenter, then the stored keys, so no setting carries
    // over into the next test.
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        UIUtil::setAlertPresenter(previousPresenter);
        for (const char* key : {"UndoLevels", "FileType", "AllowAntialias"})
            platform::UserDefaults::standard().removeValue(QString::fromLatin1(key));
    }

    // Some picture commands, each its own undo step.
    static void takeSteps(SWDocument* document, int steps)
    {
        // Runs the event loop after each command so work it posts is done before the next command
        // and before the caller counts undo steps.
        for (int i = 0; i < steps; ++i) {
            document->invertColors();
            QApplication::processEvents();
        }
    }

    // Values posted with "UndoLevels" notifications, oldest first.
    std::vector<int> posted;
    QStringList alerts;
    // The presenter that was active before SetUp, put back in TearDown.
    UIUtil::AlertPresenter previousPresenter;
};
} // namespace

TEST_F(PreferencesTest, TheControlsShowTheSettingsAndStoreEveryChange)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.setValue(QStringLiteral("FileType"), QStringLiteral("TIFF"));
    defaults.setValue(QStringLiteral("AllowAntialias"), false);
    SWPreferenceController preferences;
    // Asks for the window once so its controls exist before they are read.
    preferences.window();
    EXPECT_EQ(preferences.window()->windowTitle(), "General");
    EXPECT_EQ(preferences.fileTypeButton()->currentText(), "TIFF");
    // The file type menu offers five choices.
    EXPECT_EQ(preferences.fileTypeButton()->count(), 5);
    EXPECT_FALSE(preferences.antialiasButton()->isChecked());
    // No value is stored, so the field and the stepper both show the registered 128.
    EXPECT_EQ(preferences.undoTextField()->text(), "128");
    EXPECT_EQ(preferences.undoStepper()->value(), 128);

    preferences.fileTypeButton()->setCurrentIndex(preferences.fileTypeButton()->findText("JPEG"));
    // The selection was changed in code, so the test calls the action itself; it must write the
    // chosen text into the settings.
    preferences.changeFileType();
    EXPECT_EQ(defaults.string(QStringLiteral("FileType")), "JPEG");
    // Each click flips the checkbox and stores the new state at once, so two clicks return to
    // false.
    preferences.antialiasButton()->click();
    EXPECT_TRUE(defaults.boolean(QStringLiteral("AllowAntialias")));
    preferences.antialiasButton()->click();
    EXPECT_FALSE(defaults.boolean(QStringLiteral("AllowAntialias")));
}

TEST_F(PreferencesTest, EveryKeystrokeInTheUndoFieldAppliesTheLimitToEveryDocument)
{
    DocumentWindowFixture first;
    DocumentWindowFixture second;
    // The first document gets five undo steps so a lower limit has something to drop.
    takeSteps(first.document, 5);
    SWPreferenceController preferences;
    preferences.showWindow();
    VTRNumericTextField* field = preferences.undoTextField();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    // No Return: the field sends its value as it is typed.
    QTest::keyClicks(field, "200");
    // Typing "200" over the selection posts after every key: 2, then 20, then 200.
    EXPECT_EQ(posted, (std::vector<int>{2, 20, 200}));
    EXPECT_EQ(platform::UserDefaults::standard().integer(QStringLiteral("UndoLevels")), 200);
    // Both open documents take the new limit, not just the front one.
    EXPECT_EQ(first.document->undoManager()->levelsOfUndo(), 200);
    EXPECT_EQ(second.document->undoManager()->levelsOfUndo(), 200);
    EXPECT_EQ(preferences.undoStepper()->value(), 200);
    // On the way through 2 the oldest steps went, in every document at once.
    EXPECT_EQ(first.document->undoManager()->undoCount(), 2);

    // The end of editing sends the value once more.
    QTest::keyClick(field, Qt::Key_Return);
    // Return posts 200 again, so the last posted value is still 200.
    EXPECT_EQ(posted.back(), 200);

    // The stepper applies at every click and shows in the field.
    preferences.undoStepper()->upButton()->click();
    // One click of the up arrow adds 1 to 200, stores and posts it, and updates the field and
    // every document.
    EXPECT_EQ(posted.back(), 201);
    EXPECT_EQ(preferences.undoTextField()->text(), "201");
    EXPECT_EQ(second.document->undoManager()->levelsOfUndo(), 201);
    preferences.window()->close();
}

// Typed over the limit (select all, the keys one by one, Return): only a
// whole number within 0-9999 is stored. Anything else gets the field's
// alert when editing ends and the limit editing began with comes back, in
// the field and in the settings; no entry ever stores "no limit" (0) by
// itself.
TEST_F(PreferencesTest, OnlyANumberWithinTheRangeBecomesTheUndoLimit)
{
    // Each case gives the keys typed, the limit expected afterwards and whether an alert is
    // expected.
    const struct {
        const char* typed;
        int stored;
        bool alerted;
    } cases[] = {
        {"99999", 128, true}, {"", 128, true}, {"12a", 128, true}, {"-3", 128, true}, {"50", 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from the registered limit of 128, with nothing posted and no alert yet.
        platform::UserDefaults::standard().removeValue(QStringLiteral("UndoLevels"));
        posted.clear();
        alerts.clear();
        SWPreferenceController preferences;
        preferences.showWindow();
        VTRNumericTextField* field = preferences.undoTextField();
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        // Backspace clears the field before typing, so the "" case ends editing with an empty
        // field.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(platform::UserDefaults::standard().integer(QStringLiteral("UndoLevels")), c.stored);
        // After a refusal the field shows the limit from before editing, here 128, not the text
        // that was typed.
        EXPECT_EQ(field->text(), QString::number(c.stored));
        EXPECT_EQ(preferences.undoStepper()->value(), c.stored);
        EXPECT_EQ(alerts.size(), c.alerted ? 1 : 0) << alerts.join(QStringLiteral(" | ")).toStdString();
        if (c.alerted) {
            // The alert names the upper bound of the range.
            EXPECT_TRUE(alerts.value(0).contains(QStringLiteral("9999"))) << alerts.value(0).toStdString();
        }
        // Clearing the field with Backspace must not post 0, the "no limit" value.
        EXPECT_FALSE(std::count(posted.begin(), posted.end(), 0)) << "no limit was never typed";
        ASSERT_FALSE(posted.empty());
        // The last value posted is the one that stays: 128 after a refusal, 50 for "50".
        EXPECT_EQ(posted.back(), c.stored);
        preferences.window()->close();
    }
}

TEST_F(PreferencesTest, PaneButtonsSwitchTheViewAndTheWindowKeepsItsTopEdge)
{
    SWPreferenceController preferences;
    preferences.showWindow();
    QWidget* window = preferences.window();
    EXPECT_EQ(preferences.toolbarSelectableItemIdentifiers(), QStringList({"General", "Advanced"}));
    const QRect general = window->geometry();
    EXPECT_TRUE(preferences.generalPrefsView()->isVisible());
    EXPECT_FALSE(preferences.advancedPrefsView()->isVisible());

    // Triggering the Advanced pane item works like a toolbar click.
    preferences.paneItem(SWPreferenceController::AdvancedTag)->trigger();
    const QRect advanced = window->geometry();
    EXPECT_EQ(window->windowTitle(), "Advanced");
    EXPECT_EQ(preferences.currentViewTag(), SWPreferenceController::AdvancedTag);
    // The top-left corner stays put. The window's height changes by exactly the difference between
    // the two views' heights.
    EXPECT_EQ(advanced.top(), general.top());
    EXPECT_EQ(advanced.left(), general.left());
    EXPECT_EQ(advanced.height() - general.height(),
              preferences.advancedPrefsView()->height() - preferences.generalPrefsView()->height());
    EXPECT_TRUE(preferences.advancedPrefsView()->isVisible());
    EXPECT_FALSE(preferences.generalPrefsView()->isVisible());
    EXPECT_TRUE(preferences.paneItem(SWPreferenceController::AdvancedTag)->isChecked());

    preferences.paneItem(SWPreferenceController::GeneralTag)->trigger();
    // Returning to General restores the exact first geometry.
    EXPECT_EQ(window->geometry(), general);
    EXPECT_EQ(window->windowTitle(), "General");

    // An unknown tag leaves the outputs alone.
    QWidget* view = window;
    QString title = "unchanged";
    // Tag 7 is neither GeneralTag nor AdvancedTag. Both outputs already hold values, so any write
    // to them would show.
    preferences.viewForTag(7, &view, &title);
    EXPECT_EQ(view, window);
    EXPECT_EQ(title, "unchanged");
    window->close();
}

TEST_F(PreferencesTest, ThePrivacyPolicyWindowIsOneAndShowsThePolicy)
{
    // The shared controller is created on first request, and each later request returns the same
    // object.
    PrivacyPolicyWindowController* shared = PrivacyPolicyWindowController::sharedPrivacyPolicyWindowController();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(PrivacyPolicyWindowController::sharedPrivacyPolicyWindowController(), shared);
    {
        StderrCapture log;
        // A second instance is refused. allocate returns null and writes the singleton error to
        // stderr exactly once.
        EXPECT_EQ(PrivacyPolicyWindowController::allocate(), nullptr);
        EXPECT_EQ(log.count(QStringLiteral(
                      "*** Error: alloc another object!!! This MACRO only supports really singleton class.")),
                  1);
    }
    shared->showWindow();
    ASSERT_NE(shared->textView(), nullptr);
    EXPECT_TRUE(shared->textView()->toPlainText().contains("Your pictures are yours"));
    // The policy text is shown read-only.
    EXPECT_TRUE(shared->textView()->isReadOnly());

    // Without the file the text view keeps what it shows.
    {
        // The share directory points nowhere while the guard is alive, so the policy file cannot
        // be found.
        EnvironmentGuard environment("VELUMO_SHARE_DIR", "/nonexistent");
        shared->textView()->setPlainText("kept");
        // With no file to read, the text view keeps what it had.
        shared->loadDataInTextView();
        EXPECT_EQ(shared->textView()->toPlainText(), "kept");
    }
    // After the guard ends the real directory applies again, and the policy text loads.
    shared->loadDataInTextView();
    EXPECT_TRUE(shared->textView()->toPlainText().contains("Your pictures are yours"));
    shared->window()->close();
}
