#include "platform/appkit/Alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The alert's box on screen, once shown.
QMessageBox* shownBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// The longest text the alert hands its labels, seen as the labels join the
// box, before the box lays any of them out: an alert that handed a megabyte
// on would take minutes to lay it out, so such a text is noted and cut
// short here, and the test fails at once instead.
class LabelTextWatch : public QObject {
public:
    explicit LabelTextWatch(qsizetype bound) : m_bound(bound) { qApp->installEventFilter(this); }
    ~LabelTextWatch() override { qApp->removeEventFilter(this); }
    qsizetype longest() const { return m_longest; }
    int boxesSeen() const { return m_boxes.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || (event->type() != QEvent::ChildAdded && event->type() != QEvent::Polish))
            return false;
        if (!m_boxes.contains(box))
            m_boxes << box;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            m_longest = std::max(m_longest, label->text().size());
            if (label->text().size() > m_bound)
                label->setText(label->text().left(m_bound));
        }
        return false;
    }

private:
    const qsizetype m_bound;
    qsizetype m_longest = 0;
    QList<QMessageBox*> m_boxes;
};

QString repeated(const QString& piece, qsizetype length)
{
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length)
        text += piece;
    return text.left(length);
}

} // namespace

TEST(Alert, LongTextsAreCutAtACharacterBoundaryBeforeTheyAreShown)
{
    constexpr int most = platform::Alert::kLongestShownText;
    const QString ellipsis(QChar(0x2026));
    EXPECT_EQ(platform::Alert::shownText(QStringLiteral("Faster brushes")), QStringLiteral("Faster brushes"));
    const QString exact = repeated(QStringLiteral("a"), most);
    EXPECT_EQ(platform::Alert::shownText(exact), exact);
    EXPECT_EQ(platform::Alert::shownText(exact + QLatin1Char('b')), exact.left(most - 1) + ellipsis);
    // A character outside the basic plane (two code units) or one with a
    // combining mark that straddles the cut goes whole.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString pairAtCut = repeated(QStringLiteral("a"), most - 2) + face + face;
    EXPECT_EQ(platform::Alert::shownText(pairAtCut), repeated(QStringLiteral("a"), most - 2) + ellipsis);
    const QString accented = QStringLiteral("e\u0301");
    const QString markAtCut = repeated(QStringLiteral("a"), most - 2) + accented + accented;
    EXPECT_EQ(platform::Alert::shownText(markAtCut), repeated(QStringLiteral("a"), most - 2) + ellipsis);
}

TEST(Alert, AnyTextShowsInABoxThatFitsTheScreenWithItsButtonsInView)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const qsizetype mebibyte = 1024 * 1024;
    const struct {
        const char* what;
        QString title;
        QString text;
        bool scrolls;
        bool across; // scrolls sideways too: a word wider than the box
    } cases[] = {
        { "short texts", QStringLiteral("A new version"), QStringLiteral("Faster brushes"), false, false },
        { "a megabyte of prose", QStringLiteral("A new version"), repeated(QStringLiteral("Faster brushes and more. "), mebibyte), true, false },
        { "a megabyte without a space", QStringLiteral("A new version"), repeated(QStringLiteral("x"), mebibyte), true, true },
        { "a script that breaks between characters", QStringLiteral("A new version"),
          repeated(QString::fromUtf8("\xE6\x96\xB0\xE7\x89\x88\xE6\x9C\xAC\xE6\x9B\xB4\xE5\xBF\xAB\xE3\x80\x82"), mebibyte), true, false },
        { "a thousand short lines", QStringLiteral("A new version"), repeated(QStringLiteral("line\n"), 5000), true, false },
        { "a long title", repeated(QStringLiteral("Title "), 100000), QStringLiteral("Faster brushes"), true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LabelTextWatch handed(platform::Alert::kLongestShownText + 1);
        platform::Alert alert;
        alert.setTextFormat(Qt::PlainText);
        alert.setMessageText(c.title);
        alert.setInformativeText(c.text);
        alert.addButton(QStringLiteral("Download Now"));
        alert.addButton(QStringLiteral("Cancel"));
        int answer = 0;
        alert.beginSheetModal(nullptr, [&](int result) { answer = result; });
        QMessageBox* box = shownBox();
        ASSERT_NE(box, nullptr);
        QApplication::processEvents();

        // What was handed to layout is bounded, whatever came.
        EXPECT_EQ(handed.boxesSeen(), 1);
        EXPECT_LE(handed.longest(), platform::Alert::kLongestShownText + 1);
        for (QLabel* label : box->findChildren<QLabel*>())
            EXPECT_LE(label->text().size(), platform::Alert::kLongestShownText + 1);
        EXPECT_EQ(box->findChildren<QScrollArea*>().isEmpty(), !c.scrolls);
        for (QScrollArea* scroller : box->findChildren<QScrollArea*>()) {
            EXPECT_TRUE(scroller->verticalScrollBar()->maximum() > 0 || scroller->horizontalScrollBar()->maximum() > 0);
            EXPECT_EQ(scroller->horizontalScrollBar()->maximum() > 0, c.across);
        }

        // The box fits the screen and each button lies inside it.
        EXPECT_TRUE(screen.contains(box->frameGeometry()))
            << box->frameGeometry().width() << " x " << box->frameGeometry().height();
        const QList<QAbstractButton*> buttons = box->buttons();
        ASSERT_EQ(buttons.size(), 2);
        for (QAbstractButton* button : buttons) {
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(box->rect().contains(QRect(button->mapTo(box, QPoint(0, 0)), button->size())));
        }
        // The default button keeps the focus the box opens with.
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(box->defaultButton()));
        box->defaultButton()->click();
        QApplication::processEvents();
        EXPECT_EQ(answer, platform::Alert::FirstButton);
    }
}

// Each button answers to Alt and a letter of its own (Save to S, Don't Save
// to D, Cancel to C), and Don't Save to Ctrl+D as well.
TEST(Alert, ButtonsAnswerToTheirMnemonicsAndDontSaveToCtrlD)
{
    const struct {
        QKeyCombination keys;
        int answer;
    } cases[] = {
        {Qt::ALT | Qt::Key_S, platform::Alert::FirstButton},
        {Qt::ALT | Qt::Key_D, platform::Alert::SecondButton},
        {Qt::ALT | Qt::Key_C, platform::Alert::ThirdButton},
        {Qt::CTRL | Qt::Key_D, platform::Alert::SecondButton},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.keys).toString().toStdString());
        platform::Alert alert;
        alert.setMessageText(QStringLiteral("Do you want to save the changes?"));
        alert.addButton(QStringLiteral("Save"));
        alert.addButton(QStringLiteral("Don't Save"));
        alert.addButton(QStringLiteral("Cancel"));
        int answer = 0;
        alert.beginSheetModal(nullptr, [&](int result) { answer = result; });
        QMessageBox* box = shownBox();
        ASSERT_NE(box, nullptr);
        box->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        QStringList shown;
        for (QAbstractButton* button : box->buttons())
            shown << button->text();
        shown.sort();
        EXPECT_EQ(shown, (QStringList{QStringLiteral("&Cancel"), QStringLiteral("&Don't Save"), QStringLiteral("&Save")}));
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, c.keys.key(), c.keys.keyboardModifiers());
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer != 0; }, 5000));
        EXPECT_EQ(answer, c.answer);
        if (!answer)
            box->reject();
        QApplication::processEvents();
    }
}
