/*
 * Builds one tool per document for every entry of a tool class list, stored under the label each
 * tool reports about itself, and keeps one of them as the current tool. The constructor hands
 * every tool the document, then subscribes to the controller's current-tool key and picks a
 * starting tool. Every switch goes through setCurrentTool, which closes the old tool's work,
 * activates the new one and has the document refresh its cursor, canvas and overlay. Only switches
 * coming from the controller also post the change notification.
 */
#include "SWToolbox.h"

#include "DabBrushTool.h"
#include "KZArbitrarySelectionTool.h"
#include "KZFreeSelectionTool.h"
#include "KZRectangleSelectionTool.h"
#include "KZShapeTool.h"
#include "KZTextTool.h"
#include "KZToolboxController.h"
#include "SWAirbrushTool.h"
#include "SWBombTool.h"
#include "SWBrushTool.h"
#include "SWCurveTool.h"
#include "SWEllipseTool.h"
#include "SWEraserTool.h"
#include "SWEyeDropperTool.h"
#include "SWFillTool.h"
#include "SWLineTool.h"
#include "SWSelectionTool.h"
#include "SWTool.h"
#include "SWToolEnvironment.h"
#include "SWZoomTool.h"

#include "platform/foundation/NotificationCenter.h"

const QString SWToolbox::kCurrentToolDidChangedNotification = QStringLiteral("kCurrentToolDidChangedNotification");

namespace {
// Adapts a tool's constructor to the Factory signature, so every plain tool class needs only this
// one line in the list.
template <typename Tool>
std::unique_ptr<SWTool> makeTool(KZToolboxController* controller)
{
    return std::make_unique<Tool>(controller);
}

// The shape tool of one kind, found by the kind's label.
SWToolbox::ToolClass::Factory shapeTool(const char* label)
{
    const QString kind = QString::fromLatin1(label);
    // Each call builds a fresh shape tool of that kind; a null result is skipped by the registry's
    // constructor.
    return [kind](KZToolboxController* controller) -> std::unique_ptr<SWTool> {
        return KZShapeTool::toolWithKind(controller, kind);
    };
}
} // namespace

// Built once on the first call; every later call returns the same vector.
const std::vector<SWToolbox::ToolClass>& SWToolbox::toolClassList()
{
    // Position matters: the toolbox controller's shape tags index this list.
    // A class gets its factory (makeTool<Class>) when it is written.
    static const std::vector<ToolClass> list = {
        {"DabBrushTool", makeTool<DabBrushTool>},
        {"SWBrushTool", makeTool<SWBrushTool>},
        {"SWEraserTool", makeTool<SWEraserTool>},
        {"SWSelectionTool", makeTool<SWSelectionTool>},
        {"SWAirbrushTool", makeTool<SWAirbrushTool>},
        {"SWFillTool", makeTool<SWFillTool>},
        {"SWBombTool", makeTool<SWBombTool>},
        {"SWEllipseTool", makeTool<SWEllipseTool>},
        {"SWEyeDropperTool", makeTool<SWEyeDropperTool>},
        {"SWZoomTool", makeTool<SWZoomTool>},
        {"KZRectangleSelectionTool", makeTool<KZRectangleSelectionTool>},
        {"KZTextTool", makeTool<KZTextTool>},
        {"KZFreeSelectionTool", makeTool<KZFreeSelectionTool>},
        {"KZArbitrarySelectionTool", makeTool<KZArbitrarySelectionTool>},
        {"SWLineTool", makeTool<SWLineTool>},
        {"SWCurveTool", makeTool<SWCurveTool>},
        {"KZrectangleMessageToolE", shapeTool("rectangleMessage")},
        {"KZbubbleToolE", shapeTool("bubble")},
        {"KZcloudToolE", shapeTool("cloud")},
        {"KZheartToolE", shapeTool("heart")},
        {"KZrightTriangleToolE", shapeTool("rightTriangle")},
        {"KZtriangleToolE", shapeTool("triangle")},
        {"KZpentacleToolE", shapeTool("pentacle")},
        {"KZprismaticToolE", shapeTool("prismatic")},
        {"KZpentagonToolE", shapeTool("pentagon")},
        {"KZhexagonToolE", shapeTool("hexagon")},
        {"KZarrowRightToolE", shapeTool("arrowRight")},
        {"KZarrowLeftToolE", shapeTool("arrowLeft")},
        {"KZarrowLeftRightToolE", shapeTool("arrowLeftRight")},
        {"KZarrowUpToolE", shapeTool("arrowUp")},
        {"KZarrowDownToolE", shapeTool("arrowDown")},
        {"KZarrowUpDownToolE", shapeTool("arrowUpDown")},
        {"KZflashToolE", shapeTool("flash")},
        {"KZsmileToolE", shapeTool("smile")},
        {"KZfourPointStarToolE", shapeTool("fourPointStar")},
        {"KZhexagramToolE", shapeTool("hexagram")},
        {"KZrectangleToolE", shapeTool("rectangle")},
        {"KZcircleToolE", shapeTool("circle")},
        {"KZroundedRectangleToolE", shapeTool("roundedRectangle")},
    };
    return list;
}

SWToolbox::SWToolbox(SWToolEnvironment* document, KZToolboxController* controller, const std::vector<ToolClass>& classes)
    : m_document(document)
    , m_controller(controller)
{
    // The key is the tool's description(), not className. If two tools report the same label, the
    // later one replaces the earlier in the map, but the label keeps its first place in m_labels.
    for (const ToolClass& toolClass : classes) {
        if (!toolClass.make)
            continue;
        std::unique_ptr<SWTool> tool = toolClass.make(controller);
        if (!tool)
            continue;
        tool->setDocument(document);
        const QString label = tool->description();
        if (!m_toolList.count(label))
            m_labels.append(label);
        m_toolList[label] = std::move(tool);
    }
    // With no controller there is no subscription and no current tool.
    if (!m_controller)
        return;
    // The lambda captures this, so the destructor must remove this observer before the registry
    // goes away.
    m_controller->addObserver(this, KZToolboxController::kCurrentTool,
                              [this](const QVariant& value) { observeCurrentTool(value.toString()); });
    // Gives every tool its first colours and fill style; may switch tools.
    m_controller->updateInfo();
    // A program built without the pencil still needs a current tool.
    SWTool* first = toolForLabel(QStringLiteral("Brush"));
    // Falls back to the first label in class-list order.
    if (!first && !m_labels.isEmpty())
        first = toolForLabel(m_labels.first());
    if (first)
        setCurrentTool(first);
}

SWToolbox::~SWToolbox()
{
    // Observers are removed before the tools are freed, so no late callback reaches a registry
    // that is half torn down.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_controller)
        m_controller->removeObserver(this, KZToolboxController::kCurrentTool);
    // Cleared first so the pointer never refers to a freed tool.
    m_currentTool = nullptr;
    m_toolList.clear();
}

SWTool* SWToolbox::toolForLabel(const QString& label) const
{
    const auto it = m_toolList.find(label);
    return it == m_toolList.end() ? nullptr : it->second.get();
}

void SWToolbox::setCurrentTool(SWTool* tool)
{
    // The old tool finishes its work before the pointer changes. Passing the current tool again
    // ties it up and then activates it again; passing null leaves no current tool.
    if (m_currentTool)
        m_currentTool->tieUpLooseEnds();
    m_currentTool = tool;
    if (m_currentTool)
        m_currentTool->activate();
    // The document may still be building this registry: it reaches the new
    // tool through the paint view, which gets the registry afterwards.
    if (!m_document)
        return;
    // A null event asks for a cursor update that no mouse event caused.
    m_document->handleCursorUpdate(nullptr);
    m_document->redrawCanvas();
    m_document->clearOverlayView();
}

void SWToolbox::tieUpLooseEndsForCurrentTool()
{
    if (m_currentTool)
        m_currentTool->tieUpLooseEnds();
}

void SWToolbox::observeCurrentTool(const QString& label)
{
    SWTool* tool = toolForLabel(label);
    // Unknown labels are ignored and post no notification.
    if (!tool)
        return;
    setCurrentTool(tool);
    // Posted after the switch, so observers already see the new currentTool().
    platform::NotificationCenter::defaultCenter().post(kCurrentToolDidChangedNotification, this);
}
