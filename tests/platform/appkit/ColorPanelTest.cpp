/*
 * Checks how colour lists are read from text and looked up by key, and when the shared colour
 * panel passes a picked colour on. The second list test states the line format as a regular
 * expression, builds the keys and colours it expects from that expression's matches, and compares
 * the hand-written reader with them over the same text. The panel test registers a responder with
 * the shared router and an observer with the default notification center, and removes both before
 * it ends.
 */
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/ColorList.h"
#include "platform/appkit/ColorPanel.h"
#include "platform/appkit/Responder.h"
#include "platform/foundation/NotificationCenter.h"

#include <QColorDialog>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(ColorList, ParsesNamedColoursAndTheCrayonsHoldLicoriceAndSnow)
{
    const platform::ColorList list = platform::ColorList::fromText(
        QStringLiteral("Test"), QStringLiteral("# a comment\n#FF0000 Red Alert\n#00FF0080 Half Green\nnonsense\n"));
    // Unparsed lines (the comment, "nonsense") give no key, and keys keep the order of their
    // lines.
    EXPECT_EQ(list.allKeys(), (QStringList{QStringLiteral("Red Alert"), QStringLiteral("Half Green")}));
    EXPECT_EQ(*list.colorWithKey(QStringLiteral("Half Green")), QColor(0, 255, 0, 128));
    EXPECT_FALSE(list.colorWithKey(QStringLiteral("Blue")).has_value());

    const platform::ColorList* crayons = platform::ColorList::named(QStringLiteral("Crayons"));
    ASSERT_NE(crayons, nullptr);
    EXPECT_EQ(*crayons->colorWithKey(QStringLiteral("Licorice")), QColor(0, 0, 0));
    EXPECT_EQ(*crayons->colorWithKey(QStringLiteral("Snow")), QColor(255, 255, 255));
    EXPECT_EQ(platform::ColorList::named(QStringLiteral("NoSuchList")), nullptr);
}

// The line format as a regular expression states it, checked against the
// hand-written reader over lines at its edges.
TEST(ColorList, ReadsTheLinesTheFormatAllowsAndPassesOverTheRest)
{
    // Leading blanks, '#', six or eight hex digits, at least one blank, then a key that starts
    // with a non-blank; the lazy key and the final \s* keep trailing blanks out of the key.
    const QRegularExpression format(QStringLiteral("^\\s*#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})\\s+(\\S.*?)\\s*$"));
    const char* const lines[] = {
        "#FF0000 Red",         "  #ff00007f\tHalf Red \r", "#12345 Short",      "#1234567 Seven",
        "#123456789 Nine",     "#ABCDEF",                   "#ABCDEF   ",        "#ABCDEFname",
        "#abcdeg Not hex",     "#00FF0080 Two  words  ",    "x#000000 Lead",     "# 000000 Gap",
        "\v#010203\fForm feed", "#0A0B0C \u00e9t\u00e9", "#0A0B0C\u00a0Nbsp", "#0A0B0C a\rb",
        "",                    "#",                          "#000000 \u00a0",   "\t #FFFFFF Snow\t",
    };
    QString text;
    QStringList keys;
    QList<QColor> colors;
    for (const char* line : lines) {
        const QString row = QString::fromUtf8(line);
        text += row + QLatin1Char('\n');
        const QRegularExpressionMatch m = format.match(row);
        // A rejected line stays in the text all the same, so the reader must pass over it too.
        if (!m.hasMatch())
            continue;
        const QString hex = m.captured(1);
        keys << m.captured(2);
        // The first six digits give red, green and blue, and two more give alpha, else 255:
        // "ff00007f" gives 0xff0000, so red 255, green 0, blue 0, and "7f" is alpha 127.
        colors << QColor(hex.left(6).toInt(nullptr, 16) >> 16, (hex.left(6).toInt(nullptr, 16) >> 8) & 0xff,
                         hex.left(6).toInt(nullptr, 16) & 0xff, hex.size() == 8 ? hex.mid(6).toInt(nullptr, 16) : 255);
    }
    const platform::ColorList list = platform::ColorList::fromText(QStringLiteral("Edges"), text);
    EXPECT_EQ(list.allKeys(), keys);
    for (qsizetype i = 0; i < keys.size(); ++i)
        EXPECT_EQ(list.colorWithKey(keys[i]), std::optional<QColor>(colors[i])) << keys[i].toStdString();
    // The padded, tabbed, CR-ended line still yields the trimmed key "Half Red".
    EXPECT_EQ(list.colorWithKey(QStringLiteral("Half Red")), std::optional<QColor>(QColor(255, 0, 0, 127)));
}

TEST(ColorPanel, PicksReachTheResponderChainOnlyWhenTheyCount)
{
    class ColourTarget : public platform::Responder {
    public:
        ColourTarget() { addAction(QStringLiteral("changeColor:"), [this](QObject*) { ++changes; }); }
        int changes = 0;
    } target;
    auto& router = platform::ActionRouter::shared();
    router.addApplicationResponder(&target);
    int notifications = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &target, platform::ColorPanel::colorDidChangeNotification(), nullptr,
        [&notifications](const platform::Notification&) { ++notifications; });

    auto& panel = platform::ColorPanel::shared();
    panel.setShowsAlpha(true);
    panel.setMode(platform::ColorPanel::CrayonMode);
    EXPECT_TRUE(panel.dialog()->testOption(QColorDialog::ShowAlphaChannel));
    // In crayon mode the dialog's first custom colour is black, as Licorice is in the Crayons
    // list.
    EXPECT_EQ(QColorDialog::customColor(0), QColor(0, 0, 0));

    panel.setContinuous(false);
    // Not continuous: a pick that is not final reaches neither the responder nor the observer.
    panel.userDidPickColor(QColor(1, 2, 3), false);
    EXPECT_EQ(target.changes, 0);
    // A final pick sends changeColor: once, posts one notification and keeps its alpha in the
    // panel's colour.
    panel.userDidPickColor(QColor(1, 2, 3, 100), true);
    EXPECT_EQ(target.changes, 1);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(panel.color(), QColor(1, 2, 3, 100));

    panel.setContinuous(true);
    // Continuous: even a pick that is not final goes up the responder chain.
    panel.userDidPickColor(QColor(4, 5, 6), false);
    EXPECT_EQ(target.changes, 2);

    // The router and the center are shared, so both must drop the target before it leaves scope.
    platform::NotificationCenter::defaultCenter().removeObserver(&target);
    router.removeApplicationResponder(&target);
}
