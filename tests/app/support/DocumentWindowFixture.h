/*
 * Opens a real document window whose toolbox holds recording tools, then drives it with mouse and
 * key events sent straight to the overlay view. The constructor registers and shows the document,
 * sizes its window and installs the toolbox; each mouse() call maps a canvas point into overlay
 * coordinates, reports the press, move or release to the gesture check, and delivers the event
 * synchronously. The destructor closes the document and destroys what closing left for deferred
 * deletion.
 */
#pragma once

#include "KZOverlayView.h"
#include "SWDocument.h"
#include "SWImageDataSource.h"
#include "SWPaintView.h"
#include "SWScalingScrollView.h"
#include "SWToolbox.h"
#include "support/GestureCheck.h"
#include "support/RecordingTool.h"

#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

// A document in its window, with recording tools in its registry, driven by
// synthetic events sent to the overlay view (what the window would hit).
struct DocumentWindowFixture {
    // labels name the recording tools placed in the toolbox; contextMenuLabel is handed with them
    // to recordingToolClasses.
    explicit DocumentWindowFixture(const std::vector<QString>& labels = {"Brush", "Line"},
                                   const QString& contextMenuLabel = QString())
    {
        document = new SWDocument;
        platform::DocumentController::shared().addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        document->window()->resize(900, 700);
        document->setToolbox(std::make_unique<SWToolbox>(document, document->toolboxController(),
                                                         recordingToolClasses(labels, contextMenuLabel)));
        // Lets the window's pending events run before a test sends its first event.
        QApplication::processEvents();
    }
    ~DocumentWindowFixture()
    {
        document->close();
        // Objects released with deleteLater while closing are destroyed here, before another
        // fixture builds a new document.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    RecordingTool* tool(const QString& label) const
    {
        return dynamic_cast<RecordingTool*>(document->toolbox()->toolForLabel(label));
    }
    RecordingTool* current() const { return dynamic_cast<RecordingTool*>(document->toolbox()->currentTool()); }
    KZOverlayView* overlay() const { return document->overlayView(); }
    SWPaintView* paintView() const { return document->paintView(); }
    SWScalingScrollView* scrollView() const { return document->scrollView(); }

    // Where a canvas point is, in overlay widget coordinates.
    QPointF overlayPointForCanvas(const QPointF& canvas) const
    {
        // Scaling gives paint-view coordinates, e.g. canvas (10, 5) at view scale 2 is (20, 10);
        // the global round trip then lands in the overlay's own coordinates.
        const QPointF inPaintView = canvas * paintView()->viewScale();
        return overlay()->mapFromGlobal(paintView()->mapToGlobal(inPaintView));
    }

    void mouse(QEvent::Type type, const QPointF& canvas, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A press may start watching a new gesture; any other event only widens the watched
        // pointer path.
        if (type == QEvent::MouseButtonPress)
            check.pressing(document, canvas);
        else
            check.moving(canvas);
        // The release check below passes no reach, so the changed pixels may lie anywhere.
        mouseAtOverlay(type, overlayPointForCanvas(canvas), button, buttons, modifiers);
        // A lift, a placed shape or a committed element: its undo step.
        if (type == QEvent::MouseButtonRelease && buttons == Qt::NoButton)
            check.released(canvas, std::nullopt);
    }
    void mouseAtOverlay(QEvent::Type type, const QPointF& local, Qt::MouseButton button, Qt::MouseButtons buttons,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // All three positions of the event come from the one overlay point, so the tool sees
        // consistent local, window and screen coordinates.
        QMouseEvent event(type, local, overlay()->mapTo(overlay()->window(), local), overlay()->mapToGlobal(local),
                          button, buttons, modifiers);
        QCoreApplication::sendEvent(overlay(), &event);
        // What the event posted is handled before the next one comes.
        QCoreApplication::sendPostedEvents();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // Only a key press is sent; no matching release follows.
        QCoreApplication::sendEvent(overlay(), &event);
    }

    SWDocument* document = nullptr;
    // Tests that mean a gesture to change the picture without an undo step switch this off through
    // check.enabled.
    GestureCheck check;
};
