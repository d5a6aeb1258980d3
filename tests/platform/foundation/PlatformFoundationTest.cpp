/*
 * Covers small foundation helpers: rect union, the "{w, h}" size text, Qt modifier mapping,
 * UserDefaults, NotificationCenter delivery, ObservableProperty, DeferredPerform, exceptionGuard
 * and the log line. UserDefaults, the notification center and DeferredPerform are shared instances
 * reached through static accessors, so their state outlives each test. For that reason keys carry
 * a Test prefix and observers are removed within the test. DeferredPerform work does not run at
 * once; the test pumps events to see it.
 */
#include "platform/foundation/DeferredPerform.h"
#include "platform/foundation/ExceptionGuard.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/ModifierFlags.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ObservableProperty.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace platform;

TEST(Geometry, UnionWithEmptyOperandYieldsTheOther)
{
    const QRectF r(10, 10, 5, 5);
    // A rect with zero width or height adds nothing, even at the origin where it would otherwise
    // stretch the result; two real rects give 0 to 15 on both axes.
    EXPECT_EQ(unionRect(QRectF(0, 0, 0, 7), r), r);
    EXPECT_EQ(unionRect(r, QRectF(100, 100, 3, 0)), r);
    EXPECT_EQ(unionRect(r, QRectF(0, 0, 1, 1)), QRectF(0, 0, 15, 15));
}

TEST(Geometry, SizeText)
{
    EXPECT_EQ(stringFromSize(QSizeF(400, 300)), "{400, 300}");
    // Numbers print in their shortest form, so 0.5 stays 0.5 and 2 has no decimals.
    EXPECT_EQ(stringFromSize(QSizeF(0.5, 2)), "{0.5, 2}");
    EXPECT_EQ(sizeFromString("{800, 600}"), QSizeF(800, 600));
    EXPECT_EQ(sizeFromString(" { 1.5 ,2 } "), QSizeF(1.5, 2));
    // Text not in the brace form reads as a zero size rather than failing.
    EXPECT_EQ(sizeFromString("800x600"), QSizeF(0, 0));
}

// The size notation as a regular expression states it, checked against the
// hand-written reader over texts at its edges.
TEST(Geometry, SizeTextReadsWhatTheNotationAllowsAndNothingElse)
{
    const QRegularExpression notation(QStringLiteral("^\\s*\\{\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\}\\s*$"));
    const auto expected = [&](const QString& text) {
        const QRegularExpressionMatch m = notation.match(text);
        bool okW = false, okH = false;
        const double w = m.hasMatch() ? m.captured(1).toDouble(&okW) : 0;
        const double h = m.hasMatch() ? m.captured(2).toDouble(&okH) : 0;
        return okW && okH ? QSizeF(w, h) : QSizeF(0, 0);
    };
    // The texts probe each part of that grammar: stray characters before or after, missing or
    // doubled commas, unclosed braces, empty input, non-breaking spaces, and words like inf or
    // 0x10, whose letters fall outside the character class.
    const char* const texts[] = {
        "{400, 300}", "{400,300}", "\t{ 1e3 ,\v-2.5E-1 }\r\n", "{+7, .5}", "{1, 2}x", "x{1, 2}", "{1 2}", "{, 2}",
        "{1, }", "{1,, 2}", "{1e, 2}", "{1-2, 3}", "{1, 2", "1, 2}", "", "   ", "{}", "{1.5.5, 2}", "{ 3 , 4 }\n\n",
        "{\u00a05, 6}", "{5, 6}\u00a0", "{inf, 1}", "{0x10, 1}", "{1 , 2 } ",
    };
    for (const char* text : texts) {
        const QString t = QString::fromUtf8(text);
        SCOPED_TRACE(text);
        EXPECT_EQ(sizeFromString(t), expected(t));
    }
    // Tabs, a vertical tab and a trailing CRLF count as whitespace, and 1e3 and -2.5E-1 read as
    // 1000 and -0.25.
    EXPECT_EQ(sizeFromString(QStringLiteral("\t{ 1e3 ,\v-2.5E-1 }\r\n")), QSizeF(1000, -0.25));
}

TEST(ModifierFlags, MapsQtModifiersToEventFlags)
{
    EXPECT_EQ(ModifierFlags::fromQt(Qt::ShiftModifier), 0x20000u);
    EXPECT_EQ(ModifierFlags::fromQt(Qt::MetaModifier), 0x40000u);
    EXPECT_EQ(ModifierFlags::fromQt(Qt::AltModifier), 0x80000u);
    EXPECT_EQ(ModifierFlags::fromQt(Qt::ControlModifier), 0x100000u);
    // Combined modifiers OR their single flags: 0x20000 | 0x40000 = 0x60000.
    EXPECT_EQ(ModifierFlags::fromQt(Qt::ShiftModifier | Qt::MetaModifier), 0x60000u);
}

TEST(UserDefaults, RegisteredValuesAreNeverWritten)
{
    auto& defaults = UserDefaults::standard();
    // Registered values answer reads but are not stored, so the file never names them.
    defaults.registerDefaults({{"TestRegisteredOnly", 128}, {"TestSize", "{400, 300}"}});
    EXPECT_EQ(defaults.integer("TestRegisteredOnly"), 128);
    EXPECT_EQ(defaults.size("TestSize"), QSizeF(400, 300));
    EXPECT_FALSE(defaults.hasStoredValue("TestRegisteredOnly"));

    defaults.setSize("TestSize", QSizeF(800, 600));
    defaults.setValue("TestFlag", false);
    // synchronize writes to the file, which then holds the size in its brace text form.
    defaults.synchronize();
    EXPECT_EQ(defaults.size("TestSize"), QSizeF(800, 600));
    EXPECT_FALSE(defaults.boolean("TestFlag"));

    QFile file(defaults.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("{800, 600}"));
    EXPECT_FALSE(text.contains("TestRegisteredOnly"));

    defaults.removeValue("TestSize");
    // Removing the stored size falls back to the registered one; a key neither stored nor
    // registered reads as 0 or an empty string.
    EXPECT_EQ(defaults.size("TestSize"), QSizeF(400, 300));
    EXPECT_EQ(defaults.integer("TestAbsentKey"), 0);
    EXPECT_EQ(defaults.string("TestAbsentKey"), "");
}

// Start-up holds the file writes it asks for until its window shows: the
// values read back at once, and the file gets them on release.
TEST(UserDefaults, HeldWritesReachTheFileOnRelease)
{
    auto& defaults = UserDefaults::standard();
    const auto fileText = [&defaults] {
        QFile file(defaults.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Between holdWrites and releaseWrites, values read back at once but synchronize leaves the
    // file as it was.
    defaults.holdWrites();
    defaults.setValue("TestHeldCount", 7);
    defaults.synchronize();
    EXPECT_EQ(defaults.integer("TestHeldCount"), 7);
    EXPECT_FALSE(fileText().contains("TestHeldCount"));

    defaults.releaseWrites();
    // Release writes the held values to the file in key=value form.
    EXPECT_TRUE(fileText().contains("TestHeldCount=7"));

    // Released, a write goes at once again.
    defaults.setValue("TestHeldCount", 8);
    defaults.synchronize();
    EXPECT_TRUE(fileText().contains("TestHeldCount=8"));
}

// Numbers as a user may write them into the settings file: whatever is
// out of an int's range reads as the nearest int (and no undefined
// conversion happens on the way, which the sanitizer build would report).
TEST(UserDefaults, IntegersFromTheFileAreReadRangeChecked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hand-edited.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nHuge=1e300\nTiny=-1e300\nPastInt=4294967296\nInfinite=inf\nNotANumber=nan\n"
               "Fraction=12.9\nNegativeFraction=-3.7\nText=twelve\n");
    file.close();
    auto& defaults = UserDefaults::standard();
    // Points the shared defaults at this hand-written file, so the reads below come from it.
    defaults.useSettingsFile(path);
    // Out-of-range values clamp to the nearest int, so 4294967296 and inf give INT_MAX; NaN and
    // text read as 0; fractions drop toward zero, so 12.9 gives 12 and -3.7 gives -3.
    const struct {
        const char* key;
        int expected;
    } cases[] = {{"Huge", std::numeric_limits<int>::max()},
                 {"Tiny", std::numeric_limits<int>::min()},
                 {"PastInt", std::numeric_limits<int>::max()},
                 {"Infinite", std::numeric_limits<int>::max()},
                 {"NotANumber", 0},
                 {"Fraction", 12},
                 {"NegativeFraction", -3},
                 {"Text", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(defaults.integer(c.key), c.expected) << c.key;
}

TEST(NotificationCenter, DeliversSynchronouslyByNameAndSender)
{
    auto& center = NotificationCenter::defaultCenter();
    int owner = 0, sender = 0, other = 0;
    QStringList heard;
    // A null sender means any sender, while the second registration hears only &sender; both share
    // the token &owner.
    center.addObserver(&owner, "A", nullptr, [&](const Notification& n) { heard << "any:" + n.name; });
    center.addObserver(&owner, "A", &sender, [&](const Notification& n) { heard << "sender:" + n.userInfo["k"].toString(); });
    center.post("A", &other, {{"k", "1"}});
    center.post("A", &sender, {{"k", "2"}});
    center.post("B", &sender);
    // The post from &other reaches only the any-sender observer, the one from &sender reaches both
    // in registration order, and the "B" post reaches neither.
    EXPECT_EQ(heard, QStringList({"any:A", "any:A", "sender:2"}));
    // One removeObserver call with the token drops both registrations.
    center.removeObserver(&owner);
    center.post("A", &sender);
    EXPECT_EQ(heard.size(), 3);
}

TEST(NotificationCenter, ObserverMayRemoveItselfWhilePosted)
{
    auto& center = NotificationCenter::defaultCenter();
    int first = 0, second = 0;
    int calls = 0;
    // This callback removes both observers during delivery, and second is not called even on this
    // first post, so removal takes effect before the remaining observers are reached.
    center.addObserver(&first, "R", nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(&first);
        center.removeObserver(&second);
    });
    center.addObserver(&second, "R", nullptr, [&](const Notification&) { ++calls; });
    center.post("R");
    center.post("R");
    // The second post finds no observers, so the count stays at 1.
    EXPECT_EQ(calls, 1);
}

TEST(ObservableProperty, NotifiesEvenForAnEqualValue)
{
    ObservableProperty<int> width(5);
    int owner = 0;
    std::vector<std::pair<int, int>> seen;
    width.observe(&owner, [&](const int& o, const int& n) { seen.emplace_back(o, n); });
    // Setting an equal value still notifies, with old and new both 5.
    width.set(5);
    width.set(7);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{5, 5}, {5, 7}}));
    width.removeObserver(&owner);
    width.set(9);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(DeferredPerform, CoalescesWithinOneTurnAndCancels)
{
    auto& deferred = DeferredPerform::shared();
    int target = 0, other = 0;
    int calls = 0, otherCalls = 0;
    // Five requests for the same target and key collapse into one call.
    for (int i = 0; i < 5; ++i)
        deferred.perform(&target, "refresh", [&] { ++calls; });
    deferred.perform(&other, "refresh", [&] { ++otherCalls; });
    EXPECT_EQ(calls, 0); // never synchronous
    // Cancelling drops only &other's pending work; &target's still runs once events are processed.
    deferred.cancel(&other);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(otherCalls, 0);
    // Once it has run, the request is no longer pending.
    EXPECT_FALSE(deferred.isPending(&target, "refresh"));
}

TEST(ExceptionGuard, SwallowsAndReports)
{
    EXPECT_TRUE(exceptionGuard([] {}));
    // The guard returns false whether the throw is a std::exception or a plain int, and true when
    // nothing throws.
    EXPECT_FALSE(exceptionGuard([] { throw std::runtime_error("bad thing"); }));
    EXPECT_FALSE(exceptionGuard([] { throw 42; }));
}

TEST(SystemLog, LineHasTimeProcessAndMessage)
{
    const QString line = nsLogLine("hello");
    // Expected shape: date, time with milliseconds, a process name, the process id in brackets,
    // then the message.
    const QRegularExpression shape("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} [^\\[]+\\[\\d+\\] hello$");
    EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
}
