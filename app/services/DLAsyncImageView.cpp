#include "DLAsyncImageView.h"

#include "CHResponseStatus.h"
#include "CHServiceLimits.h"
#include "VNHTTPRequest.h"
#include "VNHTTPRequestDelegate.h"

#include "platform/appkit/ProgressSpinner.h"
#include "platform/appkit/TrackingArea.h"
#include "platform/graphics/ImageDecoder.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <deque>
#include <vector>

// The view's link to its request. The request holds its delegate weakly, so
// once the view drops this object nothing reaches the view any more.
class DLAsyncImageView::Connection : public VNHTTPRequestDelegate {
public:
    explicit Connection(DLAsyncImageView* view)
        : m_view(view)
    {
    }
    void requestFinished(VNHTTPRequest&) override
    {
        if (m_view)
            m_view->connectionDidFinishLoading();
    }
    void requestFailed(VNHTTPRequest&) override
    {
        if (m_view)
            m_view->connectionDidFailWithError();
    }
    void detach() { m_view = nullptr; }

private:
    DLAsyncImageView* m_view;
};

// Who may download now: a list of hundreds of rows starts hundreds of
// downloads, which take their turns a few at a time, in the order they
// were started. A holder whose turn is overdue gives it up while others
// wait. Main thread only.
class DLAsyncImageView::Turns {
public:
    static Turns& shared()
    {
        static Turns turns;
        return turns;
    }
    void wait(DLAsyncImageView* view)
    {
        m_waiting.push_back(view);
        pump();
    }
    void leave(DLAsyncImageView* view)
    {
        std::erase(m_holders, view);
        pump();
    }
    void pump()
    {
        // Giving up a turn leaves it, which pumps again: the loop below
        // does that work instead of a nested one.
        if (m_pumping) {
            m_pumpAgain = true;
            return;
        }
        m_pumping = true;
        do {
            m_pumpAgain = false;
            while (int(m_holders.size()) < kDownloadsAtOnce && hasWaiter()) {
                DLAsyncImageView* view = m_waiting.front();
                m_waiting.pop_front();
                m_holders.push_back(view);
                view->m_waitingForTurn = false;
                view->m_holdsTurn = true;
                view->beginConnection();
            }
            if (!hasWaiter())
                break;
            for (DLAsyncImageView* holder : m_holders) {
                if (holder->m_turnOverdue) {
                    holder->giveUpTurn();
                    m_pumpAgain = true;
                    break;
                }
            }
        } while (m_pumpAgain);
        m_pumping = false;
    }

private:
    // Views that went away or stopped waiting are dropped from the front.
    bool hasWaiter()
    {
        while (!m_waiting.empty() && (!m_waiting.front() || !m_waiting.front()->m_waitingForTurn))
            m_waiting.pop_front();
        return !m_waiting.empty();
    }

    std::deque<QPointer<DLAsyncImageView>> m_waiting;
    // Each leaves the list when its turn ends, at the latest when it is
    // destroyed.
    std::vector<DLAsyncImageView*> m_holders;
    bool m_pumping = false;
    bool m_pumpAgain = false;
};

namespace {
// The decodes of every view, a few at a time, off the main thread.
QThreadPool& decodePool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(DLAsyncImageView::kDecodesAtOnce);
    }
    return *pool;
}

// Set on the main thread, read by the decoding threads.
struct DecodeWatchSlot {
    std::mutex lock;
    DLAsyncImageView::DecodeWatch watch;
};
DecodeWatchSlot& decodeWatchSlot()
{
    static DecodeWatchSlot slot;
    return slot;
}
DLAsyncImageView::DecodeWatch currentDecodeWatch()
{
    DecodeWatchSlot& slot = decodeWatchSlot();
    std::lock_guard lock(slot.lock);
    return slot.watch;
}

// The picture at the size it is shown (never larger than it came), or a
// null image when the data is no picture or declares one larger than the
// view accepts; that is judged from the header, before any pixel is
// decoded.
QImage decodeIcon(const QByteArray& data, QSize shown, int largestSide)
{
    const platform::ImageDecoder::Header header = platform::ImageDecoder::readHeaderOfData(data);
    if (!header.ok() || !header.size.isValid() || header.size.isEmpty() || header.size.width() > largestSide
        || header.size.height() > largestSide)
        return QImage();
    QImage image = platform::ImageDecoder::decode(data).image;
    if (image.isNull() || shown.isEmpty())
        return image;
    if (image.width() <= shown.width() && image.height() <= shown.height())
        return image;
    // A thin picture keeps at least a pixel across.
    const QSize target = image.size().scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

void DLAsyncImageView::setDecodeWatch(DecodeWatch watch)
{
    DecodeWatchSlot& slot = decodeWatchSlot();
    std::lock_guard lock(slot.lock);
    slot.watch = std::move(watch);
}

DLAsyncImageView::DLAsyncImageView(QWidget* parent)
    : QWidget(parent)
{
    m_turnDeadline.setSingleShot(true);
    m_turnDeadline.setInterval(kTurnMilliseconds);
    m_turnDeadline.setCallback([this] {
        m_turnOverdue = true;
        Turns::shared().pump();
    });
    updateTrackingAreas();
}

DLAsyncImageView::~DLAsyncImageView()
{
    dropConnection(true);
    leaveTurn();
}

void DLAsyncImageView::downloadImageFromURL(const QString& url, const QImage& placeholder, const QImage& errorImage,
                                            bool displaySpinningWheel)
{
    cancelDownload();
    m_isLoadingImage = true;
    m_didFailLoadingImage = false;
    m_userDidCancel = false;
    setImage(placeholder);
    m_errorImage = errorImage;
    m_imageDownloadData = QByteArray();
    m_url = url;
    m_waitingForTurn = true;
    Turns::shared().wait(this);

    if (!displaySpinningWheel)
        return;
    const int w = width();
    const int h = height();
    QRect wheel;
    if (w >= 64 && h >= 64)
        wheel = QRect(w / 2 - 16, h / 2 - 16, 32, 32);
    else if (w >= 16 && w < 64 && h >= 16 && h < 64)
        wheel = QRect(w / 2 - 8, h / 2 - 8, 16, 16);
    if (wheel.isNull())
        return;
    m_spinningWheel = new platform::ProgressSpinner(this);
    m_spinningWheel->setGeometry(wheel);
    m_spinningWheel->show();
    m_spinningWheel->startAnimation();
}

void DLAsyncImageView::beginConnection()
{
    m_connectionDelegate = std::make_shared<Connection>(this);
    m_imageURLConnection = VNHTTPRequest::requestWithURL(QUrl(m_url));
    // The request keeps the body, inflated when it came compressed; one
    // larger than any icon, as sent or inflated, fails the download.
    m_imageURLConnection->setMaxResponseBodySize(quint64(CHServiceLimits::kIconBytes));
    m_imageURLConnection->setDelegate(m_connectionDelegate);
    m_imageURLConnection->startAsynchronous();
    m_turnOverdue = false;
    m_turnDeadline.start();
}

void DLAsyncImageView::leaveTurn()
{
    const bool held = m_holdsTurn;
    m_waitingForTurn = false;
    m_holdsTurn = false;
    m_turnOverdue = false;
    m_turnDeadline.stop();
    if (held)
        Turns::shared().leave(this);
}

void DLAsyncImageView::giveUpTurn()
{
    dropConnection(true);
    connectionDidFailWithError();
}

void DLAsyncImageView::cancelDownload()
{
    m_userDidCancel = true;
    m_isLoadingImage = false;
    m_didFailLoadingImage = false;
    ++m_generation;
    deleteToolTips();
    removeSpinningWheel();
    dropConnection(true);
    leaveTurn();
    m_imageDownloadData = QByteArray();
    m_errorImage = QImage();
    setImage(QImage());
}

void DLAsyncImageView::connectionDidReceiveData(const QByteArray& data)
{
    if (m_imageDownloadData.size() + data.size() <= CHServiceLimits::kIconBytes) {
        m_imageDownloadData.append(data);
        return;
    }
    // Larger than any icon: the download stops and ends as a failure.
    dropConnection(true);
    connectionDidFailWithError();
}

int DLAsyncImageView::largestAcceptedSide() const
{
    const qreal ratio = devicePixelRatioF();
    return std::max(kIconSide, int(4 * std::max(width(), height()) * ratio));
}

void DLAsyncImageView::connectionDidFinishLoading()
{
    m_didFailLoadingImage = false;
    m_userDidCancel = false;
    // An error page is no icon, even one that decodes as a picture.
    if (m_imageURLConnection && !CHIsSuccessfulStatus(m_imageURLConnection->responseStatusCode())) {
        connectionDidFailWithError();
        return;
    }
    if (m_imageURLConnection)
        m_imageDownloadData = m_imageURLConnection->responseData();
    dropConnection(false);
    leaveTurn();
    const QByteArray data = std::exchange(m_imageDownloadData, QByteArray());
    if (data.isEmpty()) {
        connectionDidFailWithError();
        return;
    }
    decodeInBackground(data);
}

void DLAsyncImageView::decodeInBackground(const QByteArray& data)
{
    const quint64 generation = m_generation;
    const QSize shown = (QSizeF(size()) * devicePixelRatioF()).toSize();
    const int largestSide = largestAcceptedSide();
    QPointer<DLAsyncImageView> view(this);
    decodePool().start([view, generation, data, shown, largestSide] {
        const DecodeWatch watch = currentDecodeWatch();
        if (watch)
            watch(true);
        QImage image;
        try {
            image = decodeIcon(data, shown, largestSide);
        } catch (...) {
            image = QImage();
        }
        if (watch)
            watch(false);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [view, generation, image] {
            if (view)
                view->decodedImage(generation, image);
        }, Qt::QueuedConnection);
    });
}

void DLAsyncImageView::decodedImage(quint64 generation, const QImage& image)
{
    // A cancel or a new start came meanwhile: this picture is nobody's.
    if (generation != m_generation || !m_isLoadingImage)
        return;
    if (image.isNull()) {
        connectionDidFailWithError();
        return;
    }
    QImage shown = image;
    shown.setDevicePixelRatio(devicePixelRatioF());
    setImage(shown);
    m_isLoadingImage = false;
    removeSpinningWheel();
    m_imageDownloadData = QByteArray();
    m_errorImage = QImage();
}

void DLAsyncImageView::connectionDidFailWithError()
{
    m_isLoadingImage = false;
    m_didFailLoadingImage = true;
    m_userDidCancel = false;
    removeSpinningWheel();
    m_imageDownloadData = QByteArray();
    dropConnection(false);
    leaveTurn();
    setImage(m_errorImage);
    m_errorImage = QImage();
}

void DLAsyncImageView::dropConnection(bool cancel)
{
    if (m_connectionDelegate)
        m_connectionDelegate->detach();
    if (m_imageURLConnection && cancel)
        m_imageURLConnection->clearDelegatesAndCancel();
    m_imageURLConnection.reset();
    m_connectionDelegate.reset();
}

void DLAsyncImageView::removeSpinningWheel()
{
    if (!m_spinningWheel)
        return;
    m_spinningWheel->stopAnimation();
    m_spinningWheel->hide();
    delete m_spinningWheel;
    m_spinningWheel = nullptr;
}

void DLAsyncImageView::setToolTipWhileLoading(const QString& whileLoading, const QString& whenFinished,
                                              const QString& whenFinishedWithError)
{
    std::lock_guard<std::mutex> guard(m_tipLock);
    m_toolTipWhileLoading = whileLoading;
    m_toolTipWhenFinished = whenFinished;
    m_toolTipWhenFinishedWithError = whenFinishedWithError;
}

void DLAsyncImageView::deleteToolTips()
{
    setToolTip(QString());
    setToolTipWhileLoading(QString(), QString(), QString());
}

QString DLAsyncImageView::toolTipWhileLoading() const
{
    std::lock_guard<std::mutex> guard(m_tipLock);
    return m_toolTipWhileLoading;
}

QString DLAsyncImageView::toolTipWhenFinished() const
{
    std::lock_guard<std::mutex> guard(m_tipLock);
    return m_toolTipWhenFinished;
}

QString DLAsyncImageView::toolTipWhenFinishedWithError() const
{
    std::lock_guard<std::mutex> guard(m_tipLock);
    return m_toolTipWhenFinishedWithError;
}

void DLAsyncImageView::setToolTipWhileLoading(const QString& tip)
{
    std::lock_guard<std::mutex> guard(m_tipLock);
    m_toolTipWhileLoading = tip;
}

void DLAsyncImageView::setToolTipWhenFinished(const QString& tip)
{
    std::lock_guard<std::mutex> guard(m_tipLock);
    m_toolTipWhenFinished = tip;
}

void DLAsyncImageView::setToolTipWhenFinishedWithError(const QString& tip)
{
    std::lock_guard<std::mutex> guard(m_tipLock);
    m_toolTipWhenFinishedWithError = tip;
}

void DLAsyncImageView::mouseEntered(QEvent*)
{
    if (m_userDidCancel) {
        setToolTip(QString());
        return;
    }
    const QString tip = m_isLoadingImage ? toolTipWhileLoading()
                        : m_didFailLoadingImage ? toolTipWhenFinishedWithError()
                                                : toolTipWhenFinished();
    setToolTip(tip);
}

void DLAsyncImageView::updateTrackingAreas()
{
    if (m_trackingArea)
        platform::TrackingArea::removeFromView(this, m_trackingArea);
    m_trackingArea = new platform::TrackingArea(
        QRectF(rect()), platform::TrackingArea::MouseEnteredAndExited | platform::TrackingArea::ActiveAlways, this);
    platform::TrackingArea::addToView(this, m_trackingArea);
}

void DLAsyncImageView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void DLAsyncImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTrackingAreas();
}

void DLAsyncImageView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    // Shown whole and centred, made smaller when it does not fit.
    QSizeF size = m_image.deviceIndependentSize();
    if (size.width() > width() || size.height() > height())
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, m_image);
}
