// A tool needs no document: on a fake of what it may ask of one, a line is
// previewed in the buffer, and the release takes one undo step before it
// writes the picture.
#include "FakeToolEnvironment.h"

#include "KZToolboxController.h"
#include "SWImageDataSource.h"
#include "SWLineTool.h"
#include "SWZoomTool.h"

#include "platform/foundation/ModifierFlags.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

int inkedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) != QColor(Qt::white) && image.pixelColor(x, y).alpha() != 0;
    return n;
}

} // namespace

TEST(SWToolEnvironment, ALineToolOnAFakeDocumentTakesOneUndoStepAtTheReleaseBeforeItDraws)
{
    KZToolboxController controller;
    controller.setLineWidth(1);
    SWLineTool tool(&controller);
    FakeToolEnvironment environment;
    tool.setDocument(&environment);
    SWImageDataSource store;
    ASSERT_TRUE(store.customInit(QSizeF(100, 50), Qt::white));

    tool.setSavedPoint({10, 20});
    tool.performDrawAtPoint({10, 20}, &store, SWTool::MouseDown, nullptr);
    tool.performDrawAtPoint({90, 20}, &store, SWTool::MouseDragged, nullptr);
    EXPECT_TRUE(environment.calls.isEmpty()) << environment.calls.join(", ").toStdString();
    EXPECT_EQ(inkedPixels(store.mainImage()), 0) << "a preview only";
    EXPECT_GT(inkedPixels(store.bufferImage()), 0);

    // The undo step holds the picture as it was: it is taken before the
    // line reaches the picture.
    const QImage before = store.mainImage().copy();
    QImage atUndoStep;
    environment.onUndoStep = [&] { atUndoStep = store.mainImage().copy(); };
    tool.performDrawAtPoint({90, 20}, &store, SWTool::MouseUp, nullptr);
    EXPECT_EQ(environment.calls, QStringList{QStringLiteral("undo step")});
    EXPECT_EQ(atUndoStep, before);
    // 81 pixels from (10, 20) to (90, 20), both ends included.
    EXPECT_EQ(inkedPixels(store.mainImage()), 81);
    for (int x = 10; x <= 90; ++x)
        EXPECT_EQ(store.mainImage().pixel(x, 20), tool.frontColor().rgba()) << x;
}

TEST(SWToolEnvironment, TheZoomToolAsksItsDocumentAndOptionZoomsOut)
{
    KZToolboxController controller;
    SWZoomTool tool(&controller);
    FakeToolEnvironment environment;
    tool.setDocument(&environment);
    SWImageDataSource store;
    ASSERT_TRUE(store.customInit(QSizeF(100, 50), Qt::white));

    tool.performDrawAtPoint({30, 30}, &store, SWTool::MouseDown, nullptr);
    tool.performDrawAtPoint({30, 30}, &store, SWTool::MouseUp, nullptr);
    tool.setFlags(platform::ModifierFlags::Option);
    tool.performDrawAtPoint({30, 30}, &store, SWTool::MouseDown, nullptr);
    EXPECT_EQ(environment.calls, (QStringList{QStringLiteral("zoom in"), QStringLiteral("zoom out")}));
}
