// What an accessibility client (a screen reader, or the end-to-end tests)
// finds in a document window: every tool the window offers, every brush and
// the canvas under a name of its own, in words people use, and no control
// without a name. A tool's control still chooses the tool by its label.
#include "KZDabBrushListView.h"
#include "KZPopupButtonAdv.h"
#include "KZTexturalButton.h"
#include "KZPopupPanel.h"
#include "KZToolboxController.h"
#include "KZToolboxPanel.h"
#include "SWDocument.h"
#include "SWToolbox.h"

#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWindow.h"
#include "platform/foundation/UserDefaults.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Node {
    QString name;
    QString description;
    QAccessible::Role role;
    bool shown;
    QAccessibleInterface* object;
};

void collect(QAccessibleInterface* node, bool parentShown, int depth, std::vector<Node>& nodes)
{
    if (!node || !node->isValid() || depth > 64)
        return;
    const bool shown = parentShown && !node->state().invisible;
    nodes.push_back({node->text(QAccessible::Name), node->text(QAccessible::Description), node->role(), shown, node});
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), shown, depth + 1, nodes);
}

// Controls a user operates (not labels, panes or scroll bars).
bool operated(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

std::vector<const Node*> named(const std::vector<Node>& nodes, const QString& name)
{
    std::vector<const Node*> found;
    for (const Node& node : nodes)
        if (node.name == name)
            found.push_back(&node);
    return found;
}

// The controls a user can reach now: the hidden window toolbar repeats
// some of the ribbon's names.
std::vector<const Node*> shownNamed(const std::vector<Node>& nodes, const QString& name)
{
    std::vector<const Node*> found;
    for (const Node* node : named(nodes, name))
        if (node->shown)
            found.push_back(node);
    return found;
}

// What people call each tool the window offers; the tool is known to the
// program by the label beside it.
const std::vector<std::pair<QString, QString>>& toolNames()
{
    static const std::vector<std::pair<QString, QString>> names = {
        {"Brush", "Pencil"},
        {"Eraser", "Eraser"},
        {"Airbrush", "Airbrush"},
        {"Fill", "Fill"},
        {"KZText", "Text"},
        {"Eyedropper", "Eyedropper"},
        {"Bomb", "Bomb"},
        {"Zoom", "Zoom"},
        {"Brushes", "Brushes"},
        {"Line", "Line"},
        {"Curve", "Curve"},
        {"Ellipse", "Ellipse"},
        {"rectangle selection", "Rectangle Selection"},
        {"free selection", "Free-Form Selection"},
        {"rectangleMessage", "Rectangular Callout"},
        {"bubble", "Oval Callout"},
        {"cloud", "Cloud"},
        {"heart", "Heart"},
        {"rightTriangle", "Right Triangle"},
        {"triangle", "Triangle"},
        {"pentacle", "Five-Point Star"},
        {"prismatic", "Diamond"},
        {"pentagon", "Pentagon"},
        {"hexagon", "Hexagon"},
        {"arrowRight", "Right Arrow"},
        {"arrowLeft", "Left Arrow"},
        {"arrowLeftRight", "Left-Right Arrow"},
        {"arrowUp", "Up Arrow"},
        {"arrowDown", "Down Arrow"},
        {"arrowUpDown", "Up-Down Arrow"},
        {"flash", "Lightning Bolt"},
        {"smile", "Smiley Face"},
        {"fourPointStar", "Four-Point Star"},
        {"hexagram", "Six-Point Star"},
        {"rectangle", "Rectangle"},
        {"circle", "Circle"},
        {"roundedRectangle", "Rounded Rectangle"},
    };
    return names;
}

// The brushes of the shipped set, by their entries in its list.
const std::vector<std::pair<QString, QString>>& brushNames()
{
    static const std::vector<std::pair<QString, QString>> names = {
        {"sketch/pencil", "Pencil Brush"},   {"sketch/charcoal", "Charcoal Brush"}, {"sketch/chalk", "Chalk Brush"},
        {"ink/ink_pen", "Ink Pen Brush"},    {"ink/calligraphy", "Calligraphy Brush"}, {"ink/marker", "Marker Brush"},
        {"paint/hard_round", "Hard Round Brush"}, {"paint/soft_round", "Soft Round Brush"},
        {"paint/airbrush", "Airbrush Brush"}, {"blend/smudge", "Smudge Brush"}, {"blend/blender", "Blender Brush"},
        {"blend/eraser", "Eraser Brush"},
    };
    return names;
}

// A name for people: no class prefix of the program, no word run together
// in the program's way ("rectangleMessage"), and not a lower-case label.
bool isHumanName(const QString& name)
{
    static const QRegularExpression joined(QStringLiteral("\\b[a-z]+[A-Z]\\w*"));
    return !name.trimmed().isEmpty() && !name.startsWith(QLatin1String("KZ")) && !joined.match(name).hasMatch()
        && !name.at(0).isLower();
}

} // namespace

TEST(AccessibleNames, EveryToolBrushAndTheCanvasOfADocumentWindowHaveANameOfTheirOwn)
{
    platform::UserDefaults::standard().registerDefaults({{QStringLiteral("UndoLevels"), 128}});
    platform::DocumentController::shared().setQuitsWhenLastDocumentCloses(false);
    auto* document = new SWDocument;
    platform::DocumentController::shared().addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    // Wide enough for every ribbon group in full.
    document->window()->resize(std::max(1000, document->toolPanel()->preferredWidth() + 20), 700);
    QApplication::processEvents();
    QApplication::processEvents();

    // The brushes show in the Brushes group's pop-up: open it.
    KZPopupButtonAdv* brushButton = document->toolPanel()->brushListButton();
    brushButton->raisePanel(nullptr);
    QApplication::processEvents();
    std::vector<Node> nodes;
    collect(QAccessible::queryAccessibleInterface(document->window()), true, 0, nodes);
    collect(QAccessible::queryAccessibleInterface(brushButton->panel()), true, 0, nodes);
    // The selection tools are the items of the Image group's selection menu.
    KZPopupButtonAdv* selectionButton = document->toolPanel()->selectionListButton();
    selectionButton->raisePanel(nullptr);
    auto* selectionMenu = dynamic_cast<QWidget*>(selectionButton->container());
    ASSERT_NE(selectionMenu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(selectionMenu));
    std::vector<Node> menuNodes;
    collect(QAccessible::queryAccessibleInterface(selectionMenu), true, 0, menuNodes);
    QTest::keyClick(selectionMenu, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selectionMenu->isVisible(); }));

    const QStringList tools = document->toolbox()->labels();
    ASSERT_FALSE(tools.isEmpty());
    // The pixel-grid selections are registered but offered by no control;
    // every other tool has a name for people.
    const QStringList unoffered = {"Rectangle Selection", "Arbitrary Selection"};
    for (const QString& label : tools) {
        const bool inTable = std::any_of(toolNames().cbegin(), toolNames().cend(),
                                         [&](const auto& entry) { return entry.first == label; });
        EXPECT_TRUE(inTable || unoffered.contains(label)) << label.toStdString() << " has a name";
    }
    KZToolboxController* controller = document->toolboxController();
    for (const auto& [label, name] : toolNames()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(tools.contains(label));
        // The selection tool that the Image group's button does not show
        // is found in its menu.
        const auto inWindow = shownNamed(nodes, name);
        const auto found = inWindow.empty() ? shownNamed(menuNodes, name) : inWindow;
        ASSERT_EQ(found.size(), 1u) << "one control, found by the tool's name";
        EXPECT_TRUE(operated(found.front()->role));
        // Qt tells no description of a menu item (its status tip is not read).
        if (found.front()->role == QAccessible::MenuItem)
            continue;
        EXPECT_FALSE(found.front()->description.isEmpty());
        EXPECT_FALSE(found.front()->description.contains(label) && label != name) << "described by its label";
        // Pressed, the control makes the tool with the label current.
        controller->setCurrentTool(QStringLiteral("Eraser") == label ? QStringLiteral("Fill") : QStringLiteral("Eraser"));
        QAccessibleActionInterface* press = found.front()->object->actionInterface();
        ASSERT_NE(press, nullptr);
        press->doAction(QAccessibleActionInterface::pressAction());
        // A button's press is animated: its click comes a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&, tool = label] { return controller->currentTool() == tool; }))
            << controller->currentTool().toStdString();
    }
    // Every brush, shown or in another tab, under a name made of its entry
    // of the list.
    int brushes = 0;
    for (const QStringList& group : document->brushListView()->brushesOrderArray()) {
        for (qsizetype k = 1; k < group.size(); ++k, ++brushes) {
            SCOPED_TRACE(group.at(k).toStdString());
            const auto entry = std::find_if(brushNames().cbegin(), brushNames().cend(),
                                            [&](const auto& known) { return known.first == group.at(k); });
            ASSERT_NE(entry, brushNames().cend()) << "a brush of the shipped set";
            const auto found = named(nodes, entry->second);
            ASSERT_EQ(found.size(), 1u);
            EXPECT_TRUE(operated(found.front()->role));
            EXPECT_TRUE(found.front()->description.contains(group.first()));
        }
        // Its tab, under the group's name: a segment of the chooser's tab
        // selector.
        int tabs = 0;
        for (const Node* node : named(nodes, group.first()))
            tabs += node->shown && operated(node->role) ? 1 : 0;
        EXPECT_EQ(tabs, 1) << group.first().toStdString();
    }
    EXPECT_GT(brushes, 1);

    const auto canvas = named(nodes, QStringLiteral("Canvas"));
    ASSERT_EQ(canvas.size(), 1u);
    EXPECT_TRUE(canvas.front()->shown);

    for (const Node& node : nodes) {
        if (node.shown && operated(node.role)) {
            EXPECT_TRUE(isHumanName(node.name)) << "a control of role " << int(node.role) << " is called \""
                                                << node.name.toStdString() << "\"";
        }
    }

    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
