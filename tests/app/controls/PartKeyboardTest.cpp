// The keyboard on controls that draw their own parts: Tab brings it to the
// checked part (else the first one that can be chosen), the arrows move it
// to the nearest enabled part that way and stop at the edge, Space and
// Return press the part, a control with nothing to choose passes Tab on,
// and the accessibility tree reports the part as focused.
#include "KZTexturalButtonCell.h"
#include "KZTexturalSegmentedControl.h"
#include "SWMatrix.h"

#include "platform/appkit/Responder.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window with a button before the control and one after it, so that Tab
// has somewhere to come from and go to.
struct Host : platform::Responder {
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("Before"), &window);
    QPushButton* after = new QPushButton(QStringLiteral("After"), &window);
    QStringList pressed;

    explicit Host(QWidget* control)
    {
        platform::Responder::addAction(QStringLiteral("press:"), [this](QObject* sender) {
            if (auto* matrix = qobject_cast<SWMatrix*>(sender); matrix && matrix->selectedCell())
                pressed << matrix->selectedCell()->title();
            if (auto* row = qobject_cast<KZTexturalSegmentedControl*>(sender))
                pressed << row->labelForSegment(row->selectedSegment());
        });
        if (auto* m = qobject_cast<SWMatrix*>(control))
            m->setTarget(this);
        if (auto* row = qobject_cast<KZTexturalSegmentedControl*>(control))
            row->setTarget(this);
        before->setGeometry(0, 0, 60, 20);
        control->setParent(&window);
        control->move(0, 30);
        after->setParent(nullptr);
        after->setParent(&window); // after the control in the focus chain
        after->setGeometry(0, 120, 60, 20);
        window.resize(240, 150);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        before->setFocus(Qt::OtherFocusReason);
    }
    void key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
};

// Three columns by two rows, titled "a" to "f"; the titles named in
// disabled cannot be chosen.
SWMatrix* matrix(const QStringList& disabled = {})
{
    int next = 0;
    auto* m = new SWMatrix(
        platform::Matrix::RadioMode,
        [&] {
            auto cell = std::make_unique<KZTexturalButtonCell>();
            const QString title(QChar('a' + next++));
            cell->setTitle(title);
            cell->setEnabled(!disabled.contains(title));
            return cell;
        },
        2, 3);
    m->setCellSize(QSizeF(20, 20));
    m->resize(m->sizeHint());
    m->setAction(QStringLiteral("press:"));
    return m;
}

QString focusedPart(QWidget* control)
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(control);
    QAccessibleInterface* focused = list ? list->focusChild() : nullptr;
    return focused && focused->state().focused ? focused->text(QAccessible::Name) : QString();
}

} // namespace

TEST(PartKeyboard, ArrowsWalkTheEnabledCellsAndSpaceOrReturnPressesOne)
{
    struct Case {
        const char* what;
        QStringList disabled;
        QList<Qt::Key> keys;
        const char* lands;
        const char* pressedWith; // Space, Return or none
    } cases[] = {
        {"Tab lands on the first cell", {}, {}, "a", nullptr},
        {"right, then down", {}, {Qt::Key_Right, Qt::Key_Down}, "e", " "},
        {"an edge stops the walk", {}, {Qt::Key_Left, Qt::Key_Up}, "a", "\r"},
        {"a disabled cell is stepped over", {"b"}, {Qt::Key_Right}, "c", " "},
        {"a disabled first cell is not where Tab lands", {"a"}, {}, "b", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SWMatrix* m = matrix(c.disabled);
        Host host(m);
        host.key(Qt::Key_Tab);
        ASSERT_TRUE(m->hasFocus());
        for (Qt::Key key : c.keys)
            host.key(key);
        EXPECT_EQ(focusedPart(m), c.lands);
        if (c.pressedWith) {
            host.key(c.pressedWith[0] == ' ' ? Qt::Key_Space : Qt::Key_Return);
            EXPECT_EQ(host.pressed, QStringList{c.lands});
            EXPECT_EQ(m->selectedCell()->title(), c.lands);
        }
    }
}

TEST(PartKeyboard, TabComesBackToTheCheckedPartAndPassesOverAControlWithNothingToChoose)
{
    auto* row = new KZTexturalSegmentedControl(QStringLiteral("seg"));
    row->setTrackingMode(platform::SegmentedCell::SelectOne);
    row->setSegmentCount(3);
    for (int i = 0; i < 3; ++i)
        row->setLabel(QString(QChar('x' + i)), i);
    row->resize(90, 24);
    row->setEqualWidthForEachSegment();
    row->setAction(QStringLiteral("press:"));
    Host host(row);
    row->setSelectedSegment(2);
    host.key(Qt::Key_Tab);
    EXPECT_EQ(focusedPart(row), "z");
    host.key(Qt::Key_Left);
    host.key(Qt::Key_Return);
    EXPECT_EQ(host.pressed, QStringList{"y"});
    EXPECT_EQ(row->selectedSegment(), 1);

    // Every cell disabled: Tab goes on to the next control, both ways.
    SWMatrix* empty = matrix({"a", "b", "c", "d", "e", "f"});
    Host other(empty);
    other.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other.after);
    other.key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), other.before);
}
