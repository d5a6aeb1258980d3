#include "Alert.h"

#include "Sheet.h"

#include "platform/foundation/Bundle.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {
Alert::Responder& testResponder()
{
    static Alert::Responder responder;
    return responder;
}

QScreen* screenFor(QWidget* window)
{
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

// The longest piece of the text that a line cannot break inside (a word, a
// long address; any character of a text without spaces in a script that
// breaks between characters): only its width matters, and a label's own
// minimum size lays the whole text out again to find it.
QString longestUnbreakable(const QString& text)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype bestStart = 0, bestLength = 0, start = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - start > bestLength) {
            bestStart = start;
            bestLength = at - start;
        }
        start = at;
    }
    return text.mid(bestStart, bestLength).trimmed();
}

// The buttons' titles as the box shows them, each with a mnemonic (Alt and
// the letter presses it): the first letter of the title that no button
// before it took, so "Save" and "Don't Save" answer to S and D. A title
// with an ampersand of its own shows it as such.
QStringList withMnemonics(const QStringList& titles)
{
    QStringList shown;
    QList<QChar> taken;
    for (const QString& title : titles) {
        QString text = title;
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        for (qsizetype i = 0; i < title.size(); ++i) {
            const QChar letter = title.at(i).toLower();
            if (!letter.isLetterOrNumber() || taken.contains(letter))
                continue;
            taken << letter;
            // Each ampersand before it was doubled.
            text.insert(i + title.left(i).count(QLatin1Char('&')), QLatin1Char('&'));
            break;
        }
        shown << text;
    }
    return shown;
}

// A text label that would make the box taller than its share of the
// screen goes into a scrolling box of that height, in the label's place.
void scrollWhenTall(QMessageBox* box, const char* labelName, QSize room)
{
    auto* label = box->findChild<QLabel*>(QLatin1String(labelName));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!label || !grid || label->text().isEmpty() || grid->indexOf(label) < 0)
        return;
    label->setWordWrap(true);
    const int width = room.width();
    const int height = label->heightForWidth(width);
    // A word wider than the room (a long address, a text without spaces)
    // cannot wrap.
    const int widest = QFontMetrics(label->font()).horizontalAdvance(longestUnbreakable(label->text()));
    const bool tooWide = widest > width;
    const bool tooTall = height > room.height();
    if (!tooWide && !tooTall)
        return;
    auto* scroller = new QScrollArea(box);
    scroller->setObjectName(QStringLiteral("alert_text_scroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(tooWide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(tooTall ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int barWidth = tooTall ? scroller->verticalScrollBar()->sizeHint().width() : 0;
    const int barHeight = tooWide ? scroller->horizontalScrollBar()->sizeHint().height() : 0;
    scroller->setFixedSize(width + barWidth, std::min(height, room.height()) + barHeight);
    // Reached with Tab, so the arrow and page keys scroll it; the default
    // button keeps the focus the alert opens with.
    scroller->setFocusPolicy(Qt::TabFocus);
    delete grid->replaceWidget(label, scroller);
    // The text wraps at the box's width, and no narrower than its widest
    // piece, which the box then scrolls to.
    label->setMinimumWidth(tooWide ? widest + 2 * label->margin() + 2 : 1);
    scroller->setWidget(label);
}

QMessageBox* makeBox(const Alert& alert, QWidget* window, QList<QAbstractButton*>& buttons)
{
    auto* box = new QMessageBox(window);
    box->setWindowTitle(Alert::windowTitle());
    box->setText(Alert::shownText(alert.messageText()));
    box->setInformativeText(Alert::shownText(alert.informativeText()));
    box->setTextFormat(alert.textFormat());
    if (alert.textFormat() != Qt::RichText && alert.textFormat() != Qt::AutoText) {
        // The informative label does not always follow the box's format;
        // and a plain label must not open links either way.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            label->setTextFormat(alert.textFormat());
            label->setOpenExternalLinks(false);
        }
    }
    switch (alert.style()) {
    case Alert::Style::Critical: box->setIcon(QMessageBox::Critical); break;
    case Alert::Style::Informational: box->setIcon(QMessageBox::Information); break;
    case Alert::Style::Warning: box->setIcon(QMessageBox::Warning); break;
    }
    const QStringList titles = alert.buttonTitles();
    const QStringList shownTitles = withMnemonics(titles);
    for (int i = 0; i < titles.size(); ++i) {
        const QString& title = titles[i];
        QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::ActionRole;
        if (title == QLatin1String("Cancel"))
            role = QMessageBox::RejectRole;
        QPushButton* button = box->addButton(shownTitles[i], role);
        if (title == QLatin1String("Don't Save")) {
            // Beside its mnemonic, which the button's own shortcut holds.
            auto* dontSave = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), box);
            QObject::connect(dontSave, &QShortcut::activated, button, [button] { button->animateClick(); });
        }
        if (i == 0)
            box->setDefaultButton(button);
        if (role == QMessageBox::RejectRole)
            box->setEscapeButton(button);
        buttons << button;
    }
    if (window) {
        // The message box's own modality setter makes it a window of the
        // toolkit's kind again: the window's own kind comes after it.
        box->setWindowModality(Qt::WindowModal);
        Sheet::attachToWindow(box, window);
    }
    // Each text gets at most a third of the screen's height, so the two of
    // them, the buttons and the frame fit; the width is the one a message
    // box gives its texts on a wide screen, less on a narrow one.
    const QRect screen = screenFor(window) ? screenFor(window)->availableGeometry() : QRect(0, 0, 800, 600);
    const QSize room(std::clamp(screen.width() / 2, 200, 500), std::max(screen.height() / 3, 60));
    scrollWhenTall(box, "qt_msgbox_label", room);
    scrollWhenTall(box, "qt_msgbox_informativelabel", room);
    if (box->defaultButton())
        box->defaultButton()->setFocus();
    return box;
}

int responseOf(QMessageBox* box, const QList<QAbstractButton*>& buttons)
{
    const int index = buttons.indexOf(box->clickedButton());
    if (index >= 0)
        return Alert::FirstButton + index;
    // Closed without a button: the cancel button when there is one.
    for (int i = 0; i < buttons.size(); ++i) {
        if (box->buttonRole(buttons[i]) == QMessageBox::RejectRole)
            return Alert::FirstButton + i;
    }
    return Alert::FirstButton;
}
} // namespace

QString Alert::shownText(const QString& text)
{
    if (text.size() <= kLongestShownText)
        return text;
    // The last boundary between characters as the reader sees them, so no
    // surrogate pair or combining mark is split.
    const QString head = text.left(kLongestShownText + 16);
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, head);
    boundaries.setPosition(kLongestShownText - 1);
    if (!boundaries.isAtBoundary())
        boundaries.toPreviousBoundary();
    const qsizetype cut = std::max<qsizetype>(boundaries.position(), 0);
    return text.left(cut) + QChar(0x2026);
}

QStringList Alert::buttonTitles() const
{
    return m_buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : m_buttons;
}

QString Alert::windowTitle()
{
    return Bundle::name();
}

void Alert::setTestResponder(Responder responder)
{
    testResponder() = std::move(responder);
}

int Alert::run(QWidget* window)
{
    if (testResponder())
        return testResponder()(*this);
    QList<QAbstractButton*> buttons;
    QMessageBox* box = makeBox(*this, window, buttons);
    box->exec();
    const int result = responseOf(box, buttons);
    delete box;
    return result;
}

int Alert::runModal()
{
    return run(nullptr);
}

int Alert::runSheetModal(QWidget* window)
{
    return run(window);
}

void Alert::beginSheetModal(QWidget* window, std::function<void(int)> handler)
{
    if (testResponder()) {
        const int result = testResponder()(*this);
        if (handler)
            handler(result);
        return;
    }
    QList<QAbstractButton*> buttons;
    QMessageBox* box = makeBox(*this, window, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (!window)
        box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, handler](int) {
        const int result = responseOf(box, buttons);
        if (handler)
            handler(result);
    });
    box->open();
}

} // namespace platform
