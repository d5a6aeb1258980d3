/*
 * Rectangle selection: a drag marks a whole-pixel rectangle, and the release lifts those pixels
 * into a floating image, filling the hole with the back colour (or transparent). Later drags
 * inside the rectangle move the floating image, tracked as a whole-pixel offset from where it was
 * lifted. A timer redraws the dashed border into the buffer image, stepping its dash offset each
 * time, and reuses a cached strip when nothing else changed. A press outside the rectangle, or any
 * call to tieUpLooseEnds, pastes the floating image back and records one undo step from the
 * picture as it was before the lift.
 */
#include "SWSelectionTool.h"

#include "KZToolboxController.h"
#include "SWImageDataSource.h"
#include "SWImageTools.h"
#include "SWToolEnvironment.h"

#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageEncoder.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The colour strokeBorder gives the dashes.
const QColor kBorderColor(85, 85, 85); // dark grey

// Whole pixels of a motion step, cut toward zero.
int64_t whole(double v)
{
    // NaN and infinity count as no motion, and the clamp keeps the value in int64 range before the
    // cut; for example whole(-2.7) is -2.
    if (!std::isfinite(v))
        return 0;
    return int64_t(std::trunc(std::clamp(v, -1e15, 1e15)));
}
} // namespace

// Besides the base class's four keys, the transparency setting is observed; each tick of the timer
// redraws the border with the next dash offset, which makes it march.
SWSelectionTool::SWSelectionTool(KZToolboxController* controller)
    : SWTool(controller)
{
    observeControllerKeyPath(KZToolboxController::kSelectionTransparency);
    m_animationTimer.setInterval(kBorderIntervalMs);
    m_animationTimer.setCallback([this] { drawNewBorder(); });
}

SWSelectionTool::~SWSelectionTool()
{
    // The timer's callback captures this, so it is stopped before the tool goes away.
    m_animationTimer.stop();
}

void SWSelectionTool::observeValueForKeyPath(const QString& keyPath, const QVariant& newValue)
{
    // The base class handles the shared settings first; only the transparency key goes on from
    // here.
    SWTool::observeValueForKeyPath(keyPath, newValue);
    if (keyPath != KZToolboxController::kSelectionTransparency)
        return;
    m_shouldOmitBackground = newValue.toBool();
    updateBackgroundOmission();
}

void SWSelectionTool::updateBackgroundOmission()
{
    // Switches which of the two lifted versions is shown and redraws so the buffer shows the
    // change at once.
    m_selectedImage = m_shouldOmitBackground ? m_selImageWithTransparency : m_selImageSansTransparency;
    drawNewBorder();
}

// Both points are ignored: the outline comes from m_clippingRect. For a rectangle (10, 20, 5, 4)
// the path is (10.5, 20.5, 4, 3), so a 1-pixel pen covers columns 10 to 14 and rows 20 to 23.
QPainterPath SWSelectionTool::pathFromPoint(const QPointF&, const QPointF&)
{
    // Dashes on the pixel centres just inside the box.
    m_path = QPainterPath();
    m_path.addRect(QRectF(m_clippingRect.x() + 0.5, m_clippingRect.y() + 0.5, m_clippingRect.width() - 1,
                          m_clippingRect.height() - 1));
    return m_path;
}

QPainterPath SWSelectionTool::borderPath()
{
    return pathFromPoint(m_clippingRect.topLeft(), m_clippingRect.bottomRight());
}

void SWSelectionTool::keepImages(SWImageDataSource* dataSource)
{
    // Refreshed on every mouse event; a null data source leaves all three pointers null.
    keepMainImage(dataSource);
    m_bufferImage = dataSource ? &dataSource->bufferImage() : nullptr;
}

void SWSelectionTool::startAnimation()
{
    m_animationTimer.start();
}

void SWSelectionTool::stopAnimation()
{
    m_animationTimer.stop();
}

void SWSelectionTool::updateAnimation(const QPointF& p, int phase)
{
    // The press compared here is the saved point, not the clamped one, so a release anywhere off
    // the press point restarts the dashes.
    if (phase == MouseDown)
        stopAnimation();
    else if (phase == MouseUp && p != m_savedPoint)
        startAnimation();
}

void SWSelectionTool::clearBuffer()
{
    // Goes through m_bufferRecord rather than wiping the whole buffer; does nothing while no
    // buffer is kept.
    if (m_bufferImage)
        m_bufferRecord.clear(*m_bufferImage);
}

QPointF SWSelectionTool::clampedToCanvas(const QPointF& p) const
{
    // Without a main image both limits are 0, so every point clamps to the origin; the far edges
    // are included, so a drag to the right or bottom edge reaches the last column or row.
    const double w = m_mainImage ? m_mainImage->width() : 0;
    const double h = m_mainImage ? m_mainImage->height() : 0;
    const double x = std::isnan(p.x()) ? 0.0 : std::clamp(p.x(), 0.0, w);
    const double y = std::isnan(p.y()) ? 0.0 : std::clamp(p.y(), 0.0, h);
    return {x, y};
}

void SWSelectionTool::followMotion(const QPointF& p, int phase)
{
    // A press restarts the step from its own point, so the first event of a gesture adds no
    // motion.
    if (phase == MouseDown)
        m_previousPoint = p;
    m_deltax = whole(double(m_deltax) + p.x() - m_previousPoint.x());
    m_deltay = whole(double(m_deltay) + p.y() - m_previousPoint.y());
    m_previousPoint = p;
}

QPointF SWSelectionTool::imagePosition() const
{
    // Where the floating image is drawn and pasted: the rectangle's corner at lift time plus the
    // accumulated drag.
    return m_imageOrigin + QPointF(double(m_deltax), double(m_deltay));
}

void SWSelectionTool::takeLiftedImage(const QImage& lifted)
{
    m_selImageSansTransparency = lifted;
    // The second version is a separate copy with the back colour stripped out, so stripping never
    // touches the version shown when transparency is off; with no valid back colour the two look
    // alike.
    m_selImageWithTransparency = SWImageTools::cloneImage(lifted);
    if (m_backColor.isValid())
        SWImageTools::stripImage(m_selImageWithTransparency, m_backColor);
    m_selectedImage = m_shouldOmitBackground ? m_selImageWithTransparency : m_selImageSansTransparency;
}

void SWSelectionTool::performDrawAtPoint(const QPointF& p, SWImageDataSource* dataSource, int phase, QMouseEvent*)
{
    keepImages(dataSource);
    updateAnimation(p, phase);

    // Two modes: with a floating selection events move it, otherwise they mark a new rectangle.
    if (m_isSelected) {
        if ((phase == MouseDown || phase == MouseUp) && !m_clippingRect.contains(p)) {
            // A press outside pastes; dragged on, it marks a new rectangle.
            tieUpLooseEnds();
            return;
        }
        // Moving: the rectangle keeps its size and its corner follows the lift corner plus the
        // whole-pixel offset.
        followMotion(p, phase);
        clearBuffer();
        m_clippingRect.moveTopLeft(m_oldOrigin + QPointF(double(m_deltax), double(m_deltay)));
        addRectToRedrawRect(m_clippingRect);
        drawNewBorder();
        return;
    }

    // Marking: any old offset is dropped so a new lift starts at its own corner.
    m_deltax = m_deltay = 0;
    clearBuffer();
    const QPointF q = clampedToCanvas(p);
    // Compared after clamping, so a click beside the canvas that clamps onto the press point also
    // selects nothing.
    if (q == m_savedPoint) {
        // A click without movement selects nothing.
        if (phase == MouseUp)
            stopAnimation();
        return;
    }
    addRedrawRectFromPoint(m_savedPoint, q);
    // Whole pixels, so that the lift, its hole and the paste agree whatever
    // the zoom made of the press point.
    m_clippingRect = QRectF(std::floor(std::min(q.x(), m_savedPoint.x())), std::floor(std::min(q.y(), m_savedPoint.y())),
                            double(std::abs(whole(q.x() - m_savedPoint.x()))),
                            double(std::abs(whole(q.y() - m_savedPoint.y()))));
    // A drag that began beside the canvas selects the part on it.
    if (m_mainImage)
        m_clippingRect = m_clippingRect.intersected(QRectF(QPointF(0, 0), QSizeF(m_mainImage->size())));
    // The rectangle just built takes floor of the smaller coordinates and truncated spans: press
    // (3.4, 2.9), release (7.9, 5.2) gives (3, 2, 4, 2); only a release with at least 1 × 1 left
    // after clipping lifts.
    if (phase == MouseUp) {
        if (m_clippingRect.width() >= 1 && m_clippingRect.height() >= 1 && m_mainImage && !m_mainImage->isNull()) {
            // The whole picture before the lift, kept for the undo step and for imageData().
            m_originalImageCopy = SWImageTools::cloneImage(*m_mainImage);
            clearBuffer();
            // The crop is taken before the hole is painted, so the floating image holds the
            // original pixels.
            takeLiftedImage(SWImageTools::cropImage(*m_mainImage, m_clippingRect));
            {
                // The block bounds the write so it ends before the selection is marked; Source
                // mode makes a transparent hole replace the pixels instead of blending over them.
                auto write = writeKeptMainImage(m_clippingRect);
                QPainter painter(&write.image());
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(m_clippingRect, m_backColor.isValid() ? m_backColor : QColor(Qt::transparent));
            }
            m_isSelected = true;
        } else {
            // Nothing to lift: no floating selection, no border.
            stopAnimation();
            // The corner is still recorded so a later drag starts from it.
            m_oldOrigin = m_imageOrigin = m_clippingRect.topLeft();
            return;
        }
    }
    m_oldOrigin = m_imageOrigin = m_clippingRect.topLeft();
    drawNewBorder();
}

void SWSelectionTool::strokeBorder(QPainter& painter, const QPainterPath& outline) const
{
    // The dash pattern comes from m_dottedLineArray and its offset from the counter drawNewBorder
    // advances.
    painter.setRenderHint(QPainter::Antialiasing, borderIsAntialiased());
    QPen pen(kBorderColor, 1.0, Qt::CustomDashLine, Qt::SquareCap, Qt::MiterJoin);
    pen.setDashPattern({m_dottedLineArray[0], m_dottedLineArray[1]});
    pen.setDashOffset(double(m_dottedLineOffset));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

bool SWSelectionTool::redrawBorderStrip(QImage& buffer, const QPainterPath& outline)
{
    const QRectF bounds = outline.boundingRect();
    // The strip shortcut only holds when buffer, floating image, position and outline all match
    // the last full draw, the border is a rectangle and the record still holds this buffer; any
    // change returns false and the caller redraws everything.
    if (!m_lastBorder.valid || !borderIsRectangle() || buffer.cacheKey() != m_lastBorder.bufferKey ||
        m_selectedImage.cacheKey() != m_lastBorder.imageKey || imagePosition() != m_lastBorder.imageAt ||
        bounds != m_lastBorder.outline || !m_bufferRecord.holds(buffer))
        return false;
    // The dashes stay within two pixels of the outline.
    const QRect outer = bounds.adjusted(-2, -2, 2, 2).toAlignedRect().intersected(buffer.rect());
    // The strip is the outline's box grown by 2 minus the box shrunk by 2; for bounds (0.5, 0.5,
    // 99, 49) the hole is (3, 3, 94, 44), rounded inward so no pixel near the dashes is left out.
    QRegion strip(outer);
    const QRectF innerF = bounds.adjusted(2, 2, -2, -2);
    if (innerF.width() > 0 && innerF.height() > 0) {
        const QRect inner(int(std::ceil(innerF.left())), int(std::ceil(innerF.top())),
                          int(std::floor(innerF.right()) - std::ceil(innerF.left())),
                          int(std::floor(innerF.bottom()) - std::ceil(innerF.top())));
        if (inner.isValid())
            strip -= QRegion(inner);
    }
    const QPointF at = imagePosition();
    // Each part of the strip is cleared and refilled from the floating image, mapped into image
    // coordinates by subtracting its position.
    for (const QRect& r : strip) {
        SWImageTools::clearImage(buffer, QRectF(r));
        if (m_selectedImage.isNull())
            continue;
        // The floating image's pixels under this part of the strip.
        const QRect source = r.translated(-at.toPoint()).intersected(m_selectedImage.rect());
        if (!source.isEmpty())
            SWImageTools::drawToImage(buffer, m_selectedImage.copy(source), QPointF(source.topLeft()) + at, false);
    }
    {
        QPainter painter(&buffer);
        // The clip keeps the new dashes inside the strip, where the old ones were just cleared.
        painter.setClipRegion(strip);
        strokeBorder(painter, outline);
    }
    // The whole outer box is recorded, which covers every part of the strip.
    m_bufferRecord.add(buffer, QRectF(outer));
    return true;
}

void SWSelectionTool::drawNewBorder()
{
    // The offset cycles through 0 to 7.
    m_dottedLineOffset = (m_dottedLineOffset + 1) % 8;
    if (m_bufferImage && !m_bufferImage->isNull()) {
        QImage& buffer = *m_bufferImage;
        const QPainterPath outline = borderPath();
        if (!redrawBorderStrip(buffer, outline)) {
            // Full redraw: clear, draw the floating image at its position, stroke the outline, and
            // record the union of both areas.
            m_bufferRecord.clear(buffer);
            const QPointF at = imagePosition();
            QRectF drawn = outline.boundingRect().adjusted(-2, -2, 2, 2);
            if (!m_selectedImage.isNull()) {
                SWImageTools::drawToImage(buffer, m_selectedImage, at, false);
                drawn = drawn.united(QRectF(at, QSizeF(m_selectedImage.size())));
            }
            {
                QPainter painter(&buffer);
                strokeBorder(painter, outline);
            }
            m_bufferRecord.add(buffer, drawn);
        }
        // The snapshot redrawBorderStrip compares against on the next tick.
        m_lastBorder = {buffer.cacheKey(), m_selectedImage.cacheKey(), imagePosition(), outline.boundingRect(), true};
    }
    // The display is refreshed after every border step, whichever path drew it.
    if (document())
        document()->refreshImage(this);
}

QRectF SWSelectionTool::draw()
{
    // Nothing to show until something is lifted; then the area is the selection rectangle.
    if (!m_isSelected)
        return {};
    drawNewBorder();
    return m_clippingRect;
}

void SWSelectionTool::deleteKey()
{
    // Dropping the floating images leaves the hole: the paste in tieUpLooseEnds then draws
    // nothing.
    m_selectedImage = QImage();
    m_selImageWithTransparency = QImage();
    m_selImageSansTransparency = QImage();
}

void SWSelectionTool::tieUpLooseEnds()
{
    SWTool::tieUpLooseEnds();
    stopAnimation();
    if (m_isSelected) {
        m_isSelected = false;
        // The size check guards the swap against a picture of another size; without it, a kept
        // copy still gets an undo step of the current picture.
        if (!m_originalImageCopy.isNull() && m_mainImage && m_originalImageCopy.size() == m_mainImage->size()) {
            // The undo step records the picture from before the lift; the
            // picture with the hole comes back for the paste.
            QImage hole;
            {
                auto write = writeKeptMainImage();
                write.addAll();
                // The picture with the hole moves out and the pre-lift copy moves in, so the undo
                // step records the picture from before the lift.
                hole = std::exchange(write.image(), std::move(m_originalImageCopy));
            }
            if (document())
                document()->recordUndoStep();
            auto write = writeKeptMainImage();
            write.addAll();
            write.image() = std::move(hole);
        } else if (!m_originalImageCopy.isNull() && document()) {
            document()->recordUndoStep();
        }
        m_originalImageCopy = QImage();
    }
    if (m_mainImage) {
        if (!m_selectedImage.isNull()) {
            // The paste goes through a write limited to the floating image's area at its current
            // position.
            auto write = writeKeptMainImage(QRectF(imagePosition(), QSizeF(m_selectedImage.size())));
            SWImageTools::drawToImage(write.image(), m_selectedImage, imagePosition(), true);
        }
        // The whole picture is queued for redraw, since the hole and the paste may lie apart.
        addRectToRedrawRect(QRectF(QPointF(0, 0), QSizeF(m_mainImage->size())));
    } else {
        resetRedrawRect();
    }
    if (m_bufferImage) {
        m_bufferRecord.clear(*m_bufferImage);
        m_bufferImage = nullptr;
    }
    m_lastBorder.valid = false;
    deleteKey();
    // Both pointers are forgotten, so the next event must keep the images again.
    m_mainImage = nullptr;
    m_mainMarks = nullptr;
}

void SWSelectionTool::setClippingRect(const QRectF& r, QImage* image, QImage* mainImage)
{
    // Marks of some other picture must not hear of writes to this one.
    if (mainImage != m_mainImage)
        m_mainMarks = nullptr;
    m_mainImage = mainImage;
    m_bufferImage = image;
    m_deltax = m_deltay = 0;
    m_clippingRect = r;
    m_oldOrigin = m_imageOrigin = r.topLeft();
    m_isSelected = true;
    m_originalImageCopy = QImage();
    // The floating image is cropped from the top-left of the given buffer image, not from the main
    // image, at the rectangle's size.
    takeLiftedImage(image ? SWImageTools::cropImage(*image, QRectF(QPointF(0, 0), r.size())) : QImage());
    // With no pre-lift copy, a later tieUpLooseEnds records no undo step before it pastes.
    updateBackgroundOmission();
    addRectToRedrawRect(r);
    startAnimation();
}

QByteArray SWSelectionTool::imageData() const
{
    // Only while a lift is in progress: the pre-lift picture encoded as TIFF, otherwise empty.
    if (m_originalImageCopy.isNull())
        return {};
    return platform::ImageEncoder::encode(m_originalImageCopy, QStringLiteral("tif"),
                                          platform::ImageEncoder::DefaultJpegQuality, 0);
}
