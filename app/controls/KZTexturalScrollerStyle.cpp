/*
 * Implements the proxy style that every skinned scroller shares. It answers the toolkit's
 * scroll-bar questions (part rectangles, hit testing and the minimum knob length) with an
 * arrowless layout, and passes every other question to a base style built from the application
 * style's name. subControlRect works out the knob from the page step and the range, then derives
 * the page areas from it. hitTestComplexControl asks for those same rectangles through proxy(), so
 * hits match what is drawn.
 */
#include "KZTexturalScrollerStyle.h"

#include <QApplication>
#include <QPointer>
#include <QStyleOptionSlider>

#include <algorithm>
#include <climits>

namespace {
// The name of the style the application chose, under the proxies it wears.
QString applicationStyleName()
{
    const QStyle* style = QApplication::style();
    // Unwraps proxies down to the real style, so the fresh base gets the same name.
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
        style = proxy->baseStyle();
    return style ? style->name() : QString();
}
} // namespace

KZTexturalScrollerStyle::KZTexturalScrollerStyle(const QString& baseStyleName)
    : QProxyStyle(baseStyleName)
{
}

KZTexturalScrollerStyle* KZTexturalScrollerStyle::shared()
{
    // QPointer turns null if the style is deleted, and the next call then builds a new one.
    static QPointer<KZTexturalScrollerStyle> style;
    if (!style) {
        style = new KZTexturalScrollerStyle(applicationStyleName());
        // Parented to the application object, so it is deleted along with it.
        style->setParent(qApp);
    }
    return style;
}

int KZTexturalScrollerStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarSliderMin)
        return kMinimumKnobLength;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect KZTexturalScrollerStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                              SubControl part, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, part, widget);

    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();

    // The knob: its share of the whole length, as the page is of the range.
    int knobLength = length;
    // Equal minimum and maximum leave the knob at the whole length.
    if (bar->maximum != bar->minimum) {
        const uint range = uint(bar->maximum - bar->minimum);
        // The knob is to the length as the page is to page plus range, computed in 64 bits: a page
        // of 10, a range of 30 and a length of 200 give 10·200/40 = 50.
        knobLength = int((qint64(bar->pageStep) * length) / (qint64(range) + bar->pageStep));
        // Very large ranges also fall back to the minimum length.
        if (knobLength < kMinimumKnobLength || range > uint(INT_MAX / 2))
            knobLength = kMinimumKnobLength;
        // Caps the minimum at the length, for bars shorter than 20.
        knobLength = std::min(knobLength, length);
    }
    // The knob travels over the length less its own; with the numbers above, position 15 of 0..30
    // over 150 places it at 75.
    const int knobStart = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - knobLength, bar->upsideDown);
    const QRect knob = horizontal ? QRect(whole.left() + knobStart, whole.top(), knobLength, whole.height())
                                  : QRect(whole.left(), whole.top() + knobStart, whole.width(), knobLength);

    QRect logical;
    switch (part) {
    case SC_ScrollBarSlider:
        logical = knob;
        break;
    case SC_ScrollBarSubPage:
        // QRect from two points is inclusive, so the sub page runs from the start through the
        // knob's leading pixel.
        logical = QRect(whole.topLeft(), horizontal ? QPoint(knob.left(), whole.bottom())
                                                    : QPoint(whole.right(), knob.top()));
        break;
    case SC_ScrollBarAddPage:
        logical = QRect(horizontal ? QPoint(knob.right(), whole.top()) : QPoint(whole.left(), knob.bottom()),
                        whole.bottomRight());
        break;
    case SC_ScrollBarGroove:
        // A drag is measured along the groove: the whole length, where the
        // knob is drawn, so that the knob stays under the pointer.
        logical = whole;
        break;
    case SC_ScrollBarSubLine:
    case SC_ScrollBarAddLine:
        // No arrows: empty parts that nothing hits.
        logical = QRect(whole.topLeft(), QSize(0, 0));
        break;
    default:
        break;
    }
    // Mirrors the parts for a right-to-left horizontal bar.
    return visualRect(bar->direction, whole, logical);
}

QStyle::SubControl KZTexturalScrollerStyle::hitTestComplexControl(ComplexControl control,
                                                                  const QStyleOptionComplex* option,
                                                                  const QPoint& point, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::hitTestComplexControl(control, option, point, widget);
    // In the toolkit's order: a page area wins over the knob on the pixel
    // they share.
    for (uint part = SC_ScrollBarAddLine; part <= SC_ScrollBarGroove; part <<= 1) {
        // Goes through proxy(), so any style stacked above this one shapes the parts it hits.
        const QRect rect = proxy()->subControlRect(control, bar, SubControl(part), widget);
        if (rect.isValid() && rect.contains(point))
            return SubControl(part);
    }
    return SC_None;
}
