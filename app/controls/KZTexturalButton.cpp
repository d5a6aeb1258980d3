/*
 * Implements a skinned push button as a thin QAbstractButton shell over a KZTexturalButtonCell,
 * which holds the title, images, state and bezel and draws the whole face. Each setter writes to
 * the cell and schedules a repaint, and also calls updateGeometry where the value feeds sizeHint.
 * Mouse presses and releases, and the tracking area's enter and exit, are passed to the cell so it
 * can change its look. Qt's own click tracking emits clicked, and the constructor routes that
 * signal into the target-action sender. The tracking area wrapper is made in
 * postInitWithCustomControlType and re-added on every show and resize.
 */
#include "KZTexturalButton.h"

#include "platform/appkit/FocusRing.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Delegates with no custom control type, so postInitWithCustomControlType runs with 0 and the cell
// keeps its default bezel.
KZTexturalButton::KZTexturalButton(QWidget* parent)
    : KZTexturalButton(std::make_unique<KZTexturalButtonCell>(), QString(), std::nullopt, parent)
{
}

KZTexturalButton::KZTexturalButton(const QString& identifier, unsigned customControlType, QWidget* parent)
    : KZTexturalButton(std::make_unique<KZTexturalButtonCell>(), identifier, customControlType, parent)
{
}

// The cell is moved in before the body runs, so every step below can use it; a subclass passes its
// own cell through here.
KZTexturalButton::KZTexturalButton(std::unique_ptr<KZTexturalButtonCell> cell, const QString& identifier,
                                   std::optional<unsigned> customControlType, QWidget* parent)
    : QAbstractButton(parent)
    , m_cell(std::move(cell))
{
    // Tab focus only: a mouse click does not take the focus, so the focus ring shows only after
    // keyboard navigation.
    setFocusPolicy(Qt::TabFocus);
    // The cell keeps its own enabled flag, seeded here and kept in step by changeEvent.
    m_cell->setEnabled(isEnabled());
    if (customControlType) {
        // The identifier initialiser: the skin comes with the identifier,
        // and the bezel is set only afterwards.
        m_cell->setIdentifier(identifier);
        postInitWithCustomControlType(*customControlType);
        m_cell->setBezelStyle(platform::ButtonCell::BezelShadowlessSquare);
        // Goes through setTitle so the button's text and accessible name start empty along with
        // the cell's title.
        setTitle(QString());
    } else {
        postInitWithCustomControlType(0);
    }
    // Qt emits clicked only for a completed click (a release inside, Space, or animateClick), so
    // the action goes out once per click, with the button passed for both arguments.
    connect(this, &QAbstractButton::clicked, this, [this] { m_targetAction.send(this, this); });
}

KZTexturalButton::~KZTexturalButton()
{
    // The wrapper takes its area off this view while the view still exists.
    m_trackingAreaWrapper.reset();
}

// When only a normal image is set, it is copied as the alternate image so the alternate look still
// has an image; the wrapper is created before the cell builds itself for the type.
void KZTexturalButton::postInitWithCustomControlType(unsigned type)
{
    m_customControlType = type;
    if (m_cell->alternateImage().isNull() && !m_cell->image().isNull())
        m_cell->setAlternateImage(m_cell->image());
    m_trackingAreaWrapper = std::make_unique<KZTrackingAreaWrapper>(this, this);
    m_cell->constructWithCustomControlType(type);
}

// Keeps three copies in step: the cell's title, which is drawn and measured, QAbstractButton's
// text, and the accessible name.
void KZTexturalButton::setTitle(const QString& title)
{
    m_cell->setTitle(title);
    setText(title);
    setAccessibleName(title);
    // The title feeds sizeHint, so layouts are told to query it again.
    updateGeometry();
    update();
}

void KZTexturalButton::setImage(const QImage& image)
{
    m_cell->setImage(image);
    updateGeometry();
    update();
}

// No updateGeometry here, because sizeHint measures only the normal image.
void KZTexturalButton::setAlternateImage(const QImage& image)
{
    m_cell->setAlternateImage(image);
    update();
}

void KZTexturalButton::setState(int state)
{
    m_cell->setState(state);
    update();
}

void KZTexturalButton::setBezelStyle(int style)
{
    m_cell->setBezelStyle(style);
    update();
}

void KZTexturalButton::setBordered(bool bordered)
{
    m_cell->setBordered(bordered);
    update();
}

void KZTexturalButton::setImagePosition(int position)
{
    m_cell->setImagePosition(position);
    updateGeometry();
    update();
}

void KZTexturalButton::setTextColor(const std::optional<QColor>& color)
{
    m_cell->setTextColor(color);
    update();
}

QSize KZTexturalButton::sizeHint() const
{
    // The image and the title side by side or one above the other, as the
    // cell places them (with its gap of 2 points between them), plus the
    // bezel's margins.
    constexpr int kGap = 2;
    // The cell's own font wins; without one, the widget's font is measured.
    const QFontMetrics metrics(m_cell->font().value_or(font()));
    // An absent title or image gives an empty size, which the branches below test with isEmpty.
    const QSize text = title().isEmpty() ? QSize() : metrics.size(0, title());
    const QSize image = m_cell->image().isNull() ? QSize() : m_cell->image().deviceIndependentSize().toSize();
    const int position = m_cell->imagePosition();
    // No image, or a position that hides it: the title alone plus 16 by 8 of bezel margin.
    if (image.isEmpty() || position == platform::ButtonCell::NoImage)
        return text + QSize(16, 8);
    // Image only or overlapping: whichever is larger of the padded title and the image padded by 8
    // by 8.
    if (text.isEmpty() || position == platform::ButtonCell::ImageOnly
        || position == platform::ButtonCell::ImageOverlaps)
        return (text + QSize(16, 8)).expandedTo(image + QSize(8, 8));
    if (position == platform::ButtonCell::ImageLeft || position == platform::ButtonCell::ImageRight)
        return QSize(image.width() + kGap + text.width() + 16, std::max(image.height(), text.height()) + 8);
    // The remaining positions stack image and title: the width takes the larger of the two, and
    // the heights add up with the gap between them.
    return QSize(std::max(image.width(), text.width()) + 16, image.height() + kGap + text.height() + 8);
}

void KZTexturalButton::mouseEntered(QEvent* event)
{
    m_cell->customControlMouseEntered(this, event, {});
    update();
}

void KZTexturalButton::mouseExited(QEvent* event)
{
    m_cell->customControlMouseExited(this, event, {});
    update();
}

void KZTexturalButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The cell paints bezel, image and title over the full widget rectangle; the focus ring goes
    // on top.
    m_cell->drawWithFrame(painter, QRectF(rect()), this);
    drawFocusRing(painter);
}

void KZTexturalButton::drawFocusRing(QPainter& painter) const
{
    if (platform::FocusRing::shows(this))
        platform::FocusRing::draw(painter, QRectF(rect()));
}

void KZTexturalButton::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter press the button only without Control, Alt or Meta, so chords with those
    // keys pass on to Qt; Shift does not block the press.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        // animateClick shows the pressed look briefly, then emits clicked, which sends the action.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KZTexturalButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Records that the cell saw a left press, so the release handler sends exactly one
        // mouse-up to match it.
        m_tracking = true;
        m_cell->customControlMouseDown(this, event, {});
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

void KZTexturalButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt's tracking sends the click (and with it the action) only for a
    // release inside; the pressed look ends wherever the mouse went up.
    QAbstractButton::mouseReleaseEvent(event);
    // Only a left release that follows a tracked press reaches the cell; releases of other mouse
    // buttons leave the pressed look alone.
    if (event->button() == Qt::LeftButton && m_tracking) {
        m_tracking = false;
        m_cell->customControlMouseUp(this, event, {});
        update();
    }
}

void KZTexturalButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // Each showing starts from the cell's unhighlighted look.
    m_cell->resetHighlightedState();
    // The area follows the widget's size, so it is re-added on show and on every resize.
    m_trackingAreaWrapper->addTrackingArea();
}

void KZTexturalButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    m_trackingAreaWrapper->addTrackingArea();
}

void KZTexturalButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Mirrors enable changes into the cell so it draws the disabled look; the base handler
        // still runs afterwards.
        m_cell->setEnabled(isEnabled());
        update();
    }
    QAbstractButton::changeEvent(event);
}
