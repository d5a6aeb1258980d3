#pragma once

#include "SWDocument.h"
#include "SWImageDataSource.h"

#include "platform/appkit/UndoManager.h"
#include "platform/foundation/Timer.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

// What a user relies on after every gesture on the canvas, checked by the
// test fixtures as the gesture ends, so that every tool test checks it:
// - a gesture that changed the picture is one undo step: undo gives back
//   the picture of before the press, redo the picture after the gesture;
// - a stroke tool changed no pixel beyond the reach of the pointer's path.
// The oracle is the picture taken before the press, not the undo code.
//
// A tool whose work goes on after the release (a curve waiting for its
// next click, a floating selection, an explosion) is checked when that work
// has ended: after a release that leaves the buffer image clear and no
// tool's timer running. An undo, a redo or a clearing of the history in the
// middle of the work (the test's own doing) leaves that work unchecked.
class GestureCheck {
public:
    ~GestureCheck() { QObject::disconnect(m_watch); }

    // Off for a test that means a gesture to change the picture without an
    // undo step (a step refused for want of memory, a stand-in tool).
    bool enabled = true;

    // Before a press: starts watching, unless the tool's work is still
    // going on.
    void pressing(SWDocument* document, const QPointF& canvas)
    {
        if (!document || !enabled) {
            stop();
            return;
        }
        const bool ended = workHasEnded(document);
        if (m_before && m_document == document && !ended) {
            include(canvas); // the work of an earlier gesture goes on
            return;
        }
        // Work that no watched gesture began (a picture the test made
        // float) is not this gesture's to answer for.
        stop();
        if (!ended)
            return;
        start(document);
        include(canvas);
    }
    void moving(const QPointF& canvas)
    {
        if (m_before)
            include(canvas);
    }
    // After the release that leaves no button down. reach: how far the
    // current tool may paint beyond the pointer's path, or nothing for a
    // tool whose change may lie anywhere (a fill, a moved selection).
    void released(const QPointF& canvas, std::optional<double> reach)
    {
        moving(canvas);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents(); // the event's undo group closes
        if (!m_before || !m_document || !workHasEnded(m_document))
            return;
        const QImage before = *m_before;
        const QRectF path = m_path;
        const int steps = m_steps;
        const bool interfered = m_interfered;
        stop();
        if (interfered)
            return;
        SWImageDataSource* store = m_document->dataSource();
        const QImage after = store->mainImage().copy();
        if (after == before)
            return;
        EXPECT_EQ(steps, 1) << "undo steps taken by a gesture that changed the picture";
        if (reach) {
            const QRect allowed = path.adjusted(-*reach, -*reach, *reach, *reach).toAlignedRect();
            const QRect changed = changedArea(before, after);
            EXPECT_TRUE(allowed.contains(changed))
                << "pixels changed in (" << changed.x() << "," << changed.y() << " " << changed.width() << "x"
                << changed.height() << "), beyond the pointer's path and the tool's reach (" << allowed.x() << ","
                << allowed.y() << " " << allowed.width() << "x" << allowed.height() << ")";
        }
        if (steps != 1)
            return;
        m_document->undoOperation();
        QApplication::processEvents();
        EXPECT_TRUE(store->mainImage() == before) << "undo after the gesture gives back the picture before it";
        m_document->redoOperation();
        QApplication::processEvents();
        EXPECT_TRUE(store->mainImage() == after) << "redo gives back the gesture's picture";
    }

    // The bounding box of the pixels that differ (the whole picture when
    // the sizes differ).
    static QRect changedArea(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return a.rect() | b.rect();
        const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        QRect box;
        for (int row = 0; row < x.height(); ++row) {
            const auto* p = reinterpret_cast<const quint32*>(x.constScanLine(row));
            const auto* q = reinterpret_cast<const quint32*>(y.constScanLine(row));
            int first = -1, last = -1;
            for (int col = 0; col < x.width(); ++col) {
                if (p[col] != q[col]) {
                    if (first < 0)
                        first = col;
                    last = col;
                }
            }
            if (first >= 0)
                box |= QRect(first, row, last - first + 1, 1);
        }
        return box;
    }

private:
    static bool workHasEnded(SWDocument* document)
    {
        const platform::ManualClock* clock = platform::ManualClock::current();
        if (clock && clock->runningTimers() > 0)
            return false;
        const QImage& buffer = document->dataSource()->bufferImage();
        for (int row = 0; row < buffer.height(); ++row) {
            const uchar* line = buffer.constScanLine(row);
            for (int col = 0; col < buffer.width(); ++col)
                if (line[4 * col + 3])
                    return false;
        }
        return true;
    }

    // The pointer's path as a box (QRectF's union skips boxes of no size).
    void include(const QPointF& p)
    {
        m_path = !m_hasPath ? QRectF(p, p)
                     : QRectF(QPointF(std::min(m_path.left(), p.x()), std::min(m_path.top(), p.y())),
                              QPointF(std::max(m_path.right(), p.x()), std::max(m_path.bottom(), p.y())));
        m_hasPath = true;
    }

    void start(SWDocument* document)
    {
        stop();
        m_document = document;
        m_before = document->dataSource()->mainImage().copy();
        m_watch = QObject::connect(document->undoManager(), &platform::UndoManager::changed,
                                   [this](platform::UndoManager::Change change) {
                                       if (change == platform::UndoManager::Change::Done)
                                           ++m_steps;
                                       else
                                           m_interfered = true;
                                   });
    }
    void stop()
    {
        QObject::disconnect(m_watch);
        m_before.reset();
        m_path = QRectF();
        m_hasPath = false;
        m_steps = 0;
        m_interfered = false;
    }

    QPointer<SWDocument> m_document;
    std::optional<QImage> m_before;
    QRectF m_path;
    bool m_hasPath = false;
    int m_steps = 0;
    bool m_interfered = false;
    QMetaObject::Connection m_watch;
};
