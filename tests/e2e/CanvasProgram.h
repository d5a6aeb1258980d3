#pragma once

#include "E2EHarness.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <gtest/gtest.h>

#include <functional>

// White and black as a picture the program saved holds them.
inline constexpr QRgb kWhite = 0xffffffffu;
inline constexpr QRgb kBlack = 0xff000000u;

// A white 400 x 300 picture with a black square at (50, 50)-(109, 109),
// written into the folder; its path, or empty when it could not be saved.
inline QString writeSquarePicture(const QString& folder)
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter(&picture).fillRect(QRect(50, 50, 60, 60), Qt::black);
    const QString path = folder + QStringLiteral("/square.png");
    return picture.save(path) ? path : QString();
}

// Pixels of a colour inside a rectangle of the picture.
inline int pixelsOfColourIn(const QImage& picture, const QRect& area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += picture.pixel(x, y) == colour;
    return n;
}

// Pixels inside a rectangle of the picture that pass the test.
inline int pixelsWhere(const QImage& picture, const QRect& area, const std::function<bool(QRgb)>& test)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(picture.pixel(x, y)) ? 1 : 0;
    return n;
}

// How many pixels of the picture are not of the colour.
inline int pixelsOtherThan(const QImage& picture, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.pixel(x, y) != colour;
    return count;
}

// The real program with one document window, its canvas found through the
// accessibility tree; input given in canvas points.
struct CanvasProgram {
    struct Deferred {};

    // The program with a new blank document.
    CanvasProgram() { open(); }
    // Nothing started yet: open() starts it (when the arguments need the
    // harness's work folder).
    explicit CanvasProgram(Deferred) {}

    // Starts the program with the arguments and waits for a window whose
    // name matches the pattern. `window` stays empty when none came.
    void open(const QStringList& arguments = {}, const QString& windowPattern = QStringLiteral("Untitled"))
    {
        if (!h.launch(arguments))
            return;
        window = h.waitForWindow(windowPattern);
        if (window.isEmpty())
            return;
        h.focus(window);
        canvas = h.canvasExtents(window);
    }

    void chooseTool(const QString& label) { EXPECT_TRUE(h.chooseControl(label, window)) << label.toStdString(); }

    QPoint onScreen(QPoint canvasPoint) const { return canvas.topLeft() + canvasPoint; }

    void click(QPoint canvasPoint)
    {
        h.mouseMove(onScreen(canvasPoint).x(), onScreen(canvasPoint).y());
        h.click(1);
    }

    void drag(QPoint from, QPoint to)
    {
        h.mouseMove(onScreen(from).x(), onScreen(from).y());
        h.mouseDown(1);
        for (int s = 1; s <= 10; ++s) {
            const QPoint p = from + (to - from) * s / 10;
            h.mouseMove(onScreen(p).x(), onScreen(p).y());
        }
        h.mouseUp(1);
    }

    // Save As a PNG in the work folder, read back by an independent decoder;
    // null when nothing was written.
    QImage save(const QString& name)
    {
        const QString written = h.saveAs(window, h.workDir() + QLatin1Char('/') + name);
        return written.isEmpty() ? QImage() : h.decodeIndependently(written);
    }

    E2EHarness h;
    QString window;
    QRect canvas;
};
