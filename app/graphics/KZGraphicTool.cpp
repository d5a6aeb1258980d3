/*
 * Places elements of one class on the canvas. While the tool is ready, a press or drag starts a
 * builder from that class. Once the builder's element reports it was created, it becomes the
 * tool's element and is edited by an editor from the element's own class; a press outside that
 * editor writes the element into the main image and resets. After each mouse or key event, draw()
 * paints the current element or elements into the data source's buffer image, and the border,
 * handles and builder drawing are marked for display. The owned context carries the colours, line
 * width, fill and key flags that builders, editors and elements are given.
 */
#include "KZGraphicTool.h"

#include "KZGraphicBuilder.h"
#include "KZGraphicCursor.h"
#include "KZGraphicEditor.h"
#include "KZGraphicElement.h"
#include "KZGraphicElementClass.h"
#include "KZGraphicsContext.h"
#include "KZToolboxController.h"
#include "SWImageDataSource.h"
#include "SWImageTools.h"
#include "SWToolEnvironment.h"

#include "platform/foundation/ExceptionGuard.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/SystemLog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPen>

#include <cmath>
#include <cxxabi.h>
#include <typeinfo>

namespace {

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// The whole pixels of `within` that an area touches, grown by one pixel for
// the anti-aliased rim. Cut to `within` before any integer conversion, so
// far-off or huge areas stay well defined.
QRect pixelArea(const QRectF& area, const QRect& within)
{
    // A non-finite area (NaN bounds, say) takes all of within.
    if (!finiteRect(area))
        return within;
    const QRectF grown = area.normalized().adjusted(-1, -1, 1, 1).intersected(QRectF(within));
    // An area wholly outside within gives an empty rectangle.
    if (grown.isEmpty())
        return {};
    // toAlignedRect rounds outward: an area of (10.5, 10.5, 5x5) grows to (9.5, 9.5, 7x7) and
    // covers pixels (9, 9, 8x8).
    return grown.toAlignedRect() & within;
}

} // namespace

KZGraphicTool::KZGraphicTool(KZToolboxController* controller, const KZGraphicElementClass* elementClass)
    : SWTool(controller)
    , m_context(std::make_unique<KZGraphicsContext>())
    , m_elementClass(elementClass)
{
    // Kept for whoever asks the context; the tool shows its own crosshair.
    m_context->setDefaultCursor(QCursor(Qt::CrossCursor));
    // The context starts with the tool's own line width.
    m_context->setLineWidth(m_lineWidth);
    observeControllerKeyPath(KZToolboxController::kSelectedColor);
    // Starts with no element, builder or editor.
    KZGraphicTool::resetState();
}

KZGraphicTool::~KZGraphicTool()
{
    // Editors observe the context: they go before it.
    m_editor.reset();
    // The builder and element go after the editor, and all of them go before the context member
    // itself.
    m_builder.reset();
    m_element.reset();
}

QString KZGraphicTool::className() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle returns malloc'ed memory that is freed below (free of null does nothing); if
    // it fails, the mangled name is shown.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

void KZGraphicTool::observeValueForKeyPath(const QString& keyPath, const QVariant& newValue)
{
    SWTool::observeValueForKeyPath(keyPath, newValue);
    // The colour selected in the toolbox goes into the context that builders and editors are
    // given.
    if (keyPath == KZToolboxController::kSelectedColor)
        m_context->setSelectedColor(newValue.value<QColor>());
}

void KZGraphicTool::setFlags(uint64_t flags)
{
    SWTool::setFlags(flags);
    // The editor reads these flags (Shift, Command) at every drag step.
    m_context->setKeyFlags(flags);
}

void KZGraphicTool::mouseHasMoved(const QPointF& point, QMouseEvent* event)
{
    // Moves update the editor's saved point, which its hover cursor is chosen from.
    if (m_editor)
        m_editor->handleMouseMoved(point, event);
    if (m_builder)
        m_builder->handleMouseMoved(point, event);
}

void KZGraphicTool::startBuilding()
{
    // activate() resets all state when it turns the tool on.
    if (!m_active)
        activate();
    // Anything from before is dropped, not committed.
    m_element.reset();
    m_editor.reset();
    m_builder.reset();
    if (m_elementClass && m_elementClass->builderClass)
        m_builder = m_elementClass->builderClass(m_context.get());
    // The builder starts with the current data source.
    if (m_builder)
        m_builder->setImageDataSource(m_imageDataSource);
}

void KZGraphicTool::startEditing()
{
    m_builder.reset();
    m_editor.reset();
    if (!m_element)
        return;
    const KZGraphicElementClass& kind = m_element->elementClass();
    // The editor class is the element's own, not the tool's element class.
    if (kind.editorClass)
        m_editor = kind.editorClass(m_context.get(), m_element);
    if (!m_editor)
        return;
    m_editor->setDelegate(document());
    m_editor->setDataSource(document());
    // Where the mouse is now, so the cursor is right before it moves. The
    // latest event's point will not do: Paste, Select All and Invert start
    // editing from a menu or a key, far from where the mouse last pressed.
    m_editor->setSavedPoint(mouseLocationInCanvas());
}

QPointF KZGraphicTool::mouseLocationInCanvas() const
{
    const std::optional<QPointF> pointer = document() ? document()->pointerInCanvas() : std::nullopt;
    // Without a document or a pointer position, the last event's point is used.
    return pointer.value_or(m_lastPoint);
}

void KZGraphicTool::resetState()
{
    m_editor.reset();
    m_builder.reset();
    m_element.reset();
}

void KZGraphicTool::sendMouse(int phase, const QPointF& point, QMouseEvent* event)
{
    // The editor gets the event first, then the builder; phases other than down, dragged and up
    // reach neither.
    const auto send = [&](KZMouseResponder* responder) {
        if (!responder)
            return;
        switch (phase) {
        case MouseDown:
            responder->handleMouseDown(point, event);
            break;
        case MouseDragged:
            responder->handleMouseDragged(point, event);
            break;
        case MouseUp:
            responder->handleMouseUp(point, event);
            break;
        default:
            break;
        }
    };
    send(m_editor.get());
    send(m_builder.get());
}

void KZGraphicTool::performDrawAtPoint(const QPointF& point, SWImageDataSource* dataSource, int phase,
                                       QMouseEvent* event)
{
    // Each event sets the data source and passes it on to the builder.
    setImageDataSource(dataSource);
    m_lastPoint = point;
    // Read before anything changes state.
    const bool wasReady = isReady();
    if ((phase == MouseDown || phase == MouseDragged) && wasReady) {
        // startBuilding() drops any element and editor, so the event goes to the fresh builder
        // only.
        startBuilding();
        sendMouse(phase, point, event);
    } else if (phase == MouseDown) {
        // A press that misses the edited element commits it and goes nowhere.
        if (m_editor && !m_editor->hitTest(point)) {
            // Committing writes the element into the main image; either way, all state goes.
            if (isEditing())
                commitEditing();
            resetState();
        }
        sendMouse(phase, point, event);
    } else {
        sendMouse(phase, point, event);
    }
    if (m_builder) {
        // Once the builder reports its element created, editing takes over.
        const std::shared_ptr<KZGraphicElement> built = m_builder->element();
        if (built && built->hasCreated())
            didCreatedGraphic(built);
    }
    // draw() repaints the buffer and gives back the area to redraw.
    addRectToRedrawRect(draw());
}

void KZGraphicTool::handleKeyDown(QKeyEvent* event)
{
    if (m_editor)
        m_editor->handleKeyDown(event);
    if (m_builder)
        m_builder->handleKeyDown(event);
    // Arrow keys may have moved the element, so the buffer is repainted.
    addRectToRedrawRect(draw());
}

bool KZGraphicTool::handleKeyUp(QKeyEvent* event)
{
    if (m_editor)
        m_editor->handleKeyUp(event);
    if (m_builder)
        m_builder->handleKeyUp(event);
    addRectToRedrawRect(draw());
    return true;
}

bool KZGraphicTool::didCreatedGraphic(const std::shared_ptr<KZGraphicElement>& element)
{
    setElement(element);
    const QSizeF size = element ? element->size() : QSizeF();
    // NaN counts as not 0.
    if (element && size.width() != 0 && size.height() != 0) {
        startEditing();
        return true;
    }
    // An element with no width or height is not edited: cancel() clears the buffer and resets
    // state when the tool is active.
    cancel();
    return false;
}

void KZGraphicTool::deleteKey()
{
    // Delete discards the element without writing it into the main image.
    cancel();
}

void KZGraphicTool::setImageDataSource(SWImageDataSource* dataSource)
{
    m_imageDataSource = dataSource;
    if (m_builder)
        m_builder->setImageDataSource(dataSource);
}

void KZGraphicTool::tieUpLooseEnds()
{
    platform::nsLog(QStringLiteral("%1 tieUpLooseEnds ...").arg(className()));
    SWTool::tieUpLooseEnds();
    // deactive() commits an edit in progress.
    deactive();
}

QString KZGraphicTool::description() const
{
    return m_elementClass ? m_elementClass->description : QString();
}

QCursor KZGraphicTool::cursor()
{
    // Crosshair unless the editor or the builder names its own; when both do, the builder's wins.
    QCursor chosen = KZGraphicCursor::cursorNamed(QStringLiteral("crosshair"));
    if (m_editor) {
        if (const std::optional<QCursor> own = m_editor->cursor())
            chosen = *own;
    }
    if (m_builder) {
        if (const std::optional<QCursor> own = m_builder->cursor())
            chosen = *own;
    }
    return chosen;
}

void KZGraphicTool::refreshDisplay()
{
    platform::exceptionGuard([&] {
        // The overlay's own rectangle: no canvas rectangle "larger than
        // everything" goes through a conversion to whole pixels.
        if (SWToolEnvironment* doc = document())
            doc->clearOverlayView();
    });
}

QPainterPath KZGraphicTool::borderRepresentation() const
{
    return m_element ? m_element->surroundingPath() : QPainterPath();
}

QRectF KZGraphicTool::borderSurroundingRect() const
{
    if (!m_element)
        return {};
    // Grown by 1 for the stroked border.
    return borderRepresentation().boundingRect().adjusted(-1, -1, 1, 1);
}

QRectF KZGraphicTool::accessoryBounds() const
{
    QRectF area = borderSurroundingRect();
    if (m_editor)
        area = platform::unionRect(area, m_editor->surroundingRect());
    // The rectangle that the builder's draw gives when it has no painter.
    if (m_builder)
        area = platform::unionRect(area, m_builder->draw(nullptr));
    return area;
}

void KZGraphicTool::renderAccessoryToContext(QPainter& painter, const QRectF& frame)
{
    platform::exceptionGuard([&] {
        // Border first, then handles, then the builder's drawing on top.
        renderBorderToContext(painter, frame);
        if (m_editor)
            m_editor->renderToContext(painter, frame);
        renderBuilderToContext(painter, frame);
    });
}

void KZGraphicTool::renderBorderToContext(QPainter& painter, const QRectF& frame)
{
    if (!m_element)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QGuiApplication::palette().color(QPalette::Highlight), 1.0, Qt::SolidLine, Qt::RoundCap,
             Qt::BevelJoin);
    pen.setCosmetic(true); // one device pixel at every zoom
    painter.strokePath(borderRepresentation().translated(frame.topLeft()), pen);
    painter.restore();
}

QRectF KZGraphicTool::renderBuilderToContext(QPainter& painter, const QRectF& frame)
{
    if (!m_builder)
        return {};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The builder draws in canvas coordinates; frame's origin maps them to painter coordinates.
    painter.translate(frame.topLeft());
    const QRectF area = m_builder->draw(&painter);
    painter.restore();
    return area;
}

void KZGraphicTool::clearBuffer()
{
    if (!m_imageDataSource)
        return;
    QImage& buffer = m_imageDataSource->bufferImage();
    const void* pixels = buffer.isNull() ? nullptr : buffer.constBits();
    // The last drawn area counts only while the buffer's pixels are the same memory as when it was
    // drawn; a reallocated or replaced buffer is cleared whole.
    if (m_bufferDrawnKnown && pixels == m_bufferPixels)
        SWImageTools::clearImage(buffer, QRectF(m_bufferDrawn));
    else
        SWImageTools::clearImage(buffer);
    m_bufferDrawn = QRect();
    m_bufferDrawnKnown = true;
    // Nothing is drawn now, so the next draw() need clear only its own area.
    m_bufferPixels = buffer.isNull() ? nullptr : buffer.constBits();
}

QRectF KZGraphicTool::draw()
{
    if (!m_imageDataSource || m_imageDataSource->bufferImage().isNull())
        return {};
    std::shared_ptr<KZGraphicElement> drawn[2];
    // With an element, only that element is drawn; otherwise the builder's and the editor's
    // elements are.
    if (m_element) {
        drawn[0] = m_element;
    } else {
        drawn[0] = m_builder ? m_builder->element() : nullptr;
        drawn[1] = m_editor ? m_editor->element() : nullptr;
    }
    QImage& buffer = m_imageDataSource->bufferImage();
    QRect area;
    // The union of the pixel areas of the elements to draw.
    for (const auto& element : drawn)
        if (element)
            area |= pixelArea(element->bounds(), buffer.rect());
    // Only what was drawn last time and what is drawn now is touched: a
    // drag on a large canvas must not wipe the whole buffer every event.
    const void* pixels = buffer.constBits();
    QRect dirty = area;
    // Example: last (10, 10, 20x20) and now (15, 15, 20x20) clear (10, 10, 25x25).
    if (m_bufferDrawnKnown && pixels == m_bufferPixels)
        dirty |= m_bufferDrawn;
    else
        dirty = buffer.rect();
    SWImageTools::clearImage(buffer, QRectF(dirty));
    QRectF result;
    // With nothing to draw, the old area is still cleared above.
    if (!area.isEmpty()) {
        QPainter painter(&buffer);
        // Clipped so nothing lands outside the area just cleared and remembered.
        painter.setClipRect(area);
        for (const auto& element : drawn)
            if (element)
                result = platform::unionRect(result, element->draw(m_context.get(), &painter));
    }
    // Remembered along with the buffer's pixel address, for the next call and for clearBuffer().
    m_bufferDrawn = area;
    m_bufferDrawnKnown = true;
    m_bufferPixels = buffer.constBits();
    // The border and handles move with the element.
    refreshAccessory();
    return result;
}

void KZGraphicTool::setFrontColor(const QColor& color)
{
    SWTool::setFrontColor(color);
    // The context gets each of these settings too, for the builders, editors and elements given
    // it.
    m_context->setFrontColor(color);
}

void KZGraphicTool::setBackColor(const QColor& color)
{
    SWTool::setBackColor(color);
    m_context->setBackColor(color);
}

void KZGraphicTool::setLineWidth(double width)
{
    SWTool::setLineWidth(width);
    m_context->setLineWidth(width);
}

void KZGraphicTool::setShouldFill(bool fill, bool stroke)
{
    SWTool::setShouldFill(fill, stroke);
    m_context->setShouldFill(fill);
    m_context->setShouldStroke(stroke);
}

void KZGraphicTool::refreshAccessory()
{
    platform::exceptionGuard([&] {
        if (SWToolEnvironment* doc = document()) {
            const QRectF area = accessoryBounds();
            // The old area too, so handles drawn at the old place are erased.
            doc->setNeedsDisplayForGraphicsAccessory(platform::unionRect(area, m_savedDirtyRect));
            // Kept so that the next call erases these.
            m_savedDirtyRect = area;
        }
    });
}

bool KZGraphicTool::activate()
{
    // Already active: nothing changes (false).
    if (m_active)
        return false;
    resetState();
    m_active = true;
    return true;
}

bool KZGraphicTool::commitEditing()
{
    if (!isEditing())
        return false;
    // The preview leaves the buffer before the element is written.
    clearBuffer();
    // With no main image, nothing is written, yet the edit counts as committed.
    if (!m_imageDataSource || m_imageDataSource->mainImage().isNull())
        return true;
    // An element draws within its bounds; two pixels more for rounding.
    auto write = m_imageDataSource->writeMainImage(m_element ? m_element->bounds().adjusted(-2, -2, 2, 2) : QRectF());
    // Declared after write, the painter is destroyed first, so it finishes painting before the
    // write object goes.
    QPainter painter(&write.image());
    // Committed pixels are drawn without anti-aliasing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_element)
        m_element->draw(m_context.get(), &painter);
    return true;
}

bool KZGraphicTool::deactive()
{
    if (!m_active)
        return false;
    m_active = false;
    // Unlike cancel(), leaving the tool keeps an edit.
    if (isEditing())
        commitEditing();
    // After the commit, no element, builder or editor is left.
    resetState();
    refreshDisplay();
    return true;
}

bool KZGraphicTool::cancel()
{
    // An inactive tool has nothing to cancel (false).
    if (!m_active)
        return false;
    platform::nsLog(QStringLiteral("%1 cancel ...").arg(className()));
    // Only the buffer's preview is cleared; the main image is not touched.
    if (m_imageDataSource)
        clearBuffer();
    resetState();
    // Off, so the next ready press activates the tool afresh.
    m_active = false;
    return true;
}
