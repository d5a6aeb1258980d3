// The ribbon window: the left toolbar's width, the ribbon toggle and its
// labels, the update pass, and the descendant walk.
#include "KZDescendantWalk.h"
#include "KZRibbonWindow.h"
#include "KZTexturalButton.h"

#include "platform/appkit/MenuItem.h"

#include <QApplication>
#include <QLabel>
#include <QResizeEvent>
#include <gtest/gtest.h>

// Each case expects the window width minus 300, clamped at 0: 800 gives 500, 1000 gives 700, and
// 200 gives 0 rather than -100.
TEST(KZRibbonWindow, TheLeftToolbarIs300PointsNarrowerThanTheWindowAndNeverNegative)
{
    KZRibbonWindow window(nullptr);
    window.awakeFromNib();
    window.resize(800, 600);
    window.recalculateTitileRect();
    EXPECT_EQ(window.leftToolbar()->width(), 500);
    window.resize(1000, 600);
    // A widget that was never shown gets no resize event from resize(), so the event is sent by
    // hand to check that the resize handler alone recomputes the toolbar width.
    QResizeEvent resized(QSize(1000, 600), QSize(800, 600));
    QApplication::sendEvent(&window, &resized);
    EXPECT_EQ(window.leftToolbar()->width(), 700);
    // A window narrower than the allowance: an empty toolbar, not a negative one.
    window.resize(200, 600);
    // Only the explicit recalculation is relied on here, with no resize event sent.
    window.recalculateTitileRect();
    EXPECT_EQ(window.leftToolbar()->width(), 0);
}

TEST(KZRibbonWindow, TheToggleHidesTheRibbonAndTheItemsSayWhatTheyWillDo)
{
    KZRibbonWindow window(nullptr);
    window.awakeFromNib();
    window.setTitle("Untitled");
    EXPECT_EQ(window.titleLabel()->text(), "Untitled");
    // The item starts without an ampersand, so validateMenuItem must rewrite the title and put the
    // mnemonic on "Panel" in both the hide and show wordings.
    platform::MenuItem item("Hide Tool Panel", KZRibbonWindow::kToggleRibbonPanel);
    KZTexturalButton imageOnly("btn_color", KZTexturalButtonCell::OnOff);
    imageOnly.setTitle("Ribbon");
    imageOnly.setImagePosition(platform::ButtonCell::ImageOnly);
    KZTexturalButton titled("btn_color", KZTexturalButtonCell::OnOff);

    EXPECT_FALSE(window.isRibbonPanelHidden());
    window.validateMenuItem(&item);
    EXPECT_EQ(item.text(), "Hide Tool &Panel") << "the menu item keeps its mnemonic";

    window.toggleRibbonPanel();
    EXPECT_TRUE(window.isRibbonPanelHidden());
    EXPECT_TRUE(window.validateMenuItem(&item));
    EXPECT_EQ(item.text(), "Show Tool &Panel");
    // While the ribbon is hidden, the toggle button's state is 0. The state is 1 once it is shown
    // again.
    window.validateUserInterfaceItem(&imageOnly, KZRibbonWindow::kToggleRibbonPanel, 0);
    EXPECT_EQ(imageOnly.title(), "Ribbon") << "a button that shows only its image keeps its title";
    EXPECT_EQ(imageOnly.state(), 0);
    window.validateUserInterfaceItem(&titled, KZRibbonWindow::kToggleRibbonPanel, 0);
    EXPECT_EQ(titled.title(), "Show Tool Panel");

    window.toggleRibbonPanel();
    EXPECT_FALSE(window.isRibbonPanelHidden());
    window.validateUserInterfaceItem(&titled, KZRibbonWindow::kToggleRibbonPanel, 0);
    EXPECT_EQ(titled.title(), "Hide Tool Panel");
    EXPECT_EQ(titled.state(), 1);
}

namespace {
// Counts performUpdate calls, so the test can see which views the window's update pass reached.
struct CountingView : QWidget, platform::Updatable {
    using QWidget::QWidget;
    void performUpdate() override { ++updates; }
    int updates = 0;
};
} // namespace

TEST(KZRibbonWindow, OnlyTheMainWindowUpdatesItsDocumentAndToolbarControls)
{
    KZRibbonWindow window(nullptr);
    auto* control = new CountingView(window.rightToolbar());
    // This view sits under a plain intermediate widget, so reaching it shows the pass walks all
    // descendants of the toolbars, not only their direct children.
    auto* nested = new CountingView(new QWidget(window.leftToolbar()));
    int documentUpdates = 0;
    window.setDocumentUpdate([&] { ++documentUpdates; });
    window.awakeFromNib();
    // A window that is not main runs neither the document callback nor any control's update.
    window.updateAsMain(false);
    EXPECT_EQ(documentUpdates, 0);
    EXPECT_EQ(control->updates, 0);
    window.updateAsMain(true);
    EXPECT_EQ(documentUpdates, 1);
    EXPECT_EQ(control->updates, 1);
    EXPECT_EQ(nested->updates, 1);
}

TEST(KZDescendantWalk, DepthFirstParentsFirstAndAStopSkipsTheRestOfThatList)
{
    QWidget root;
    auto* a = new QWidget(&root);
    a->setObjectName("a");
    auto* a1 = new QWidget(a);
    a1->setObjectName("a1");
    auto* b = new QWidget(&root);
    b->setObjectName("b");
    auto* b1 = new QWidget(b);
    b1->setObjectName("b1");
    auto* c = new QWidget(&root);
    c->setObjectName("c");
    QStringList visited;
    // The index passed is the view's position among its parent's children, so a1 and b1 get 0
    // while b and c get 1 and 2.
    KZDescendantWalk::enumerateDescendantsUsingBlock(&root, [&](QWidget* view, int index, bool*) {
        visited << QStringLiteral("%1:%2").arg(view->objectName()).arg(index);
    });
    EXPECT_EQ(visited, QStringList({"a:0", "a1:0", "b:1", "b1:0", "c:2"}));

    visited.clear();
    // Stopping at b ends root's child list, so c is never visited, and b's own children are
    // skipped as well.
    KZDescendantWalk::enumerateDescendantsUsingBlock(&root, [&](QWidget* view, int, bool* stop) {
        visited << view->objectName();
        if (view == b)
            *stop = true;
    });
    EXPECT_EQ(visited, QStringList({"a", "a1", "b"})) << "neither c nor b's children";

    // A stop deep down ends only its own list: the ancestors' lists go on.
    visited.clear();
    // Stopping at a1 ends only a's child list, which holds nothing after a1, so b, b1 and c still
    // follow.
    KZDescendantWalk::enumerateDescendantsUsingBlock(&root, [&](QWidget* view, int, bool* stop) {
        visited << view->objectName();
        if (view == a1)
            *stop = true;
    });
    EXPECT_EQ(visited, QStringList({"a", "a1", "b", "b1", "c"}));
    (void)c;
    (void)b1;
}

TEST(KZRibbonWindow, KeepsTheContentFrameItWasMadeWithWhateverSizeItTakesLater)
{
    KZRibbonWindow window(nullptr);
    // The design-time content size is 800 by 600, and the frame built from it at the origin must
    // equal the window's recorded frame.
    const QRectF made(QPointF(0, 0), QSizeF(KZRibbonWindow::kDesignTimeContentSize));
    EXPECT_EQ(made, QRectF(0, 0, 800, 600));
    EXPECT_EQ(window.designTimeContentViewFrame(), made);
    window.awakeFromNib();
    window.resize(1000, 700);
    // Showing the window and processing events lets the layout give the central widget its real
    // size. The design-time frame must still read 800 by 600 afterwards.
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.centralWidget()->size(), QSize(1000, 700)) << "the window is laid out for its real size";
    EXPECT_EQ(window.designTimeContentViewFrame(), made);
}
