/*
 * Edits one element through a transform editor that configuredTransformEditor() makes afresh from
 * it each time. A press that hits a handle records the handle's code and the element's rectangle.
 * Each drag then hands the transform editor the previous and current points, rounded to whole
 * pixels, and writes orientation, size and position back into the element. Release ends the drag.
 * The cursor comes from the handle code: bits 8 to 15 pick the kind and the low three bits pick
 * the handle.
 */
#include "KZGraphicEditor.h"

#include "KZGraphicCursor.h"
#include "KZGraphicElement.h"
#include "KZGraphicsContext.h"

#include "platform/foundation/ModifierFlags.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {
// Row h, entry k of a cursor set shows list entry (h - k) mod 8.
const char* const kRotateList[8] = {"Rotate3", "Rotate2", "Rotate1", "Rotate0",
                                    "Rotate7", "Rotate6", "Rotate5", "Rotate4"};
// Entries four apart name the same resize image.
const char* const kSizeList[8] = {"Resize3", "Resize2", "Resize1", "Resize0",
                                  "Resize3", "Resize2", "Resize1", "Resize0"};

QPointF roundedToPixel(const QPointF& p)
{
    return QPointF(std::round(float(p.x())), std::round(float(p.y())));
}
} // namespace

KZGraphicEditor::KZGraphicEditor(KZGraphicsContext* context, std::shared_ptr<KZGraphicElement> element)
    : m_element(std::move(element))
    , m_context(context)
{
}

KZGraphicEditor::~KZGraphicEditor() = default;

KZTransformEditor KZGraphicEditor::configuredTransformEditor() const
{
    KZTransformEditor editor = m_element ? KZTransformEditor::transformWithGraphic(*m_element) : KZTransformEditor();
    // Without a context or a positive zoom, the sizes are used as they are. At zoom 2 the 8-point
    // handles are 4 canvas units wide, which is still 8 on screen.
    const double zoom = m_context && m_context->zoomFactor() > 0 ? m_context->zoomFactor() : 1.0;
    editor.setShouldRotate(m_shouldRotate);
    editor.setHandleShowSize(m_handleShowSize / zoom);
    editor.setHandleActionSize(m_handleActionSize / zoom);
    return editor;
}

bool KZGraphicEditor::handleMouseDown(const QPointF& point, QMouseEvent*)
{
    if (!m_element)
        return false;
    m_draggedHandle = configuredTransformEditor().contextAt(point);
    // A miss leaves the press untaken (false) for the caller.
    if (m_draggedHandle == KZTransformEditor::kNothing)
        return false;
    m_savedRect = QRectF(m_element->position(), m_element->size());
    m_dragging = true;
    m_savedPoint = point;
    return true;
}

bool KZGraphicEditor::handleMouseDragged(const QPointF& point, QMouseEvent*)
{
    if (m_draggedHandle != KZTransformEditor::kNothing && m_element) {
        KZTransformEditor editor = configuredTransformEditor();
        // Read at every step: pressing or releasing them mid-drag counts at once.
        const uint64_t flags = m_context ? m_context->keyFlags() : 0;
        editor.setKeepRatio(flags & platform::ModifierFlags::Shift);
        editor.setCenterBaseRef(flags & platform::ModifierFlags::Command);
        // Only the step since the previous event is applied, which is why m_savedPoint moves on at
        // every drag, whether a handle is held or not.
        editor.draggedHandle(m_draggedHandle, roundedToPixel(m_savedPoint), roundedToPixel(point));
        m_element->setOrientation(editor.orientation());
        m_element->setSize(editor.size());
        m_element->setPosition(editor.position());
    }
    m_savedPoint = point;
    return true;
}

bool KZGraphicEditor::handleMouseUp(const QPointF&, QMouseEvent*)
{
    m_draggedHandle = KZTransformEditor::kNothing;
    m_dragging = false;
    return true;
}

bool KZGraphicEditor::handleMouseMoved(const QPointF& point, QMouseEvent*)
{
    m_savedPoint = point;
    return true;
}

bool KZGraphicEditor::hitTest(const QPointF& point) const
{
    return configuredTransformEditor().contextAt(point) != KZTransformEditor::kNothing;
}

bool KZGraphicEditor::handleKeyDown(QKeyEvent* event)
{
    // Every key counts as handled, even with no element or a key other than an arrow.
    if (!event || !m_element)
        return true;
    switch (event->key()) {
    case Qt::Key_Up:
        m_element->translate(QSizeF(0, -1));
        break;
    case Qt::Key_Down:
        m_element->translate(QSizeF(0, 1));
        break;
    case Qt::Key_Left:
        m_element->translate(QSizeF(-1, 0));
        break;
    case Qt::Key_Right:
        m_element->translate(QSizeF(1, 0));
        break;
    default:
        break;
    }
    return true;
}

QString KZGraphicEditor::cursorImageName(bool resize, int handle, double orientation)
{
    // The turn in whole degrees, counter-clockwise, within one turn.
    double a = std::fmod(std::trunc(-orientation), 360.0);
    // Example: orientation 30 gives trunc -30 and fmod -30, then 330.
    if (a < 0)
        a += 360.0;
    // Adding 22 centres each of the eight 45-degree sectors on a multiple of 45: a from 23 to 67
    // gives k = 1, and a = 330 gives 352 * 8 / 360 = 7.
    const int k = ((int(a) + 22) % 360) * 8 / 360;
    // Kept in 0..7 for negative differences: handle 0 with k 2 gives entry 6.
    const int entry = ((handle - k) % 8 + 8) % 8;
    return QString::fromLatin1((resize ? kSizeList : kRotateList)[entry]);
}

QString KZGraphicEditor::cursorName() const
{
    const KZTransformEditor editor = configuredTransformEditor();
    // The dragged handle wins over the hover point, so the cursor stays the same when the pointer
    // leaves the handle mid-drag.
    const int64_t code = m_draggedHandle != KZTransformEditor::kNothing ? m_draggedHandle
                                                                        : editor.contextAt(m_savedPoint);
    if (code == KZTransformEditor::kNothing)
        return QStringLiteral("crosshair");
    const int64_t kind = (code >> 8) & 0xff;
    // Kind 2 shows a hand, open while hovering and closed while dragging; kind 3 uses the resize
    // set, and any other kind uses the rotate set.
    if (kind == 2)
        return m_draggedHandle == KZTransformEditor::kNothing ? QStringLiteral("openhand")
                                                              : QStringLiteral("closedhand");
    return cursorImageName(kind == 3, int(code & 0xff) & 7, m_element ? m_element->orientation() : 0.0);
}

std::optional<QCursor> KZGraphicEditor::cursor()
{
    return KZGraphicCursor::cursorNamed(cursorName());
}

QRectF KZGraphicEditor::surroundingRect() const
{
    return configuredTransformEditor().surroundingRect();
}

void KZGraphicEditor::renderToContext(QPainter& painter, const QRectF& frame)
{
    configuredTransformEditor().renderToContext(painter, frame);
}
