#pragma once

#include <QProxyStyle>

// The shape of a skinned scroller's parts, as the toolkit's scroll bar asks
// for it to place the knob, hit a part and turn a drag into a value: no
// arrows of the style's own, the knob drawn over the whole length and at
// least 20 px long. The scrollers draw themselves; everything else (hints,
// polish, the other controls) is the application's style.
//
// A drag is measured along the same length the knob is placed over, so the
// knob moves with the pointer. As the toolkit's own scroll bars do, each
// page area takes in the knob's edge pixel.
class KZTexturalScrollerStyle : public QProxyStyle {
public:
    static constexpr int kMinimumKnobLength = 20;

    // One for every scroller, made for the first and owned by the
    // application. A widget does not own the style it is given.
    static KZTexturalScrollerStyle* shared();

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
                                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    // A proxy of a fresh style of that name: a proxy owns its base, so it
    // cannot stand over the application's own.
    explicit KZTexturalScrollerStyle(const QString& baseStyleName);
};
