// Menu items reach their handlers by action names; a name written
// differently where the item is made and where a responder answers it
// would leave the item dead. In a document window every item of the main
// menu finds a responder.
#include "SWAppController.h"
#include "SWMainMenu.h"
#include "tools/RasterToolFixture.h"

#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/MenuItem.h"

#include <QMenuBar>
#include <gtest/gtest.h>

TEST(MainMenu, EveryItemFindsAResponderInADocumentWindow)
{
    SWAppController application;
    RasterToolFixture f;
    platform::DocumentWindow* window = f.document->window();
    window->setMenuBar(SWMainMenu::build(window));
    const QList<platform::MenuItem*> items = window->menuBar()->findChildren<platform::MenuItem*>();
    int withAction = 0;
    for (platform::MenuItem* item : items) {
        if (item->actionName().isEmpty())
            continue;
        ++withAction;
        EXPECT_NE(platform::ActionRouter::shared().targetForAction(item->actionName(), window), nullptr)
            << item->text().toStdString() << " (" << item->actionName().toStdString() << ")";
    }
    EXPECT_GT(withAction, 20) << "the menu was built";
}
