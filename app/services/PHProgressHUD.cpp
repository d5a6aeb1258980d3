/*
 * Puts a rounded, translucent box holding an indicator and up to two labels over a parent widget,
 * and fades or zooms it in and out. Setters store a property, under m_propertiesLock when other
 * threads read it, and send the widget change through updateUI, which replays it on the HUD's
 * thread, then lays out and repaints. layoutViews measures the indicator and labels into m_size,
 * which paintEvent reads to draw the box. Showing and hiding run on the injected clock's timers: a
 * grace time can delay the show, a minimum show time can delay the hide, and done() then tells the
 * delegate, runs the completion block and may delete the HUD. Work started on a thread or pool
 * calls cleanUp back on the main thread when it ends.
 */
#include "PHProgressHUD.h"

#include "PHProgressHUDDelegate.h"
#include "PHRoundProgressView.h"

#include "platform/appkit/ProgressSpinner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThread>
#include <QThreadPool>
#include <QVariantAnimation>

#include <cmath>
#include <thread>

namespace {
// Gap between indicator and label, and between label and details; it is added only when both items
// it separates have height.
constexpr float kPadding = 4.0f;
// Length of the show animation; the hide animation and the wait before done() both use
// kHideSeconds.
constexpr double kShowSeconds = 0.8;
constexpr double kHideSeconds = 0.30;

// The default font at the given point size, made bold; the constructor uses 16 for the label and
// 12 for the details label.
QFont boldSystemFont(int pointSize)
{
    QFont font;
    font.setPointSize(pointSize);
    font.setBold(true);
    return font;
}
} // namespace

// The constructor already shows the widget at opacity 0, so the HUD takes mouse clicks from then
// on; show() decides when it becomes visible, which the grace time can defer.
PHProgressHUD* PHProgressHUD::showHUDAddedTo(QWidget* view, bool animated)
{
    auto* hud = new PHProgressHUD(view);
    hud->raise();
    hud->show(animated);
    return hud;
}

// Acts on the most recent HUD only, and marks it so done() deletes it; returns false when the view
// has none.
bool PHProgressHUD::hideHUDForView(QWidget* view, bool animated)
{
    PHProgressHUD* hud = HUDForView(view);
    if (!hud)
        return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

// Returns how many HUDs were found, including ones already hiding; each is marked for deletion
// once hidden.
int PHProgressHUD::hideAllHUDsForView(QWidget* view, bool animated)
{
    const QList<PHProgressHUD*> huds = allHUDsForView(view);
    for (PHProgressHUD* hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return int(huds.size());
}

// The last HUD in children() order, i.e. the one most recently made a child of the view.
PHProgressHUD* PHProgressHUD::HUDForView(QWidget* view)
{
    const QList<PHProgressHUD*> huds = allHUDsForView(view);
    return huds.isEmpty() ? nullptr : huds.last();
}

// Looks at direct children only; a null view gives an empty list.
QList<PHProgressHUD*> PHProgressHUD::allHUDsForView(QWidget* view)
{
    QList<PHProgressHUD*> huds;
    if (!view)
        return huds;
    for (QObject* child : view->children()) {
        if (auto* hud = qobject_cast<PHProgressHUD*>(child))
            huds << hud;
    }
    return huds;
}

// Fills the parent and filters its events so later resizes follow it. The opacity effect starts at
// 0, so the widget is shown but invisible until show() animates it; the animation always runs 0 to
// 1, and animateTo maps that onto alpha and scale. Labels are made before updateIndicators and
// layoutViews, because layoutViews does nothing without them.
PHProgressHUD::PHProgressHUD(QWidget* view)
    : QWidget(view)
    , m_labelFont(boldSystemFont(16))
    , m_detailsLabelFont(boldSystemFont(12))
    , m_clock(&platform::Clock::system())
{
    setAccessibleName(QStringLiteral("Progress HUD"));
    if (view) {
        setGeometry(view->rect());
        view->installEventFilter(this);
    }
    m_opacityEffect = new QGraphicsOpacityEffect(this);
    m_opacityEffect->setOpacity(0.0);
    setGraphicsEffect(m_opacityEffect);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    setupLabels();
    updateIndicators();
    layoutViews();
    QWidget::show();
}

// Cancels pending callbacks so the clock never calls into a destroyed HUD.
PHProgressHUD::~PHProgressHUD()
{
    cancelTimers();
}

// An id of 0 means no timer is pending; each is cancelled if set and then reset to 0.
void PHProgressHUD::cancelTimers()
{
    for (platform::Clock::TimerId* timer : {&m_graceTimer, &m_minShowTimer, &m_hideDelayTimer, &m_doneTimer}) {
        if (*timer)
            m_clock->cancel(*timer);
        *timer = 0;
    }
}

// Ids belong to the clock that issued them, so pending timers are cancelled before the clock is
// swapped; null restores the system clock.
void PHProgressHUD::setClock(platform::Clock* clock)
{
    cancelTimers();
    m_clock = clock ? clock : &platform::Clock::system();
}

void PHProgressHUD::setupLabels()
{
    // The labels show the HUD's fonts from the start.
    const auto make = [this](const QFont& font, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setFont(font);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setAutoFillBackground(false);
        label->setAttribute(Qt::WA_TranslucentBackground);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
        // White text with no background, so the box colour shows through.
        label->raise();
        return label;
    };
    m_label = make(labelFont(), labelText());
    m_detailsLabel = make(detailsLabelFont(), detailsLabelText());
}

// Called from another thread, it queues itself through invokeMethod with copies of change and
// relayout, and returns at once; on the HUD's thread it applies the change and, if asked, lays out
// and repaints.
void PHProgressHUD::updateUI(const std::function<void()>& change, bool relayout)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, change, relayout] { updateUI(change, relayout); }, Qt::QueuedConnection);
        return;
    }
    change();
    if (relayout) {
        layoutViews();
        update();
    }
}

// m_mode is written directly; only the indicator swap has to wait for the HUD's thread.
void PHProgressHUD::setMode(int mode)
{
    m_mode = mode;
    updateUI([this] { updateIndicators(); }, true);
}

QWidget* PHProgressHUD::customView() const
{
    QMutexLocker lock(&m_propertiesLock);
    return m_customView;
}

// The pointer swaps under the lock so customView() is right on any thread at once; the widgets
// themselves change later, in updateUI.
void PHProgressHUD::setCustomView(QWidget* view)
{
    QPointer<QWidget> old;
    {
        QMutexLocker lock(&m_propertiesLock);
        old = m_customView;
        m_customView = view;
    }
    // The views themselves are the main thread's.
    updateUI([this, old, view = QPointer<QWidget>(view)] {
        // The old view is deleted only if it is still a child of the HUD and is not the one being
        // set again.
        if (old && old != view && old->parent() == this)
            old->deleteLater();
        if (view) {
            view->setParent(this);
            // Kept hidden until updateIndicators makes it the indicator in CustomView mode.
            view->hide();
        }
        updateIndicators();
    }, true);
}

QString PHProgressHUD::labelText() const
{
    QMutexLocker lock(&m_propertiesLock);
    return m_labelText;
}

// Stored under the lock so labelText() reads the new text on any thread before the label itself
// changes.
void PHProgressHUD::setLabelText(const QString& text)
{
    {
        QMutexLocker lock(&m_propertiesLock);
        m_labelText = text;
    }
    updateUI([this, text] { m_label->setText(text); }, true);
}

QFont PHProgressHUD::labelFont() const
{
    QMutexLocker lock(&m_propertiesLock);
    return m_labelFont;
}

void PHProgressHUD::setLabelFont(const QFont& font)
{
    {
        QMutexLocker lock(&m_propertiesLock);
        m_labelFont = font;
    }
    updateUI([this, font] { m_label->setFont(font); }, true);
}

QString PHProgressHUD::detailsLabelText() const
{
    QMutexLocker lock(&m_propertiesLock);
    return m_detailsLabelText;
}

void PHProgressHUD::setDetailsLabelText(const QString& text)
{
    {
        QMutexLocker lock(&m_propertiesLock);
        m_detailsLabelText = text;
    }
    updateUI([this, text] { m_detailsLabel->setText(text); }, true);
}

QFont PHProgressHUD::detailsLabelFont() const
{
    QMutexLocker lock(&m_propertiesLock);
    return m_detailsLabelFont;
}

void PHProgressHUD::setDetailsLabelFont(const QFont& font)
{
    {
        QMutexLocker lock(&m_propertiesLock);
        m_detailsLabelFont = font;
    }
    updateUI([this, font] { m_detailsLabel->setFont(font); }, true);
}

// Reaches the indicator only when it is a PHRoundProgressView; no relayout, since progress does
// not change sizes.
void PHProgressHUD::setProgress(float progress)
{
    m_progress = progress;
    updateUI([this, progress] {
        if (auto* round = qobject_cast<PHRoundProgressView*>(m_indicator.data()))
            round->setProgress(progress);
    }, false);
}

// m_opacity is the alpha of the default black fill in paintEvent; it has no effect while a colour
// is set.
void PHProgressHUD::setOpacity(float opacity)
{
    m_opacity = opacity;
    updateUI([this] { update(); }, false);
}

std::optional<QColor> PHProgressHUD::color() const
{
    QMutexLocker lock(&m_propertiesLock);
    return m_color;
}

// A set colour replaces the black fill, alpha included; nullopt goes back to black at m_opacity.
void PHProgressHUD::setColor(std::optional<QColor> color)
{
    {
        QMutexLocker lock(&m_propertiesLock);
        m_color = color;
    }
    updateUI([this] { update(); }, false);
}

// Offsets move both the box and its contents away from centre; an empty change still triggers the
// relayout.
void PHProgressHUD::setXOffset(float offset)
{
    m_xOffset = offset;
    updateUI([] {}, true);
}

void PHProgressHUD::setYOffset(float offset)
{
    m_yOffset = offset;
    updateUI([] {}, true);
}

void PHProgressHUD::setMargin(float margin)
{
    m_margin = margin;
    updateUI([] {}, true);
}

QSizeF PHProgressHUD::minSize() const
{
    QMutexLocker lock(&m_propertiesLock);
    return m_minSize;
}

void PHProgressHUD::setMinSize(const QSizeF& size)
{
    {
        QMutexLocker lock(&m_propertiesLock);
        m_minSize = size;
    }
    updateUI([] {}, true);
}

void PHProgressHUD::setSquare(bool square)
{
    m_square = square;
    updateUI([] {}, true);
}

void PHProgressHUD::setDimBackground(bool dim)
{
    m_dimBackground = dim;
    updateUI([this] { update(); }, false);
}

// Written only by layoutViews; paintEvent reads it to size the box.
QSizeF PHProgressHUD::boxSize() const
{
    QMutexLocker lock(&m_propertiesLock);
    return m_size;
}

std::function<void()> PHProgressHUD::completionBlock() const
{
    QMutexLocker lock(&m_propertiesLock);
    return m_completionBlock;
}

void PHProgressHUD::setCompletionBlock(std::function<void()> block)
{
    QMutexLocker lock(&m_propertiesLock);
    m_completionBlock = std::move(block);
}

// The clock time of the latest show, cleared when hiding starts; hide() measures the minimum show
// time from it.
std::optional<double> PHProgressHUD::showStarted() const
{
    QMutexLocker lock(&m_propertiesLock);
    return m_showStarted;
}

void PHProgressHUD::setShowStarted(std::optional<double> when)
{
    QMutexLocker lock(&m_propertiesLock);
    m_showStarted = when;
}

// Keeps the current indicator when it already has the kind the mode needs, and otherwise replaces
// it; removeOld only hides the custom view, since setCustomView manages its life, and deletes
// anything else later.
void PHProgressHUD::updateIndicators()
{
    const auto removeOld = [this] {
        if (!m_indicator)
            return;
        if (m_indicator == customView()) {
            m_indicator->hide(); // still the HUD's, as its custom view
        } else {
            m_indicator->hide();
            m_indicator->deleteLater();
        }
        m_indicator = nullptr;
    };
    switch (m_mode.load()) {
    case Spinner:
        if (!qobject_cast<platform::ProgressSpinner*>(m_indicator.data())) {
            removeOld();
            auto* spinner = new platform::ProgressSpinner(this);
            // Fixed at 20 by 20; layoutViews takes the indicator's current size as it is.
            spinner->setGeometry(0, 0, 20, 20);
            spinner->setColor(Qt::white);
            spinner->startAnimation();
            spinner->show();
            m_indicator = spinner;
        }
        break;
    case Wedge:
    case Ring:
        // Wedge and Ring share one view; Ring additionally sets it annular.
        if (!qobject_cast<PHRoundProgressView*>(m_indicator.data())) {
            removeOld();
            auto* round = new PHRoundProgressView(this);
            round->show();
            m_indicator = round;
        }
        // A ring stays a ring when the mode goes back to the wedge.
        if (m_mode == Ring)
            static_cast<PHRoundProgressView*>(m_indicator.data())->setAnnular(true);
        break;
    // Uses whatever customView() holds now; with none set, the HUD shows only labels.
    case CustomView:
        if (m_indicator != customView()) {
            removeOld();
            m_indicator = customView();
            if (m_indicator)
                m_indicator->show();
        }
        break;
    // Any other mode value leaves no indicator.
    default:
        removeOld();
        break;
    }
}

namespace {
// A label's size on one line; a text wider than the limit (a longer
// translation, a larger font) wraps onto more lines of that width instead of
// being cut off. A word wider than the limit still is.
QSizeF fittedLabelSize(QLabel* label, float limit)
{
    // Measured on one line first. With a limit of 200, a 150-wide line gives (150, its height); a
    // 300-wide line turns on wrapping and gives (200, heightForWidth(200)). A limit under 1 never
    // wraps and clamps the width to max(limit, 0).
    label->setWordWrap(false);
    const QSizeF line = label->sizeHint();
    if (line.width() <= limit || limit < 1)
        return QSizeF(std::min<double>(line.width(), std::max(limit, 0.0f)), line.height());
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const int width = int(limit);
    return QSizeF(width, label->heightForWidth(width));
}
} // namespace

void PHProgressHUD::layoutViews()
{
    // Nothing to place until setupLabels has made the labels.
    if (!m_label)
        return;
    const float w = float(width());
    const float h = float(height());
    const float m = m_margin;
    // The content may be at most four margins narrower than the HUD: the box adds one margin each
    // side around it, so the box stays a margin away from each edge.
    const float limit = w - 4 * m;

    QSizeF indicatorSize = m_indicator ? QSizeF(m_indicator->size()) : QSizeF(0, 0);
    indicatorSize.setWidth(std::min<double>(indicatorSize.width(), limit));
    float totalWidth = float(indicatorSize.width());
    float totalHeight = float(indicatorSize.height());

    const QSizeF labelSize = fittedLabelSize(m_label, limit);
    // Padding goes between two items only when both have height, so an empty label adds no gap.
    const bool labelAndIndicator = labelSize.height() > 0 && indicatorSize.height() > 0;
    totalHeight += float(labelSize.height()) + (labelAndIndicator ? kPadding : 0);
    totalWidth = std::max(totalWidth, float(labelSize.width()));

    // An empty details text is not measured; it counts as zero size and the label is hidden below.
    const QSizeF detailsSize = detailsLabelText().isEmpty() ? QSizeF(0, 0) : fittedLabelSize(m_detailsLabel, limit);
    const bool detailsAfterOthers =
        detailsSize.height() > 0 && (labelSize.height() > 0 || indicatorSize.height() > 0);
    totalHeight += float(detailsSize.height()) + (detailsAfterOthers ? kPadding : 0);
    totalWidth = std::max(totalWidth, float(detailsSize.width()));

    totalWidth += 2 * m;
    totalHeight += 2 * m;

    // With h 200, m 20 and a 37-high indicator over a 20-high label, totalHeight is 37 + 20 + 4 +
    // 40 = 101 and y is round(49.5) + 20 = 70, one margin under the box top of 50 that paintEvent
    // draws. Both centre in the HUD, so the contents stay centred when minSize or square makes the
    // box larger.
    float y = std::round((h - totalHeight) / 2) + m + m_yOffset;
    const auto place = [this, w, &y](QWidget* view, const QSizeF& size) {
        const float x = std::round((w - float(size.width())) / 2) + m_xOffset;
        if (view)
            view->setGeometry(QRectF(x, y, size.width(), size.height()).toRect());
    };
    place(m_indicator, indicatorSize);
    y += float(indicatorSize.height()) + (labelAndIndicator ? kPadding : 0);
    place(m_label, labelSize);
    y += float(labelSize.height()) + (detailsAfterOthers ? kPadding : 0);
    place(m_detailsLabel, detailsSize);
    m_detailsLabel->setVisible(!detailsSize.isEmpty());

    // The longer side is used on each axis only where it still fits inside the HUD less two
    // margins.
    if (m_square) {
        const float side = std::max(totalWidth, totalHeight);
        if (side <= w - 2 * m)
            totalWidth = side;
        if (side <= h - 2 * m)
            totalHeight = side;
    }
    // minSize() takes m_propertiesLock itself, so it is read before the lock is taken here.
    const QSizeF least = minSize();
    QMutexLocker lock(&m_propertiesLock);
    m_size = QSizeF(std::max<double>(least.width(), totalWidth), std::max<double>(least.height(), totalHeight));
}

// With a grace time, a fresh call replaces any pending one and the HUD appears only if a task is
// still running when it fires; a show with a grace time and no task never appears.
void PHProgressHUD::show(bool animated)
{
    m_useAnimation = animated;
    if (m_graceTime > 0) {
        if (m_graceTimer)
            m_clock->cancel(m_graceTimer);
        m_graceTimer = m_clock->schedule(m_graceTime, [this] { handleGraceTimer(); });
        return;
    }
    update();
    showUsingAnimation(animated);
}

void PHProgressHUD::handleGraceTimer()
{
    m_graceTimer = 0;
    // Only a task still running is worth showing.
    if (m_taskInProgress) {
        update();
        showUsingAnimation(m_useAnimation);
    }
}

// ZoomOut starts the box at 1.5 and shrinks it to 1, ZoomIn grows it from 0.5; the start time is
// kept for the minimum show time.
void PHProgressHUD::showUsingAnimation(bool animated)
{
    m_isFinished = false;
    if (animated && m_animationType == ZoomOut)
        m_paintScale = 1.5;
    else if (animated && m_animationType == ZoomIn)
        m_paintScale = 0.5;
    setShowStarted(m_clock->now());
    if (animated)
        animateTo(1.0, 1.0, kShowSeconds);
    else
        setAlpha(1.0);
}

// With a minimum of 1.0 s and 0.3 s shown so far, the hide is rescheduled 0.7 s later. With no
// start time, because the HUD was never shown or is already hiding, it hides at once.
void PHProgressHUD::hide(bool animated)
{
    m_useAnimation = animated;
    const std::optional<double> started = showStarted();
    if (m_minShowTime > 0 && started) {
        const double shownFor = m_clock->now() - *started;
        if (shownFor < m_minShowTime) {
            if (m_minShowTimer)
                m_clock->cancel(m_minShowTimer);
            m_minShowTimer = m_clock->schedule(m_minShowTime - shownFor, [this] { handleMinShowTimer(); });
            return;
        }
    }
    hideUsingAnimation(animated);
}

// A later call replaces a pending delayed hide; when it fires, hide() still applies the minimum
// show time.
void PHProgressHUD::hide(bool animated, double delaySeconds)
{
    if (m_hideDelayTimer)
        m_clock->cancel(m_hideDelayTimer);
    m_hideDelayTimer = m_clock->schedule(delaySeconds, [this, animated] {
        m_hideDelayTimer = 0;
        hide(animated);
    });
}

void PHProgressHUD::handleMinShowTimer()
{
    m_minShowTimer = 0;
    hideUsingAnimation(m_useAnimation);
}

// Animates only while a show is on record. The fade ends at 0.02, and done() sets 0 after
// kHideSeconds; ZoomOut ends at 0.5 and ZoomIn at 1.5. The start time is cleared either way, so a
// second hide does not animate.
void PHProgressHUD::hideUsingAnimation(bool animated)
{
    if (animated && showStarted()) {
        const double scale = m_animationType == ZoomOut ? 0.5 : m_animationType == ZoomIn ? 1.5 : 1.0;
        animateTo(0.02, scale, kHideSeconds);
        if (m_doneTimer)
            m_clock->cancel(m_doneTimer);
        m_doneTimer = m_clock->schedule(kHideSeconds, [this] {
            m_doneTimer = 0;
            done();
        });
    } else {
        setAlpha(0.0);
        done();
    }
    setShowStarted(std::nullopt);
}

// Stops the running animation and drops its earlier valueChanged handlers, so only this one
// interpolates. It starts from the current opacity and scale, so a reversal continues from where
// it was: from opacity 0 and scale 1.5 toward 1 and 1, at t 0.5 it paints 0.5 and 1.25.
void PHProgressHUD::animateTo(double alpha, double scale, double seconds)
{
    m_animation->stop();
    m_animation->disconnect(this);
    const double fromAlpha = m_opacityEffect->opacity();
    const double fromScale = m_paintScale;
    m_alpha = alpha;
    m_scale = scale;
    connect(m_animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double t = value.toDouble();
        m_opacityEffect->setOpacity(fromAlpha + (alpha - fromAlpha) * t);
        m_paintScale = fromScale + (scale - fromScale) * t;
        update();
    });
    m_animation->setDuration(int(seconds * 1000));
    m_animation->start();
}

// Jumps straight to the value; the stopped animation sends no more values, and scale returns to 1.
void PHProgressHUD::setAlpha(double alpha)
{
    m_animation->stop();
    m_alpha = alpha;
    m_scale = 1.0;
    m_paintScale = 1.0;
    m_opacityEffect->setOpacity(alpha);
    update();
}

// The completion block is moved out under the lock and run after it is released, so the block may
// call setters that take it; clearing it makes it run once. With removal asked for, the HUD stops
// filtering its parent, detaches and is deleted later.
void PHProgressHUD::done()
{
    m_isFinished = true;
    setAlpha(0.0);
    if (PHProgressHUDDelegate* delegate = m_delegate.load())
        delegate->hudWasHidden(this);
    std::function<void()> block;
    {
        QMutexLocker lock(&m_propertiesLock);
        block = std::move(m_completionBlock);
        m_completionBlock = nullptr;
    }
    if (block)
        block();
    if (m_removeFromSuperViewOnHide) {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        QWidget::hide();
        setParent(nullptr);
        deleteLater();
    }
}

// The thread is detached; its end queues cleanUp on the main thread through the application
// object, and the QPointer check skips it if the HUD has been deleted meanwhile.
void PHProgressHUD::showWhileExecuting(std::function<void()> work, bool animated)
{
    m_taskInProgress = true;
    std::thread([work = std::move(work), hud = QPointer<PHProgressHUD>(this)] {
        work();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [hud] {
            if (hud)
                hud->cleanUp();
        }, Qt::QueuedConnection);
    }).detach();
    show(animated);
}

// As showWhileExecuting, but on a pool, the global one when null, and with a completion block that
// done() runs after the hide.
void PHProgressHUD::showAnimated(bool animated, std::function<void()> work, QThreadPool* pool,
                                 std::function<void()> completion)
{
    m_taskInProgress = true;
    setCompletionBlock(std::move(completion));
    (pool ? pool : QThreadPool::globalInstance())->start([work = std::move(work), hud = QPointer<PHProgressHUD>(this)] {
        work();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [hud] {
            if (hud)
                hud->cleanUp();
        }, Qt::QueuedConnection);
    });
    show(animated);
}

// Clearing the flag stops a still-pending grace timer from showing the HUD; the hide uses the
// animation choice of the last show or hide.
void PHProgressHUD::cleanUp()
{
    m_taskInProgress = false;
    m_indicator = nullptr;
    hide(m_useAnimation);
}

// Keeps the HUD covering its parent as the parent resizes.
bool PHProgressHUD::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void PHProgressHUD::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
    update();
}

// The HUD keeps the mouse from the views below it.
void PHProgressHUD::mousePressEvent(QMouseEvent* event) { event->accept(); }
void PHProgressHUD::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void PHProgressHUD::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void PHProgressHUD::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void PHProgressHUD::wheelEvent(QWheelEvent* event) { event->accept(); }

// The dim layer runs from clear at the centre to 75% black at a radius of the shorter side. The
// box is centred with the offsets, scaled about its own centre during zooms and drawn with
// 10-point corners; the labels and indicator are child widgets and are not scaled by this painter.
void PHProgressHUD::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    if (m_dimBackground) {
        QRadialGradient gradient(QPointF(w / 2, h / 2), std::min(w, h));
        gradient.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, 0.0f));
        gradient.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.75f));
        gradient.setSpread(QGradient::PadSpread);
        painter.fillRect(rect(), gradient);
    }
    const std::optional<QColor> colour = color();
    const QColor fill = colour ? *colour : QColor::fromRgbF(0, 0, 0, m_opacity);
    const QSizeF size = boxSize();
    const float x = std::round((float(w) - float(size.width())) / 2) + m_xOffset;
    const float y = std::round((float(h) - float(size.height())) / 2) + m_yOffset;
    const QRectF box(x, y, size.width(), size.height());
    if (m_paintScale != 1.0) {
        painter.translate(box.center());
        painter.scale(m_paintScale, m_paintScale);
        painter.translate(-box.center());
    }
    QPainterPath path;
    path.addRoundedRect(box, 10.0, 10.0);
    painter.fillPath(path, fill);
}
