#pragma once

// One way to compare pictures in tests: every channel of every pixel
// (alpha included) within a tolerance, and at most a given number of
// pixels beyond it. A failure tells how many pixels differ, where the first
// one is and what it holds on both sides, and saves this run's picture
// beside the temporary files so it can be looked at.
//
// Budgets are absolute, never a share of the area: a share large enough
// to allow for text hides a whole missing icon. What the program rasterises
// itself gets 0 or 1 levels and no pixel; where the machine's font engine
// draws text, a few pixels of it.
//
// Goldens are files under tests/data, named after the case. After a
// deliberate change of a drawing, VELUMO_UPDATE_GOLDENS=1 writes this run's
// pictures over them (and the comparisons pass).
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>

struct ImageBudget {
    // Levels (0-255) a channel may be off by before its pixel counts as different.
    int channelTolerance = 0;
    // Pixels that may differ beyond the tolerance.
    int differingPixels = 0;
};

// What the program rasterises itself (shapes, strokes, skins without text).
inline constexpr ImageBudget kDrawnByTheProgram {1, 0};
// Pictures with text: the font and its sizes are pinned, yet another build
// of the font engine may place a few glyph pixels otherwise. Far less than
// an icon (a missing tool icon is over a hundred pixels).
inline constexpr ImageBudget kWithText {1, 16};

namespace image_comparison {

inline QString describe(QRgb pixel)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel)).arg(qAlpha(pixel));
}

inline QString savedActual(const QImage& actual, const QString& name)
{
    QString file = name;
    file.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString path = QDir::temp().filePath(file + QStringLiteral("-actual.png"));
    return actual.save(path) ? path : QStringLiteral("(could not be saved)");
}

} // namespace image_comparison

// Whether actual matches expected within the budget. Both are compared as
// 8-bit ARGB, not premultiplied. name names the case in the message and the
// saved picture.
inline ::testing::AssertionResult imagesMatch(const QImage& actual, const QImage& expected, ImageBudget budget,
                                              const QString& name)
{
    if (actual.isNull() || expected.isNull())
        return ::testing::AssertionFailure() << name.toStdString() << ": " << (actual.isNull() ? "no picture" : "nothing to compare with");
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << name.toStdString() << ": " << actual.width() << " x " << actual.height() << " where " << expected.width()
               << " x " << expected.height() << " was expected; this run's picture is "
               << image_comparison::savedActual(actual, name).toStdString();
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    const int t = budget.channelTolerance;
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pe = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const bool within = std::abs(qRed(pa[x]) - qRed(pe[x])) <= t && std::abs(qGreen(pa[x]) - qGreen(pe[x])) <= t
                                && std::abs(qBlue(pa[x]) - qBlue(pe[x])) <= t && std::abs(qAlpha(pa[x]) - qAlpha(pe[x])) <= t;
            if (within)
                continue;
            if (differing++ == 0)
                first = QPoint(x, y);
        }
    }
    if (differing <= budget.differingPixels)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << name.toStdString() << ": " << differing << " pixels differ by more than " << t << " levels (allowed "
           << budget.differingPixels << "); the first at (" << first.x() << ", " << first.y() << ") is "
           << image_comparison::describe(a.pixel(first)).toStdString() << " where "
           << image_comparison::describe(e.pixel(first)).toStdString() << " was expected; this run's picture is "
           << image_comparison::savedActual(actual, name).toStdString();
}

// Whether actual matches the golden file within the budget; writes the
// golden instead when VELUMO_UPDATE_GOLDENS=1.
inline ::testing::AssertionResult matchesGolden(const QImage& actual, const QString& goldenPath, ImageBudget budget)
{
    const QString name = QFileInfo(goldenPath).completeBaseName();
    if (qEnvironmentVariableIntValue("VELUMO_UPDATE_GOLDENS") == 1) {
        QDir().mkpath(QFileInfo(goldenPath).path());
        if (!actual.save(goldenPath))
            return ::testing::AssertionFailure() << "could not write " << goldenPath.toStdString();
        return ::testing::AssertionSuccess();
    }
    const QImage golden(goldenPath);
    if (golden.isNull())
        return ::testing::AssertionFailure() << "no golden " << goldenPath.toStdString() << "; this run's picture is "
                                             << image_comparison::savedActual(actual, name).toStdString();
    return imagesMatch(actual, golden, budget, name);
}
