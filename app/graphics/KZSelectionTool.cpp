/*
 * Turns a selection outline into a floating picture that is lifted off the canvas and handled as
 * an editable element, and can float the whole of an image or the inverse of a selection. When a
 * new outline is finished, its pixels are copied into a picture element, the area they came from
 * is filled with the background colour, and editing starts on the picture. The toolbox's
 * transparency setting picks which of the picture's two versions is shown. An invert remembers the
 * selection it replaced. A second invert, made before the result is moved, brings that selection
 * back instead of computing it again.
 */
#include "KZSelectionTool.h"

#include "KZBitmapImage.h"
#include "KZGraphicsContext.h"
#include "KZSelectionBuilder.h"
#include "KZSelectionImageElement.h"
#include "KZToolboxController.h"
#include "KZVectorImage.h"
#include "SWImageDataSource.h"
#include "SWImageTools.h"
#include "SWToolEnvironment.h"

#include <QPainter>

#include <cmath>
#include <optional>

namespace {

// Builds an element from the two versions that selectedImageOfPath returns for the path, or for
// the whole bitmap when there is no path, and marks it as already created.
std::shared_ptr<KZSelectionImageElement> floatingPicture(const std::optional<QPainterPath>& path, const QImage& bitmap,
                                                         const QColor& backColor)
{
    const std::array<QImage, 2> versions = KZSelectionBuilder::selectedImageOfPath(path, bitmap, backColor);
    auto element = std::make_shared<KZSelectionImageElement>(versions[0], versions[1]);
    element->setHasCreated(true);
    return element;
}

// Where an element's bitmap representation lies on the canvas. It is drawn
// from the element's bounds, so this holds for turned and mirrored
// elements too (their local corner maps elsewhere).
QPointF bitmapOrigin(const KZGraphicElement& element)
{
    const QPointF corner = element.bounds().topLeft();
    return QPointF(std::round(corner.x()), std::round(corner.y()));
}

} // namespace

KZSelectionTool::KZSelectionTool(KZToolboxController* controller, const KZGraphicElementClass* elementClass)
    : KZGraphicTool(controller, elementClass)
{
    // The transparency flag comes only through this observation, so the tool follows the toolbox
    // setting from the start.
    observeControllerKeyPath(KZToolboxController::kSelectionTransparency);
}

void KZSelectionTool::observeValueForKeyPath(const QString& keyPath, const QVariant& newValue)
{
    if (keyPath != KZToolboxController::kSelectionTransparency) {
        KZGraphicTool::observeValueForKeyPath(keyPath, newValue);
        return;
    }
    // Swaps only when the flag really changes, so the display is not refreshed for a repeated
    // value.
    const bool omit = newValue.toBool();
    const bool changed = omit != m_shouldOmitBackground;
    m_shouldOmitBackground = omit;
    if (!changed)
        return;
    showVersionForTransparency();
    if (SWToolEnvironment* doc = document())
        doc->refreshDisplay();
}

void KZSelectionTool::resetState()
{
    // The invert memory belongs to one tool session; once reset, a later invert computes its
    // selection afresh.
    m_oldSelectedElement.reset();
    m_invertedElement.reset();
    KZGraphicTool::resetState();
}

KZSelectionImageElement* KZSelectionTool::floatingImage() const
{
    return dynamic_cast<KZSelectionImageElement*>(element().get());
}

void KZSelectionTool::swapRepresentations()
{
    if (KZSelectionImageElement* floating = floatingImage())
        floating->swapVersions();
}

void KZSelectionTool::showVersionForTransparency()
{
    // By the order the picture is in, not by a blind swap: a selection that
    // floats again after two inverts may come back in either order.
    const KZSelectionImageElement* floating = floatingImage();
    if (floating && floating->showsTransparentVersion() != m_shouldOmitBackground)
        swapRepresentations();
}

void KZSelectionTool::takeUndoStep()
{
    if (SWToolEnvironment* doc = document())
        doc->recordUndoStep();
}

void KZSelectionTool::eraseContentInPath(const QPainterPath& path, QImage& bitmap) const
{
    // A null bitmap or an empty path leaves the picture untouched.
    if (bitmap.isNull() || path.isEmpty())
        return;
    QPainter painter(&bitmap);
    // Source mode replaces the pixel outright, alpha included, rather than blending the background
    // colour over the old content.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Clipped as the lift crops (SWImageTools::cropImage): a fill of the
    // path may rasterise its edge pixels differently, and a pixel erased
    // but not lifted would be lost.
    painter.setClipPath(path);
    painter.fillRect(path.boundingRect().toAlignedRect(), context()->backColor());
}

bool KZSelectionTool::didCreatedGraphic(const std::shared_ptr<KZGraphicElement>& created)
{
    if (!KZGraphicTool::didCreatedGraphic(created))
        return false;
    // Only an outline is lifted. A picture element, such as one from setSelectedImage or an
    // invert, is edited as it is.
    if (const auto* outline = dynamic_cast<const KZVectorImage*>(created.get())) {
        // A new outline: its pixels are lifted and their place erased.
        SWImageDataSource* store = imageDataSource();
        // Without a store or an outline path, the creation is cancelled and reported as failed.
        if (!store || !outline->image()) {
            cancel();
            return false;
        }
        const QPainterPath path = outline->image()->translated(created->position());
        std::shared_ptr<KZSelectionImageElement> floating =
            floatingPicture(path, store->mainImage(), context()->backColor());
        floating->setPosition(created->position());
        setElement(floating);
        // The step is recorded before the erase below, so the lift can be undone back to the
        // untouched picture.
        takeUndoStep();
        // The write rectangle is grown by one pixel on each side to cover edge pixels that the
        // clipped fill may reach.
        auto write = store->writeMainImage(path.boundingRect().adjusted(-1, -1, 1, 1));
        eraseContentInPath(path, write.image());
        // A fresh lift is not the result of an invert, so any remembered invert no longer applies.
        m_oldSelectedElement.reset();
        m_invertedElement.reset();
    }
    // The handles act on the floating picture.
    startEditing();
    if (m_shouldOmitBackground)
        showVersionForTransparency();
    // A second step follows the one taken before the erase, so the state with the picture floating
    // and editable is recorded as well.
    takeUndoStep();
    return true;
}

QImage KZSelectionTool::selectedImage() const
{
    const std::shared_ptr<KZGraphicElement> floating = element();
    if (!dynamic_cast<const KZBitmapImage*>(floating.get()))
        return {};
    return floating->bitmapRepresentation();
}

bool KZSelectionTool::hasSelectedImage() const
{
    // Asked at every mouse move (the canvas knobs rest while something
    // floats): no rendering here.
    const std::shared_ptr<KZGraphicElement> floating = element();
    // Both conditions are plain checks; bitmapRepresentation is never called here.
    return dynamic_cast<const KZBitmapImage*>(floating.get()) && floating->hasCreated();
}

void KZSelectionTool::setImageDataSource(SWImageDataSource* dataSource)
{
    KZGraphicTool::setImageDataSource(dataSource);
}

void KZSelectionTool::setSelectedImage(const QImage& image)
{
    // An empty image deletes the floating selection rather than floating nothing.
    if (image.isNull()) {
        deleteKey();
        return;
    }
    if (!active())
        activate();
    didCreatedGraphic(floatingPicture(std::nullopt, image, context()->backColor()));
}

void KZSelectionTool::setPosition(const QPointF& centre)
{
    if (const std::shared_ptr<KZGraphicElement> floating = element())
        floating->setPosition(centre);
}

void KZSelectionTool::selectAll()
{
    // Commits anything still floating before the whole canvas is selected.
    tieUpLooseEnds();
    activate();
    startBuilding();
    auto* selection = dynamic_cast<KZSelectionBuilder*>(builder());
    if (!selection)
        return;
    selection->selectAll();
    didCreatedGraphic(selection->element());
}

std::shared_ptr<KZGraphicElement> KZSelectionTool::oldSelectedElement() const
{
    const std::shared_ptr<KZGraphicElement> inverted = m_invertedElement.lock();
    // The remembered selection is valid only while the floating element is still the one the last
    // invert produced and has not been moved or resized since then. Any placement change bumps
    // placementRevision and drops it.
    if (!inverted || inverted != element() || inverted->placementRevision() != m_invertedRevision)
        return nullptr;
    return m_oldSelectedElement;
}

std::shared_ptr<KZGraphicElement> KZSelectionTool::inverseOf(const std::shared_ptr<KZGraphicElement>& committed)
{
    SWImageDataSource* store = imageDataSource();
    // The clone keeps the subtraction off the canvas. If the clone comes back null, no inverse is
    // made.
    QImage rest = SWImageTools::cloneImage(store->mainImage());
    if (rest.isNull())
        return nullptr;
    // The cutout becomes transparent, so the floating rest carries only pixels outside the
    // committed selection.
    SWImageTools::subtractSelection(rest, committed->bitmapRepresentation(), bitmapOrigin(*committed),
                                    Qt::transparent);
    const QRectF canvas = store->drawableRect();
    std::shared_ptr<KZSelectionImageElement> inverse = floatingPicture(std::nullopt, rest, context()->backColor());
    // Centred and sized to the drawable rect, so the inverse lies exactly over the canvas.
    inverse->setPosition(canvas.center());
    inverse->setSize(canvas.size());
    return inverse;
}

void KZSelectionTool::selectInvert()
{
    // Both are read before tieUpLooseEnds, which commits the current picture and clears the memory
    // that oldSelectedElement reads.
    const std::shared_ptr<KZGraphicElement> current = element();
    const std::shared_ptr<KZGraphicElement> old = oldSelectedElement();
    // Commits the floating picture and forgets the old selection.
    tieUpLooseEnds();
    activate();
    startBuilding();
    SWImageDataSource* store = imageDataSource();
    if (store && !store->mainImage().isNull() && (old || dynamic_cast<const KZBitmapImage*>(current.get()))) {
        // Invert, then invert again without moving, gives back the earlier selection itself rather
        // than a picture of the rest of the rest.
        const std::shared_ptr<KZGraphicElement> inverse = old ? old : inverseOf(current);
        if (inverse) {
            takeUndoStep();
            {
                // The write ends here: the step that lifting takes next
                // must find it complete.
                const QImage selection = inverse->bitmapRepresentation();
                const QPointF origin = bitmapOrigin(*inverse);
                auto write = store->writeMainImage(QRectF(origin, QSizeF(selection.size())).adjusted(-1, -1, 1, 1));
                SWImageTools::subtractSelection(write.image(), selection, origin, context()->backColor());
            }
            didCreatedGraphic(inverse);
        }
    }
    // Kept for the next invert; oldSelectedElement returns it only while the revision recorded
    // below still matches.
    m_oldSelectedElement = current;
    m_invertedElement = element();
    if (const std::shared_ptr<KZGraphicElement> floating = element())
        m_invertedRevision = floating->placementRevision();
}
