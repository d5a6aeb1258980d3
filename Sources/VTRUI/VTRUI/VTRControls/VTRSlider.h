#pragma once

#include <QSlider>

// A horizontal slider over a range of doubles. The value is kept exactly as
// set (clamped into the range); the handle shows it at a fine fixed step.
// actionSent() is emitted for the user's changes only: on every step of a drag
// when the slider is continuous, once at the release otherwise; at once for a
// key. Programmatic changes never emit it.
//
// A click on the track moves the handle to the click and goes on as a drag
// from there. The arrow keys move the value by stepValue(), to the next
// multiple of it from the minimum; Page Up and Page Down by ten steps, Home
// and End to the ends.
class VTRSlider : public QSlider {
    Q_OBJECT
public:
    explicit VTRSlider(QWidget* parent = nullptr);

    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    bool isContinuous() const { return hasTracking(); }
    void setContinuous(bool continuous) { setTracking(continuous); }

    // What one arrow key moves: the power of ten that crosses the range in
    // five to fifty steps (1 for a range of 1 to 10); 0 for an empty range.
    double stepValue() const { return stepValueForSpan(m_maxValue - m_minValue); }
    static double stepValueForSpan(double span);

    // Handle steps across the whole range.
    static constexpr int kResolution = 10000;
    static constexpr int kStepsPerPage = 10;

signals:
    void actionSent();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void takeUserPosition(int position);
    void showValue();
    // Moves by whole steps from the value's place on the step grid and
    // reports it as the user's change.
    void stepBy(int steps);
    void takeUserValue(double value);
    void updateToolkitSteps();

    double m_minValue = 0.0;
    double m_maxValue = 1.0;
    double m_value = 0.0;
    bool m_showingValue = false;
};
