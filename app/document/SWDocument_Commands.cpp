// The canvas size command, from a script or a sheet.
#include "SWDocument.h"

#include "SWCanvasSizeLimit.h"
#include "SWImageDataSource.h"
#include "SWResizeWindowController.h"
#include "SWUndoStep.h"

bool SWDocument::resizeToSize(const QSizeF& size, bool scaleImage)
{
    if (!m_dataSource)
        return false;
    if (size == m_dataSource->drawableRect().size())
        return true;
    if (!SWCanvasSizeLimit::allows(size))
        return false;
    tieUpLooseEnds();
    // The step holds the picture of before; it is registered only once the
    // new bitmaps exist, so a resize that runs out of memory leaves no step
    // that would "undo" nothing.
    const std::shared_ptr<SWUndoStep> before = beginUndoStep();
    if (!before) {
        refuseForMemory();
        return false;
    }
    if (!withMemory([this, size, scaleImage] { return m_dataSource->resizeToSize(size, scaleImage); }))
        return false;
    registerUndoStep(before);
    paintViewFrameDidChange();
    return true;
}

bool SWDocument::resizeToSize(const QSizeF& size)
{
    return resizeToSize(size, m_resizeController && m_resizeController->scales());
}
