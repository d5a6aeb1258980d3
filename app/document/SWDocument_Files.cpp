// Reading and writing the picture's file, the save and print panels, and
// the canvas size a closing window leaves for the next new picture.
#include "SWDocument.h"

#include "SWImageDataSource.h"
#include "SWImageTools.h"
#include "SWPrintPanelAccessoryViewController.h"
#include "SWSavePanelAccessoryViewController.h"
#include "SWUndoRecorder.h"

#include "platform/appkit/PrintOperation.h"
#include "platform/appkit/SavePanel.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/CanvasCheckpoint.h"
#include "platform/graphics/ImageEncoder.h"
#include "platform/graphics/ImageFileLoader.h"
#include "platform/outside/MSAnalyticsProxy.h"

#include <QApplication>
#include <QGuiApplication>
#include <cmath>
#include <new>

namespace {
const QString kRecordedSizeKey = QStringLiteral("SWDocumentRecordedSize");
constexpr double kRecordedSizeLimit = 5000;
constexpr double kDefaultJPEGQuality = 0.8;

bool recordableSize(const QSizeF& size)
{
    return size.width() > 0 && size.width() < kRecordedSizeLimit && size.height() > 0 &&
           size.height() < kRecordedSizeLimit;
}
} // namespace

QSizeF SWDocument::recordedCanvasSize()
{
    auto& defaults = platform::UserDefaults::standard();
    const QString text = defaults.string(kRecordedSizeKey);
    const QSizeF size = text.isEmpty() ? QSizeF(400, 300) : platform::sizeFromString(text);
    // Only sizes that closing can record are taken; an edited settings file
    // must not make an empty or gigantic canvas.
    if (!recordableSize(size) || size.width() < 1 || size.height() < 1)
        return {400, 300};
    // Whole pixels: both sides are at least 1 here, so dropping the fraction
    // rounds them down.
    return {double(qint64(size.width())), double(qint64(size.height()))};
}

bool SWDocument::readFromFile(const QString& path, const QString&, QString* error)
{
    completeReading();
    const QColor background = backgroundColorForNewStore();
    QString reason;
    if (m_dataSource) {
        if (!m_dataSource->readFromFile(path, background, &reason)) {
            if (error)
                *error = reason;
            return false;
        }
    } else {
        m_dataSource = SWImageDataSource::fromFile(path, background, &reason);
        if (!m_dataSource) {
            if (error)
                *error = reason;
            return false;
        }
        handleCurrentToolDidChangedNotification();
    }
    m_originCanvasSize = m_dataSource->canvasSize();
    return true;
}

QByteArray SWDocument::dataOfType(const QString& type, QString* error)
{
    completeReading();
    if (!m_dataSource) {
        if (error)
            *error = QStringLiteral("There is no picture to write.");
        return {};
    }
    // "jpeg", "TIFF" and the like name the same encoders as "jpg" and "tif".
    QString normalised = SWImageTools::convertFileType(type);
    const double quality = m_savePanelAccessory ? m_savePanelAccessory->imageQuality() : kDefaultJPEGQuality;
    return platform::ImageEncoder::encode(m_dataSource->mainImage(), normalised, quality, m_dataSource->pixelPerPoint(),
                                          error);
}

platform::Document::DataJob SWDocument::dataJobOfType(const QString& type, QString* error)
{
    completeReading();
    if (!m_dataSource) {
        if (error)
            *error = QStringLiteral("There is no picture to write.");
        return {};
    }
    QImage picture = m_undoRecorder->snapshot(m_dataSource->mainImage(), &m_dataSource->mainImageMarks());
    // The preview layer is as large as the picture, and between gestures it
    // holds nothing: near the process's address-space limit it makes room
    // for the snapshot (the next gesture makes it again).
    if (picture.isNull() && QGuiApplication::mouseButtons() == Qt::NoButton && m_dataSource->releaseBufferImage())
        picture = m_undoRecorder->snapshot(m_dataSource->mainImage(), &m_dataSource->mainImageMarks());
    // The save lets go of the oldest undo step and asks again.
    if (picture.isNull())
        throw std::bad_alloc();
    const QString normalised = SWImageTools::convertFileType(type);
    const double quality = m_savePanelAccessory ? m_savePanelAccessory->imageQuality() : kDefaultJPEGQuality;
    const double pixelPerPoint = m_dataSource->pixelPerPoint();
    return [picture, normalised, quality, pixelPerPoint](const platform::ByteSink& sink, QString* error) {
        // The frozen picture's rows are let go of as they are read: the save
        // holds the encoder's few pieces beside the picture, not a second
        // mapping of it.
        const auto rowsRead = [&picture](int from, int to) {
            platform::CanvasCheckpoint::letGoOfRows(picture, from, to);
        };
        // Copied from the picture's memory file rather than read where it
        // is mapped: no page of it is mapped for the save.
        const auto copyRows = [&picture](int from, int to, uchar* into) {
            return platform::CanvasCheckpoint::readSnapshotRows(picture, from, to, into);
        };
        return platform::ImageEncoder::encode(picture, normalised, quality, pixelPerPoint, sink, error, rowsRead,
                                              copyRows);
    };
}

bool SWDocument::prepareSavePanel(platform::SavePanel& panel)
{
    tieUpLooseEnds();
    if (!m_savePanelAccessory) {
        m_savePanelAccessory = std::make_unique<SWSavePanelAccessoryViewController>();
        m_savePanelAccessory->currentFileType().observe(this, [this](const QString&, const QString& type) {
            if (type.isEmpty())
                return;
            m_currentFileType = type;
            if (m_runningSavePanel)
                m_runningSavePanel->setAllowedFileTypes({type});
        });
    }
    const QString title = platform::UserDefaults::standard().string(QStringLiteral("FileType"));
    m_currentFileType = SWImageTools::convertFileType(title);
    if (m_currentFileType.isEmpty())
        m_currentFileType = QStringLiteral("png");
    m_savePanelAccessory->loadView();
    if (QWidget* view = m_savePanelAccessory->viewForFileType(title))
        panel.setAccessoryView(view);
    panel.setAllowedFileTypes({m_currentFileType});
    // A name typed with one of the types' extensions chooses that type: the
    // pop-up follows, and the data written matches the name.
    QStringList writable;
    for (const QString& title : SWSavePanelAccessoryViewController::fileTypeTitles())
        writable << SWImageTools::convertFileType(title);
    panel.setTypesChosenByName(writable);
    QObject::connect(&panel, &platform::SavePanel::typeChosenByName, &panel, [this](const QString& type) {
        if (m_savePanelAccessory)
            m_savePanelAccessory->selectFileType(type);
    });
    m_runningSavePanel = &panel;
    return true;
}

bool SWDocument::saveDocument()
{
    tieUpLooseEnds();
    return platform::Document::saveDocument();
}

void SWDocument::printDocument()
{
    platform::MSAnalyticsProxy::trackEvent(QStringLiteral("Print Document"));
    tieUpLooseEnds();
    if (!m_dataSource)
        return;
    platform::PrintOperation operation(m_dataSource->mainImage(), &printInfo());
    SWPrintPanelAccessoryViewController accessory;
    accessory.setRepresentedObject(&printInfo());
    operation.setAccessoryView(accessory.view(), QStringLiteral("Picture"));
    operation.runModalForWindow(window());
}

void SWDocument::close()
{
    if (isClosing())
        return;
    // Nobody will see a picture still decoding.
    if (m_loader) {
        m_loader.reset();
        qApp->removeEventFilter(this);
    }
    // The tools' timers stop with their work, before the window goes.
    tieUpLooseEnds();
    if (m_dataSource) {
        const QSizeF size = m_dataSource->canvasSize();
        if (recordableSize(size) && size != m_originCanvasSize)
            platform::UserDefaults::standard().setSize(kRecordedSizeKey, size);
        m_originCanvasSize = size;
    }
    platform::Document::close();
}
