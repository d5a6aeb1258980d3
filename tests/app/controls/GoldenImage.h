#pragma once

// Pictures of controls compared with the goldens in
// tests/data/goldens/controls, named after the case (see ImageComparison.h;
// VELUMO_UPDATE_GOLDENS=1 rewrites them).
#include "ControlTestSupport.h"
#include "ImageComparison.h"
#include "TestMain.h"

#include <QImage>
#include <gtest/gtest.h>

// The skins are drawn by the program itself, the captions and titles by the
// machine's font engine.
inline void expectMatchesGolden(const QString& name, const QImage& picture, ImageBudget budget = kWithText)
{
    EXPECT_TRUE(matchesGolden(picture, testDataPath("goldens/controls/" + name + ".png"), budget));
}

// Takes the control's look from the window, background included.
inline QImage controlPicture(const ControlHost& host, const QWidget* control)
{
    QImage image = const_cast<QWidget&>(host.window).grab(control->geometry()).toImage();
    image.setDevicePixelRatio(1.0);
    return image;
}
