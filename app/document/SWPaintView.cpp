#include "SWPaintView.h"

#include "SWActionNames.h"

#include "HiResSupport.h"
#include "KZOverlayView.h"
#include "KZRibbonWindow.h"
#include "KZToolboxController.h"
#include "SWCenteringClipView.h"
#include "SWDocument.h"
#include "SWImageDataSource.h"
#include "SWImageTools.h"
#include "SWScalingScrollView.h"
#include "SWTool.h"
#include "SWToolbox.h"

#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/ScreenFit.h"
#include "platform/foundation/ModifierFlags.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <bit>
#include <cmath>
#include <cstdint>

SWPaintView::SWPaintView(QWidget* parent)
    : QWidget(parent)
{
    // The overlay in front takes the window's events; drops reach the
    // canvas through the clip view behind it.
    setFocusPolicy(Qt::NoFocus);
    // Its extents tell where the picture shows, at the current zoom.
    setAccessibleName(tr("Canvas"));
    setAccessibleDescription(tr("The picture"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Made in its clip view, it paints the sheet itself (see event()).
    setAttribute(Qt::WA_OpaquePaintEvent, qobject_cast<SWCenteringClipView*>(parent) != nullptr);
    setAcceptDrops(true);
}

SWPaintView::~SWPaintView()
{
    m_dataSource = nullptr;
    m_toolbox = nullptr;
    m_document = nullptr;
}

void SWPaintView::preparePaintViewWithDataSource(SWImageDataSource* dataSource, SWToolbox* toolbox)
{
    m_dataSource = dataSource;
    m_toolbox = toolbox;
    setFrame(dataSource ? QRectF(QPointF(0, 0), dataSource->canvasSize()) : QRectF());
    m_isPayingAttention = true;
    m_showsGrid = false;
    m_gridSpacing = 10.0;
    QColor grid = palette().color(QPalette::Mid);
    grid.setAlphaF(0.24f);
    m_gridColor = grid;
    update();
}

void SWPaintView::setFrame(const QRectF& frame)
{
    m_frame = QRectF(QPointF(0, 0), frame.size());
    applyFrame();
}

void SWPaintView::applyFrame()
{
    if (SWScalingScrollView* scrollView = enclosingScrollView()) {
        scrollView->setDocumentFrameSize(m_frame.size());
        update();
        return;
    }
    resize(int(std::ceil(m_frame.width() - 1e-6)), int(std::ceil(m_frame.height() - 1e-6)));
    update();
}

SWScalingScrollView* SWPaintView::enclosingScrollView() const
{
    QWidget* clip = parentWidget();
    auto* scrollView = clip ? qobject_cast<SWScalingScrollView*>(clip->parentWidget()) : nullptr;
    return scrollView && scrollView->documentView() == this ? scrollView : nullptr;
}

SWCenteringClipView* SWPaintView::enclosingClipView() const
{
    return enclosingScrollView() ? qobject_cast<SWCenteringClipView*>(parentWidget()) : nullptr;
}

bool SWPaintView::event(QEvent* event)
{
    // In a clip view this view paints every pixel it covers, the sheet under
    // the picture included, so the clip view paints only around it: a
    // repaint of the canvas no longer fills the whole view twice.
    if (event->type() == QEvent::ParentChange)
        setAttribute(Qt::WA_OpaquePaintEvent, qobject_cast<SWCenteringClipView*>(parentWidget()) != nullptr);
    return QWidget::event(event);
}

double SWPaintView::viewScale() const
{
    const SWScalingScrollView* scrollView = enclosingScrollView();
    return scrollView ? scrollView->actualMagnification() : 1.0;
}

namespace {
// The power of two that `scale` lies within a hair of, or `scale` itself.
// Read off the number's exponent: logarithms would bring the maths
// library's code in for the first paint.
double snappedToPowerOfTwo(double scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
        return scale;
    constexpr std::uint64_t kExponentBits = 0x7ff0000000000000ull;
    const double below = std::bit_cast<double>(std::bit_cast<std::uint64_t>(scale) & kExponentBits);
    for (const double level : {below, below * 2})
        if (std::abs(level - scale) < 1e-9 * level)
            return level;
    return scale;
}
} // namespace

double SWPaintView::deviceScale() const
{
    // The levels are powers of two; the ratio's division leaves a trace.
    return snappedToPowerOfTwo(viewScale() * HiResSupport::screenScaleFactor(this));
}

namespace {
// One rule for a position between two device pixels, for the drawing and
// the pointer alike.
double wholeDevicePixel(double position)
{
    return std::floor(position + 0.5);
}

QPointF wholeDevicePixel(const QPointF& position)
{
    return {wholeDevicePixel(position.x()), wholeDevicePixel(position.y())};
}
} // namespace

QPointF SWPaintView::deviceOrigin() const
{
    const QWidget* top = window();
    const QPointF inWindow = top ? QPointF(mapTo(top, QPoint(0, 0))) : QPointF();
    return wholeDevicePixel(inWindow * HiResSupport::screenScaleFactor(this));
}

QPointF SWPaintView::canvasPointFromWindow(const QPointF& windowPoint) const
{
    QPointF device = windowPoint * HiResSupport::screenScaleFactor(this);
    // A pointer on a whole device pixel comes back from logical coordinates
    // a hair off it (9.9999 for 10), which would name the pixel before.
    const QPointF whole(std::round(device.x()), std::round(device.y()));
    if (std::abs(device.x() - whole.x()) < 1e-6)
        device.setX(whole.x());
    if (std::abs(device.y() - whole.y()) < 1e-6)
        device.setY(whole.y());
    return (device - deviceOrigin()) / deviceScale();
}

QPointF SWPaintView::canvasPointFromEvent(const QMouseEvent* event) const
{
    return event ? canvasPointFromWindow(event->scenePosition()) : QPointF();
}

QRectF SWPaintView::widgetRectFromCanvasRect(const QRectF& canvasRect) const
{
    const double s = viewScale();
    return QRectF(canvasRect.topLeft() * s, canvasRect.size() * s);
}

QRectF SWPaintView::canvasRectFromWidgetRect(const QRectF& widgetRect) const
{
    const double s = viewScale();
    return QRectF(widgetRect.topLeft() / s, widgetRect.size() / s);
}

SWTool* SWPaintView::currentTool() const
{
    return m_toolbox ? m_toolbox->currentTool() : nullptr;
}

// ---- mouse ----

void SWPaintView::sendToTool(QMouseEvent* event, int phase)
{
    const QPointF p = canvasPointFromEvent(event);
    m_currentPoint = p;
    SWTool* tool = currentTool();
    if (tool) {
        if (phase == SWTool::MouseDown)
            tool->setSavedPoint(p);
        tool->setFlags(platform::ModifierFlags::fromQt(event->modifiers()));
        tool->performDrawAtPoint(p, m_dataSource, phase, event);
    }
    // The tool may have been switched by what it did; ask the registry again.
    tool = currentTool();
    setInvalidRect(tool ? tool->invalidRect() : QRectF());
}

void SWPaintView::mouseDown(QMouseEvent* event)
{
    if (!event)
        return;
    m_isPayingAttention = true;
    sendToTool(event, SWTool::MouseDown);
}

void SWPaintView::mouseDragged(QMouseEvent* event)
{
    if (!event || !m_isPayingAttention)
        return;
    sendToTool(event, SWTool::MouseDragged);
}

void SWPaintView::mouseUp(QMouseEvent* event)
{
    if (!event || !m_isPayingAttention)
        return;
    sendToTool(event, SWTool::MouseUp);
    if (m_document)
        m_document->clearOverlayView();
}

void SWPaintView::sendAsLeftButton(QMouseEvent* event, QEvent::Type type, Qt::MouseButton button,
                                   Qt::MouseButtons buttons)
{
    SWTool* tool = currentTool();
    // Option paints with the back colour; Control asks for the context menu.
    const Qt::KeyboardModifier added =
        tool && tool->shouldShowContextualMenu() ? Qt::MetaModifier : Qt::AltModifier;
    // The event travels the normal road again: to the view the window hits.
    QWidget* target = m_document && m_document->overlayView() ? static_cast<QWidget*>(m_document->overlayView())
                                                              : static_cast<QWidget*>(this);
    const QPointF windowPoint = event->scenePosition();
    QMouseEvent sent(type, target->mapFrom(target->window(), windowPoint), windowPoint, event->globalPosition(),
                     button, buttons, event->modifiers() | added, event->pointingDevice());
    sent.setTimestamp(event->timestamp());
    // Sent now, not posted: a mouse event shares its window and screen
    // positions with its pointing device until the device's next event is
    // made, which overwrites them. The window system hands over a quick
    // pointer's press and first moves in one batch, all of them read before
    // anything posted meanwhile, so a posted press would reach the tool at
    // the first move's place and the stroke would begin there.
    QCoreApplication::sendEvent(target, &sent);
}

void SWPaintView::rightMouseDown(QMouseEvent* event)
{
    if (!event)
        return;
    m_rightPressPosition = event->globalPosition();
    m_rightClickMoved = false;
    sendAsLeftButton(event, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
}

void SWPaintView::rightMouseDragged(QMouseEvent* event)
{
    if (!event)
        return;
    if ((event->globalPosition() - m_rightPressPosition).manhattanLength() > 3)
        m_rightClickMoved = true;
    sendAsLeftButton(event, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
}

void SWPaintView::rightMouseUp(QMouseEvent* event)
{
    if (!event)
        return;
    sendAsLeftButton(event, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    SWTool* tool = currentTool();
    if (tool && tool->shouldShowContextualMenu() && !m_rightClickMoved) {
        // Once the click has ended, with the release handled.
        const QPointF where = event->globalPosition();
        QTimer::singleShot(0, this, [this, where] { showContextualMenu(where); });
    }
}

void SWPaintView::showContextualMenu(const QPointF& globalPosition)
{
    QMenu* menu = defaultMenu(this);
    for (QAction* action : menu->actions()) {
        if (auto* item = qobject_cast<platform::MenuItem*>(action)) {
            item->setWindow(window());
            platform::ActionRouter::shared().validate(item);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition.toPoint());
}

QMenu* SWPaintView::defaultMenu(QWidget* parent)
{
    auto* menu = new QMenu(QString(), parent);
    const struct {
        const char* title;
        QString action;
    } items[] = {{"Cut", SWActionNames::kCut},       {"Copy", SWActionNames::kCopy},
                 {"Paste", SWActionNames::kPaste},   {nullptr, {}},
                 {"Zoom In", SWActionNames::kZoomIn}, {"Zoom Out", SWActionNames::kZoomOut},
                 {"Actual Size", SWActionNames::kActualSize}};
    for (const auto& item : items) {
        if (!item.title) {
            menu->addSeparator();
            continue;
        }
        menu->addAction(new platform::MenuItem(QCoreApplication::translate("SWPaintView", item.title),
                                               item.action, QKeySequence(), menu));
    }
    return menu;
}

void SWPaintView::mouseMoved(QMouseEvent* event)
{
    if (!event)
        return;
    if (SWTool* tool = currentTool())
        tool->mouseHasMoved(canvasPointFromEvent(event), event);
}

// ---- keys ----

void SWPaintView::keyDown(QKeyEvent* event)
{
    if (!event)
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        // The rest of the gesture is ignored; the tool commits what it has.
        m_isPayingAttention = false;
        if (m_toolbox)
            m_toolbox->tieUpLooseEndsForCurrentTool();
        if (m_dataSource)
            m_dataSource->clearBufferImage();
        if (m_document)
            m_document->handleCursorUpdate(nullptr);
        update();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        clearOverlay();
        if (m_document)
            m_document->handleCursorUpdate(nullptr);
        return;
    default:
        break;
    }
    SWTool* tool = currentTool();
    if (tool && tool->respondsToHandleKeyDown()) {
        tool->handleKeyDown(event);
        tool = currentTool();
        setInvalidRect(tool ? tool->invalidRect() : QRectF());
        return;
    }
    KZToolboxController* controller = m_document ? m_document->toolboxController() : nullptr;
    if (controller && controller->view()) {
        QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                            ushort(event->count()));
        QCoreApplication::sendEvent(controller->view(), &forwarded);
    }
}

// ---- cursor ----

void SWPaintView::cursorUpdate(QMouseEvent* event)
{
    SWScalingScrollView* scrollView = enclosingScrollView();
    if (!scrollView)
        return;
    const QPointF global = event ? event->globalPosition() : QPointF(QCursor::pos());
    const QPointF inScrollView = scrollView->mapFromGlobal(global);
    const QRectF visible(QPointF(0, 0), scrollView->availableRect().size());
    if (!visible.contains(inScrollView))
        return; // outside the visible canvas area the cursor stays as it is
    SWTool* tool = currentTool();
    if (!tool)
        return;
    const QCursor cursor = tool->cursor();
    QWidget* target = m_document && m_document->overlayView() ? static_cast<QWidget*>(m_document->overlayView())
                                                              : static_cast<QWidget*>(this);
    target->setCursor(cursor);
}

// ---- redisplay ----

void SWPaintView::refreshImage(SWTool* sender)
{
    if (!sender) {
        update();
        return;
    }
    setInvalidRect(sender->invalidRect());
}

void SWPaintView::setInvalidRect(const QRectF& rect)
{
    QRectF grown = rect.adjusted(-2, -2, 2, 2);
    // A rectangle far outside (or the reset state of a tool) redraws nothing
    // beyond the canvas.
    grown = grown.intersected(QRectF(QPointF(-2, -2), m_frame.size() + QSizeF(4, 4)));
    if (grown.isEmpty())
        return;
    update(widgetRectFromCanvasRect(grown).toAlignedRect());
}

void SWPaintView::clearOverlay()
{
    if (m_dataSource)
        m_dataSource->clearBufferImage();
    if (SWTool* tool = currentTool())
        tool->deleteKey();
    if (m_toolbox)
        m_toolbox->tieUpLooseEndsForCurrentTool();
    update();
    if (m_document)
        m_document->clearOverlayView();
}

void SWPaintView::clearOverlayOnly()
{
    if (m_dataSource)
        m_dataSource->clearBufferImage();
    update();
}

// ---- grid ----

void SWPaintView::setShowsGrid(bool shows)
{
    if (shows == m_showsGrid)
        return;
    m_showsGrid = shows;
    update();
}

void SWPaintView::setGridSpacing(double spacing)
{
    if (spacing == m_gridSpacing)
        return;
    m_gridSpacing = spacing;
    update();
}

void SWPaintView::setGridColor(const QColor& color)
{
    m_gridColor = color;
    update();
}

QPainterPath SWPaintView::gridInRect(const QRectF& r) const
{
    QPainterPath path;
    const double s = m_gridSpacing;
    if (!(s > 0.0))
        return path;
    // The spacing is stretched so that whole cells fill the rectangle and
    // lines lie on both edges.
    const auto lines = [&](double origin, double length, const auto& addLine) {
        const double cells = std::ceil(length / s);
        if (!(cells >= 1.0) || !std::isfinite(cells))
            return;
        const float step = float(length / cells);
        float position = float(origin);
        while (origin + length >= double(position)) {
            addLine(double(position));
            position += step;
        }
    };
    lines(r.x(), r.width(), [&](double x) {
        path.moveTo(x, r.y());
        path.lineTo(x, r.y() + r.height());
    });
    lines(r.y(), r.height(), [&](double y) {
        path.moveTo(r.x(), y);
        path.lineTo(r.x() + r.width(), y);
    });
    return path;
}

// ---- drawing ----

void SWPaintView::paintEvent(QPaintEvent* event)
{
    const QRect dirty = event->rect();
    if (dirty.width() == 0 || dirty.height() == 0)
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        if (const SWCenteringClipView* clip = enclosingClipView())
            clip->drawSheet(painter, rect());
        else
            painter.fillRect(dirty, Qt::white);
    }
    if (!m_dataSource)
        return;
    // The canvas is drawn in device pixels from a whole device pixel, each
    // canvas pixel on whole device pixels, as the pointer is read: at a
    // ratio such as 1.5 the view's own position may fall between two device
    // pixels, and a picture drawn from there would show each pixel half a
    // device pixel away from where a click on it lands.
    const QTransform device = painter.deviceTransform();
    const QPointF from = device.map(QPointF(0, 0));
    const QPointF to = wholeDevicePixel(from);
    const double zoom = deviceScale();
    painter.setWorldTransform(QTransform::fromScale(zoom, zoom) * QTransform::fromTranslate(to.x(), to.y()) *
                              device.inverted());
    const SWScalingScrollView* scrollView = enclosingScrollView();
    // Zoomed out: smooth; at 100% and zoomed in, pixels stay sharp squares.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scrollView && scrollView->magnification() < 1.0);
    // The dirty area on the canvas, with the pixels the shift to a whole
    // device pixel may have brought into it.
    const QRectF frame = canvasRectFromWidgetRect(QRectF(dirty)).adjusted(-1, -1, 1, 1);
    m_dataSource->renderToContext(painter, frame);
    if (m_showsGrid) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        const double level = scrollView ? scrollView->scaleFactor() : 1.0;
        QPen pen(m_gridColor);
        pen.setWidthF(1.0 / level);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(gridInRect(m_dataSource->drawableRect()));
        painter.restore();
    }
}

// ---- window size ----

QSize SWPaintView::calculateWindowContentSize(const QRectF& rect) const
{
    const QWidget* top = window();
    const QScreen* screen = top ? top->screen() : nullptr;
    // The screen's area for windows, less the window manager's frame once
    // it is known (ScreenFit makes the window fit when it learns it).
    const QSize visible = screen ? platform::ScreenFit::availableContentSize(top) : QSize(0, 0);
    QSize needed(0, 0);
    int margin = 0;
    const SWScalingScrollView* scrollView = enclosingScrollView();
    const auto* ribbonWindow = qobject_cast<const KZRibbonWindow*>(top);
    if (ribbonWindow && scrollView && ribbonWindow->centralWidget()) {
        needed = rect.size().toSize();
        needed += QSize(scrollView->verticalScrollBar()->sizeHint().width(),
                        scrollView->horizontalScrollBar()->sizeHint().height());
        needed += QSize(2 * SWScalingScrollView::kContentInset, 2 * SWScalingScrollView::kContentInset);
        needed += QSize(20, 20);
        // The room the window's design gives around the scroll view (the
        // title bar and the ribbon above it), whatever size the window has
        // now and whether or not it was laid out yet.
        const QSize around = (ribbonWindow->designTimeContentViewFrame().size() -
                              QSizeF(scrollView->designTimeViewFrame().size()))
                                 .toSize();
        needed += around;
        margin = around.height();
    }
    int width = std::min({visible.width(), top ? top->maximumWidth() : INT_MAX, needed.width()});
    if (top && needed.width() < top->minimumWidth())
        width = top->minimumWidth();
    int height = std::min({visible.height(), top ? top->maximumHeight() : INT_MAX, needed.height()});
    if (top && needed.height() < top->minimumHeight() + margin)
        height = top->minimumHeight() + margin;
    return QSize(width, height);
}

// ---- drops ----

void SWPaintView::dragEnterEvent(QDragEnterEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SWPaintView::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SWPaintView::dropEvent(QDropEvent* event)
{
    const bool taken = performDragOperation(event->mimeData(), canvasRectFromWidgetRect(QRectF(event->position(), QSizeF())).topLeft());
    event->setDropAction(Qt::CopyAction);
    event->setAccepted(taken);
}

bool SWPaintView::performDragOperation(const QMimeData* data, const QPointF& canvasPoint)
{
    const QImage image = SWImageTools::bitmapImageWithPasteboard(data);
    if (image.isNull()) {
        platform::Beep::play();
        return false;
    }
    return m_document && m_document->pasteImage(image, canvasPoint);
}
