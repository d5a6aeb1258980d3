// Velumo: a document-based paint program.
#include "FileIconEngine.h"
#include "KZImage.h"
#include "SWAppController.h"
#include "SWDarkPalette.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationStyle.h"
#include "platform/appkit/DisplayPlatform.h"
#include "platform/appkit/DocumentController.h"
#include "platform/appkit/FirstWindowPaint.h"
#include "platform/appkit/ToolkitWarmUp.h"
#include "platform/foundation/AddressSanitizer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StartUpHeap.h"
#include "platform/foundation/ThreadHeaps.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#if defined(__GLIBC__) && !defined(VELUMO_ADDRESS_SANITIZER)
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
    platform::ThreadHeaps::limit();
    platform::StartUpHeap::begin();
    // Keep the arguments as given, before Qt takes out its own options.
    platform::Bundle::captureArguments(argc, argv);
    // On a Wayland desktop with XWayland the program is an X client, as on
    // an X desktop (see DisplayPlatform for why).
    platform::DisplayPlatform::chooseBeforeApplication();
    // The font configuration is read beside the toolkit's start, ready by
    // the time the first window measures text.
    const platform::ToolkitWarmUp toolkitWarmUp;
    QApplication app(argc, argv);
    platform::DisplayPlatform::forgetAfterApplication();
    // Every pointer move is a point of a stroke. The toolkit keeps only the
    // last of the moves that queue up while the program is busy, which cuts
    // a quick stroke's corners into straight lines. It turns this on while
    // it starts, so it is turned off after.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    // A picture named on the command line decodes while the program starts.
    // Not before the application object: the toolkit takes the first thread
    // that touches it for its main thread, and the read-ahead runs on one of
    // its threads.
    SWAppController::readFilesAhead(SWAppController::filesInArguments(platform::Bundle::arguments()));
    QApplication::setApplicationName(QStringLiteral("Velumo"));
    QApplication::setOrganizationName(QStringLiteral("Velumo"));
    QApplication::setApplicationVersion(platform::Bundle::shortVersion());
    QApplication::setDesktopFileName(QStringLiteral("velumo"));
    // The style as chosen, with the toolbar's arrows read without loading
    // every image format plug-in and a checked box's tick filled, not
    // stroked (see ApplicationStyle).
    QApplication::setStyle(new platform::ApplicationStyle(QApplication::style()->name()));
    SWDarkPalette::applyToPanels();
    platform::Application::install();
    // The skins are drawn at the finest resolution any screen shows; the
    // other one is not read (start-up reads hundreds of skin images).
    double finest = 1.0;
    for (const QScreen* screen : QGuiApplication::screens())
        finest = std::max(finest, screen->devicePixelRatio());
    KZImage::setScreenPixelRatio(finest);

    // The launch count goes to the settings file once the first window has
    // shown, not before it.
    platform::UserDefaults::standard().holdWrites();
    int result = 0;
    {
        SWAppController controller;
        controller.applicationWillFinishLaunching();
        controller.openFiles(SWAppController::filesInArguments(platform::Bundle::arguments()));
        controller.applicationDidFinishLaunching();
        // The windows get the program's icon once the first has shown: a
        // window made with it converts its pixels twice and sends them to
        // the display ahead of the window itself.
        QTimer::singleShot(0, &app, [] {
            QApplication::setWindowIcon(QIcon(new FileIconEngine(
                platform::Bundle::pathForResource(QStringLiteral("velumo"), QStringLiteral("png")))));
            platform::UserDefaults::standard().releaseWrites();
        });
        // The first window paints a moment after it shows; its heap comes
        // from the start-up step too. What start-up freed then goes back to
        // the system, from the middle of the heap as well as from its end,
        // before a picture named at start-up has filled its canvas, which
        // is the peak of the open. (Should no window paint, a second after
        // start all the same.)
        const auto endStartUpHeap = [] {
            platform::StartUpHeap::end();
#if defined(__GLIBC__) && !defined(VELUMO_ADDRESS_SANITIZER)
            malloc_trim(0);
#endif
        };
        platform::FirstWindowPaint::then(endStartUpHeap);
        QTimer::singleShot(1000, &app, [endStartUpHeap] {
            if (platform::StartUpHeap::hasBegun())
                endStartUpHeap();
        });
        result = app.exec();
        platform::UserDefaults::standard().releaseWrites();
        // Whatever is still open goes before the application object does.
        platform::DocumentController::shared().closeAllDocuments();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
