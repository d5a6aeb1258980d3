/*
 * Puts a double value onto QSlider's fixed integer range 0..kResolution and back. showValue moves
 * the handle to match m_value while m_showingValue is set, so the valueChanged hook ignores it;
 * any other handle move (a drag, the wheel, toolkit steps) goes through takeUserPosition, which
 * rewrites m_value and emits actionSent. Keys skip the integer handle: stepBy works on the double
 * step grid and takeUserValue clamps, shows and emits. Changing either end of the range re-derives
 * the toolkit's step sizes and re-clamps the value.
 */
#include "VTRSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

VTRSlider::VTRSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // The integer range never changes; only the double range mapped onto it does.
    QSlider::setRange(0, kResolution);
    updateToolkitSteps();
    connect(this, &QAbstractSlider::valueChanged, this, [this](int position) {
        // Moves made by showValue are its own echoes and must not overwrite the exact double with
        // a rounded one.
        if (!m_showingValue)
            takeUserPosition(position);
    });
}

double VTRSlider::stepValueForSpan(double span)
{
    // Zero, negative, NaN or infinite spans give 0, which stepBy and updateToolkitSteps treat as
    // no step.
    if (!(span > 0.0) || !std::isfinite(span))
        return 0.0;
    // The span is split into about five parts, then rounded down to a power of ten: span 100 gives
    // 100 / 5 = 20, log10 ≈ 1.3, floor 1, so a step of 10.
    return std::pow(10.0, std::floor(std::log10(span / 5.0)));
}

void VTRSlider::setDoubleValue(double value)
{
    // NaN would pass through min and max unpredictably, so it becomes the minimum.
    if (std::isnan(value))
        value = m_minValue;
    // A reversed range pins everything to the minimum rather than asserting.
    m_value = std::max(m_minValue, std::min(value, m_maxValue));
    showValue();
}

void VTRSlider::setMinValue(double value)
{
    m_minValue = value;
    updateToolkitSteps();
    // The stored value is re-clamped into the new range and the handle moved to it, without
    // emitting actionSent.
    setDoubleValue(m_value);
}

void VTRSlider::setMaxValue(double value)
{
    m_maxValue = value;
    updateToolkitSteps();
    setDoubleValue(m_value);
}

void VTRSlider::updateToolkitSteps()
{
    // The toolkit's own steps (the mouse wheel, assistive actions) move as
    // far as the keys do, in handle steps.
    const double span = m_maxValue - m_minValue;
    const double step = stepValueForSpan(span);
    // Step as a share of kResolution: span 100 with step 10 gives 10 / 100 × 10000 = 1000 handle
    // units; at least 1 so the wheel always moves.
    const int handleSteps = step > 0.0 ? std::max(1, int(std::lround(step / span * kResolution))) : 1;
    setSingleStep(handleSteps);
    // Ten steps per page, capped at the whole range: 1000 × 10 = 10000.
    setPageStep(std::min(kResolution, handleSteps * kStepsPerPage));
}

void VTRSlider::takeUserPosition(int position)
{
    const double span = m_maxValue - m_minValue;
    // Position back to a value: range 0..100 with position 2500 gives 25. An empty or reversed
    // range gives the minimum.
    m_value = span > 0 ? m_minValue + span * double(position) / kResolution : m_minValue;
    emit actionSent();
}

void VTRSlider::showValue()
{
    const double span = m_maxValue - m_minValue;
    // Value to position, rounded: 33.333 in 0..100 gives lround(3333.3) = 3333.
    const int position = span > 0 ? int(std::lround((m_value - m_minValue) / span * kResolution)) : 0;
    // setValue emits valueChanged synchronously, so the flag has to be set around that call only.
    m_showingValue = true;
    setValue(position);
    m_showingValue = false;
}

void VTRSlider::takeUserValue(double value)
{
    value = std::max(m_minValue, std::min(value, m_maxValue));
    // No change, no signal: Home at the minimum emits nothing.
    if (value == m_value)
        return;
    m_value = value;
    showValue();
    emit actionSent();
}

void VTRSlider::stepBy(int steps)
{
    const double step = stepValue();
    if (!(step > 0.0))
        return;
    // From 7.3 one step up is 8 and one step down is 7: the first step
    // lands on the grid.
    const double place = (m_value - m_minValue) / step;
    // A value that sits on the grid but for rounding, such as place 2.9999999999, counts as on it:
    // Up goes to 4, not to 3, which would not move it.
    const double kSlack = 1e-9;
    const double grid = steps > 0 ? std::floor(place + kSlack) : std::ceil(place - kSlack);
    // takeUserValue clamps the result, so steps past either end stop there.
    takeUserValue(m_minValue + (grid + steps) * step);
}

void VTRSlider::keyPressEvent(QKeyEvent* event)
{
    // Left and Right follow the visual direction, turned by inverted controls or a right-to-left
    // layout, but not by both at once; Up and Down follow inverted controls only.
    const bool reversed = invertedControls() != (layoutDirection() == Qt::RightToLeft);
    const int forward = reversed ? -1 : 1;
    switch (event->key()) {
    case Qt::Key_Right:
        stepBy(forward);
        break;
    case Qt::Key_Left:
        stepBy(-forward);
        break;
    case Qt::Key_Up:
        stepBy(invertedControls() ? -1 : 1);
        break;
    case Qt::Key_Down:
        stepBy(invertedControls() ? 1 : -1);
        break;
    case Qt::Key_PageUp:
        stepBy(kStepsPerPage);
        break;
    case Qt::Key_PageDown:
        stepBy(-kStepsPerPage);
        break;
    case Qt::Key_Home:
        takeUserValue(m_minValue);
        break;
    case Qt::Key_End:
        takeUserValue(m_maxValue);
        break;
    default:
        // Other keys go to QSlider and are not accepted here.
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
}

void VTRSlider::mousePressEvent(QMouseEvent* event)
{
    // Needs a nonempty integer range for the position mapping below.
    if (event->button() == Qt::LeftButton && maximum() > minimum()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QPoint at = event->position().toPoint();
        if (!handle.contains(at) && groove.width() > handle.width()) {
            // The handle's middle goes under the pointer; the press then
            // lands on the handle and drags it from there.
            const int travel = groove.width() - handle.width();
            // Groove from x 0, 200 wide, handle 20 wide, click at 110: offset 100 of travel 180,
            // giving about 5556 of 10000. When tracking is on, the move reaches takeUserPosition
            // and emits actionSent.
            const int offset = at.x() - groove.x() - handle.width() / 2;
            setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(offset, 0, travel), travel,
                                                              option.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}
