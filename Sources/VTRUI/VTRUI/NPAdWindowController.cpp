/*
 * Builds and runs a modal ad dialog whose countdown label is ticked by a repeating one-second
 * timer taken from the injected clock. loadFromStoryboard assembles the widgets and wires both
 * buttons. showAdIfNeeded rate-limits showings by the clock, and showAd fills the icon and
 * message, sizes the window and runs its modal loop. The loop ends through endModal, which the buy
 * and skip buttons call, as does onTimer when the count reaches zero; the timer is stopped before
 * the window closes. One shared controller lives in a function-local static.
 */
#include "NPAdWindowController.h"

#include "NPAdViewController.h"
#include "ViewExtensions.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>

namespace {

std::unique_ptr<NPAdWindowController>& sharedInstance()
{
    static std::unique_ptr<NPAdWindowController> instance;
    return instance;
}

constexpr int kMessageWidth = 360;
// The field and the line counting share this wrap mode, so the computed height matches what the
// field shows.
constexpr QTextOption::WrapMode kMessageWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;

// Lines the text takes at that width, wrapped as the message field wraps
// it; counting stops once more than maxLines are found.
int wrappedLineCount(const QString& text, const QFont& font, int width, int maxLines)
{
    QTextOption option;
    option.setWrapMode(kMessageWrap);
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        // Each paragraph yields at least one line, even when empty. Counting stops once lines
        // exceeds maxLines, so a very long text costs at most maxLines + 1 layouts.
        for (QTextLine line = layout.createLine(); line.isValid() && lines <= maxLines; line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        if (lines > maxLines)
            break;
    }
    // At least one line, so an empty message still gets the height of one line.
    return std::max(lines, 1);
}

} // namespace

NPAdWindowController::NPAdWindowController(QDialog* window, VTRClock& clock)
    : m_clock(clock)
    , m_window(window)
    , m_random([] { return QRandomGenerator::global()->generate(); })
{
}

NPAdWindowController::~NPAdWindowController()
{
    // The timer is released before the window it drives is deleted. The QPointer yields null if
    // the window is already gone, and deleting null does nothing.
    m_timer.reset();
    delete m_window.data();
}

NPAdWindowController* NPAdWindowController::shared()
{
    std::unique_ptr<NPAdWindowController>& instance = sharedInstance();
    static bool made = false;
    // Built at most once: after setShared(nullptr), shared() keeps returning null instead of
    // building again.
    if (!made) {
        made = true;
        instance = loadFromStoryboard();
    }
    return instance.get();
}

void NPAdWindowController::setShared(std::unique_ptr<NPAdWindowController> controller)
{
    shared(); // a later first use must not replace what was set
    sharedInstance() = std::move(controller);
}

std::unique_ptr<NPAdWindowController> NPAdWindowController::loadFromStoryboard(VTRClock& clock)
{
    // The controller owns the window. The window owns the content controller as its parent and the
    // widgets through its layout.
    auto* window = new QDialog;
    window->setModal(true);
    window->setWindowTitle(QStringLiteral("Ad"));
    auto controller = std::make_unique<NPAdWindowController>(window, clock);

    auto* content = new NPAdViewController(window);
    auto* imageView = new QLabel;
    imageView->setFixedSize(64, 64);
    imageView->setScaledContents(true);
    imageView->setAccessibleName(QStringLiteral("Icon"));
    // The message comes with the ad: shown as plain text, wrapped (a word
    // longer than the line is broken), read-only, scrolling when it is too
    // long for the screen.
    auto* textField = new QPlainTextEdit;
    textField->setReadOnly(true);
    textField->setFrameShape(QFrame::NoFrame);
    textField->setWordWrapMode(kMessageWrap);
    textField->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textField->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textField->document()->setDocumentMargin(0);
    textField->viewport()->setAutoFillBackground(false);
    textField->setBackgroundRole(QPalette::Window);
    textField->setFocusPolicy(Qt::NoFocus);
    textField->setAccessibleName(QStringLiteral("Message"));
    auto* countDown = new QLabel;
    countDown->setAccessibleName(QStringLiteral("Countdown"));
    // Tag 9 is how countDownField finds this label again later.
    vtr::setTag(countDown, kCountDownFieldTag);
    auto* buy = new QPushButton(QStringLiteral("Buy"));
    auto* skip = new QPushButton(QStringLiteral("Skip"));
    // Auto-default is off, so Return in the dialog does not press either button.
    buy->setAutoDefault(false);
    skip->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(imageView, 0, Qt::AlignTop);
    top->addWidget(textField, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(countDown);
    bottom->addStretch(1);
    bottom->addWidget(skip);
    bottom->addWidget(buy);
    auto* layout = new QVBoxLayout(window);
    layout->addLayout(top);
    layout->addLayout(bottom);

    content->setView(window);
    content->setImageView(imageView);
    content->setTextField(textField);
    controller->setContentViewController(content);

    NPAdWindowController* target = controller.get();
    // The controller is the context object, so these connections go away with it.
    QObject::connect(buy, &QPushButton::clicked, target, [target, buy] { target->didClickPurchaseButton(buy); });
    QObject::connect(skip, &QPushButton::clicked, target, [target, skip] { target->didClickSkipButton(skip); });
    return controller;
}

QLabel* NPAdWindowController::countDownField() const
{
    // Returns null when the content controller is not an NPAdViewController or has no view; showAd
    // treats that as abort.
    auto* content = qobject_cast<NPAdViewController*>(m_contentViewController.data());
    if (!content || !content->view())
        return nullptr;
    return qobject_cast<QLabel*>(vtr::viewWithTag(content->view(), kCountDownFieldTag));
}

int NPAdWindowController::showAdIfNeeded()
{
    const double now = m_clock.now();
    // With the last showing at 100 s, a call at 150 s returns 0 without showing or moving the
    // time, while a call at 230 s shows. The time is recorded before showAd, even if showAd then
    // aborts.
    if (m_lastShowTime && now - *m_lastShowTime < kMinimumInterval)
        return kResponseCancel;
    m_lastShowTime = now;
    return showAd(kDefaultCountDown);
}

int NPAdWindowController::showAd(int autoCloseAfter)
{
    // Releases any timer left from an earlier showing before anything else.
    m_timer.reset();
    if (!m_window)
        return kResponseAbort;
    auto* content = qobject_cast<NPAdViewController*>(m_contentViewController.data());
    if (!content)
        return kResponseAbort;
    QLabel* countDown = countDownField();
    if (!countDown)
        return kResponseAbort;
    if (QLabel* imageView = content->imageView()) {
        // A null icon clears the label, so an earlier icon does not linger.
        if (m_icon.isNull())
            imageView->clear();
        else
            imageView->setPixmap(QPixmap::fromImage(m_icon.cgImage(nullptr)));
    }
    if (QPlainTextEdit* textField = content->textField())
        textField->setPlainText(m_message.value_or(QStringLiteral("No Message")));

    m_restSeconds = autoCloseAfter;
    if (autoCloseAfter == -1) {
        const std::uint32_t r = m_random();
        // r % 10 lies in 0..9. A value of 0..4 returns cancel without showing; 5..9 gives 6..10
        // seconds, so r = 17 counts from 8. The count is stored even on the cancel path (r = 3
        // leaves 4).
        m_restSeconds = int(r % 10) + 1;
        if (r % 10 <= 4)
            return kResponseCancel;
    }
    countDown->setText(QString::number(m_restSeconds));
    fitWindowToScreen();
    // The timer calls onTimer every second while exec runs its nested event loop.
    m_timer = m_clock.scheduleRepeatingTimer(1.0, [this] { onTimer(); });
    const int code = m_window->exec();
    // However the window went away (a window-manager close included), its
    // countdown goes with it.
    invalidateTimer();
    return code;
}

void NPAdWindowController::fitWindowToScreen()
{
    const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    auto* content = qobject_cast<NPAdViewController*>(m_contentViewController.data());
    if (QPlainTextEdit* field = content ? content->textField() : nullptr) {
        // As tall as the text, up to half the screen (the rest of the
        // window needs far less); a longer text scrolls inside the field.
        field->setFixedWidth(std::clamp(available.width() - 160, 80, kMessageWidth));
        const QFontMetrics metrics(field->font());
        const int lineHeight = std::max(1, metrics.lineSpacing());
        // With 900 pixels of height and 18-pixel lines, at most 25 lines are shown before the
        // field scrolls.
        const int maxLines = std::max(1, available.height() / 2 / lineHeight);
        // The scroll bar's width is subtracted, so the text is wrapped as it would be with the bar
        // showing.
        const int width = field->width() - field->verticalScrollBar()->sizeHint().width();
        const int lines = wrappedLineCount(field->toPlainText(), field->font(), std::max(width, 1), maxLines);
        const QMargins frame = field->contentsMargins();
        // Three lines of 18 pixels with zero margins give 3 * 18 + 2 = 56 pixels.
        field->setFixedHeight(std::min(lines, maxLines) * lineHeight + frame.top() + frame.bottom() + 2);
    }
    m_window->adjustSize();
    // The window is limited to the available area, then centred within it.
    const QSize size = m_window->size().boundedTo(available.size());
    m_window->resize(size);
    m_window->move(available.x() + (available.width() - size.width()) / 2,
                   available.y() + (available.height() - size.height()) / 2);
}

void NPAdWindowController::onTimer(QObject*)
{
    // Decrements before showing the value, so a start of 10 ends after ten ticks with -1000.
    --m_restSeconds;
    if (QLabel* countDown = countDownField())
        countDown->setText(QString::number(m_restSeconds));
    // At or below zero: a countdown started at 0 or below must end too.
    if (m_restSeconds <= 0)
        endModal(kResponseStop);
}

void NPAdWindowController::didClickPurchaseButton(QObject*)
{
    endModal(kResponseOK);
}

void NPAdWindowController::didClickSkipButton(QObject*)
{
    endModal(kResponseCancel);
}

void NPAdWindowController::invalidateTimer()
{
    // Stopped, not destroyed: this may run inside the timer's own call.
    if (m_timer)
        m_timer->invalidate();
}

void NPAdWindowController::endModal(int code)
{
    // The timer is stopped first, so no tick can call done() again once the loop is ending.
    invalidateTimer();
    // Hides the window and ends its modal loop with the code in one step
    // (closing first would end the loop as a cancel).
    if (m_window)
        m_window->done(code);
}
