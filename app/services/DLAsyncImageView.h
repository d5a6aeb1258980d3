#pragma once

#include "platform/appkit/TrackingAreaOwner.h"
#include "platform/foundation/Timer.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

class VNHTTPRequest;
namespace platform {
class ProgressSpinner;
class TrackingArea;
}

// An image view that loads its picture from an address in the background:
// a placeholder and a spinning wheel meanwhile, an error image when loading
// fails, and a tool tip of its own for loading, loaded and failed.
// One download at a time: starting another cancels the first.
//
// The picture comes from a server, so it is judged before it costs
// anything: a body larger than any icon fails, the size the picture
// declares must be one the view can show (a few times its own size, or
// the size of a large icon), and it is decoded off the main thread and
// kept at the size the view shows it. Few downloads and decodes run at
// once, however many views start one: the others wait their turn. A
// download still running a while after it took its turn gives the turn up,
// as a failure, as soon as another view waits for one: a server that
// stalls or drips some icons does not hold back the rest of a list.
class DLAsyncImageView : public QWidget, public platform::TrackingAreaOwner {
    Q_OBJECT
public:
    explicit DLAsyncImageView(QWidget* parent = nullptr);
    ~DLAsyncImageView() override;

    // Starting clears the tool tips: set them afterwards.
    void downloadImageFromURL(const QString& url, const QImage& placeholder, const QImage& errorImage,
                              bool displaySpinningWheel);
    void downloadImageFromURL(const QString& url) { downloadImageFromURL(url, QImage(), QImage(), false); }
    void downloadImageFromURL(const QString& url, const QImage& placeholder)
    {
        downloadImageFromURL(url, placeholder, QImage(), false);
    }
    void downloadImageFromURL(const QString& url, const QImage& placeholder, const QImage& errorImage)
    {
        downloadImageFromURL(url, placeholder, errorImage, false);
    }
    void cancelDownload();

    // What the connection reports, on the main thread.
    void connectionDidReceiveData(const QByteArray& data);
    void connectionDidFailWithError();
    void connectionDidFinishLoading();

    void setToolTipWhileLoading(const QString& whileLoading, const QString& whenFinished,
                                const QString& whenFinishedWithError);
    void deleteToolTips();

    void mouseEntered(QEvent* event) override;
    void updateTrackingAreas();

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    bool isLoadingImage() const { return m_isLoadingImage; }
    bool userDidCancel() const { return m_userDidCancel; }
    bool didFailLoadingImage() const { return m_didFailLoadingImage; }
    QString toolTipWhileLoading() const;
    QString toolTipWhenFinished() const;
    QString toolTipWhenFinishedWithError() const;
    void setToolTipWhileLoading(const QString& tip);
    void setToolTipWhenFinished(const QString& tip);
    void setToolTipWhenFinishedWithError(const QString& tip);
    // The wheel shown while loading; null when there is none.
    platform::ProgressSpinner* spinningWheel() const { return m_spinningWheel; }
    platform::TrackingArea* trackingArea() const { return m_trackingArea; }

    // The most pixels a side of a picture may declare for this view.
    int largestAcceptedSide() const;
    static constexpr int kDownloadsAtOnce = 3;
    // How long a download keeps its turn while others wait.
    static constexpr int kTurnMilliseconds = 5000;
    static constexpr int kDecodesAtOnce = 2;
    // A side any icon may have, whatever the view's size.
    static constexpr int kIconSide = 1024;

    // Told as each decode begins (true) and ends (false), on the thread
    // that runs it; none by default. Tests watch where decodes run and how
    // many run at once.
    using DecodeWatch = std::function<void(bool begins)>;
    static void setDecodeWatch(DecodeWatch watch);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Connection;
    class Turns;
    void removeSpinningWheel();
    void dropConnection(bool cancel);
    void beginConnection();
    void leaveTurn();
    void giveUpTurn();
    void decodeInBackground(const QByteArray& data);
    void decodedImage(quint64 generation, const QImage& image);

    QImage m_image;
    QImage m_errorImage;
    QByteArray m_imageDownloadData;
    std::shared_ptr<VNHTTPRequest> m_imageURLConnection;
    std::shared_ptr<Connection> m_connectionDelegate;
    QString m_url;
    // Tells a decode that ends after a cancel or a new start from the
    // current one.
    quint64 m_generation = 0;
    bool m_waitingForTurn = false;
    bool m_holdsTurn = false;
    bool m_turnOverdue = false;
    platform::Timer m_turnDeadline;
    platform::ProgressSpinner* m_spinningWheel = nullptr;
    platform::TrackingArea* m_trackingArea = nullptr;
    bool m_isLoadingImage = false;
    bool m_userDidCancel = false;
    bool m_didFailLoadingImage = false;
    mutable std::mutex m_tipLock;
    QString m_toolTipWhileLoading;
    QString m_toolTipWhenFinished;
    QString m_toolTipWhenFinishedWithError;
};
