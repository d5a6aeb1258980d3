#include "CHMyAppsDescriptionLabel.h"

#include "SamePixels.h"

#include <QAccessible>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Set up as a row's description is: plain text wrapped from the top.
void setUpAsARow(QLabel& label, const QString& text, QSize size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    label.setFont(font);
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setText(text);
    label.resize(size);
}

QImage drawn(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), {});
    return image;
}

QString repeated(const QString& piece, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    return text.left(length);
}

} // namespace

// Qt's own label, holding the whole text, is the oracle: the description
// draws what it draws in a row's area and in a larger one, for texts far
// longer than a row shows, in narrow letters, right to left, with words
// wider than a row (of letters of two code units too), and for short texts.
TEST(CHMyAppsDescriptionLabel, DrawsWhatALabelOfTheWholeTextDrawsAndKeepsTheWholeText)
{
    QString words;
    for (int i = 0; words.size() < 4000; ++i)
        words += QStringLiteral("word%1 ").arg(i % 97);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA8");
    const QString boldA = QString::fromUtf8("\xF0\x9D\x90\x9A");
    const struct {
        const char* what;
        QString text;
    } texts[] = {
        {"words", words},
        {"narrowest letters", repeated(QStringLiteral("il li lil "), 5000)},
        {"right to left", repeated(QString::fromUtf8("\u0643\u0644\u0645\u0629 \u0631\u0633\u0645 "), 5000)},
        {"one word", QString(5000, QLatin1Char('m'))},
        {"a word wider than a row, then words",
         words.left(100) + QString(3000, QLatin1Char('m')) + QLatin1Char(' ') + words},
        {"a word wider than a row, then a picture letter", QString(999, QLatin1Char('a')) + emoji + words},
        {"a word of letters of two code units", QStringLiteral("x") + repeated(boldA, 3000) + QLatin1Char(' ') + words},
        {"lines", repeated(QStringLiteral("A line\n"), 3000)},
        {"short", QStringLiteral("Paint in green.")},
        {"empty", QString()},
    };
    for (const auto& text : texts) {
        for (const QSize size : {QSize(280, 33), QSize(360, 52), QSize(120, 200)}) {
            SCOPED_TRACE(testing::Message() << text.what << " in " << size.width() << " x " << size.height());
            QLabel whole;
            setUpAsARow(whole, text.text, size);
            CHMyAppsDescriptionLabel description;
            setUpAsARow(description, text.text, size);
            EXPECT_TRUE(samePixels(drawn(description), drawn(whole)));
            // What assistive technology reads is the whole text.
            EXPECT_EQ(description.text(), text.text);
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&description);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->text(QAccessible::Name), text.text);
        }
    }
}
