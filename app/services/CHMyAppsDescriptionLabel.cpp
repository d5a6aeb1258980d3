#include "CHMyAppsDescriptionLabel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextBoundaryFinder>

CHMyAppsDescriptionLabel::CHMyAppsDescriptionLabel(QWidget* parent)
    : QLabel(parent)
{
}

CHMyAppsDescriptionLabel::~CHMyAppsDescriptionLabel() = default;

namespace {
// Wider than any row, even in the narrowest letters: of a word this long a
// row shows the beginning, up to its edge.
constexpr qsizetype kShownWordCharacters = 250;

// The text's beginning, as far as a row can show it: whole words of it up
// to the given length, where a word longer than a row keeps its beginning
// and its last character (after which the line may break), so what follows
// it still starts the next line.
QString shownBeginning(const QString& text, qsizetype length)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    QString shown;
    qsizetype from = 0;
    while (from < text.size() && shown.size() < length) {
        breaks.setPosition(from);
        qsizetype to = breaks.toNextBoundary();
        if (to <= from)
            to = text.size();
        if (to - from <= kShownWordCharacters) {
            shown += QStringView(text).mid(from, to - from);
        } else {
            qsizetype head = kShownWordCharacters - 2;
            if (text.at(from + head - 1).isHighSurrogate())
                --head;
            const qsizetype last = text.at(to - 1).isLowSurrogate() ? 2 : 1;
            shown += QStringView(text).mid(from, head);
            shown += QStringView(text).mid(to - last, last);
        }
        from = to;
    }
    return shown;
}
} // namespace

QLabel* CHMyAppsDescriptionLabel::shownPart() const
{
    const QString whole = text();
    // Only the beginning shows of plain text wrapped from the top (rich text
    // has a layout of its own; a single line may show its end or middle).
    const bool beginningShows = textFormat() == Qt::PlainText && wordWrap() && (alignment() & Qt::AlignTop);
    if (whole.size() <= kShownCharacters || !beginningShows) {
        m_shownPart.reset();
        m_shownOf.clear();
        return nullptr;
    }
    // Found again only for another text.
    if (whole.constData() != m_shownOf.constData() || whole.size() != m_shownOf.size()) {
        m_shownOf = whole;
        m_shown = shownBeginning(whole, kShownCharacters);
    }
    if (!m_shownPart)
        m_shownPart = std::make_unique<QLabel>();
    // Only what differs is set: every change drops the part's measures.
    QLabel& part = *m_shownPart;
    if (part.text() != m_shown)
        part.setText(m_shown);
    if (part.textFormat() != textFormat())
        part.setTextFormat(textFormat());
    part.setWordWrap(true);
    if (part.alignment() != alignment())
        part.setAlignment(alignment());
    if (part.frameStyle() != frameStyle())
        part.setFrameStyle(frameStyle());
    if (part.margin() != margin())
        part.setMargin(margin());
    if (part.indent() != indent())
        part.setIndent(indent());
    if (part.contentsMargins() != contentsMargins())
        part.setContentsMargins(contentsMargins());
    if (part.minimumSize() != minimumSize())
        part.setMinimumSize(minimumSize());
    if (part.maximumSize() != maximumSize())
        part.setMaximumSize(maximumSize());
    if (part.font() != font())
        part.setFont(font());
    if (part.layoutDirection() != layoutDirection())
        part.setLayoutDirection(layoutDirection());
    return &part;
}

QSize CHMyAppsDescriptionLabel::sizeHint() const
{
    QLabel* part = shownPart();
    return part ? part->sizeHint() : QLabel::sizeHint();
}

QSize CHMyAppsDescriptionLabel::minimumSizeHint() const
{
    QLabel* part = shownPart();
    return part ? part->minimumSizeHint() : QLabel::minimumSizeHint();
}

int CHMyAppsDescriptionLabel::heightForWidth(int width) const
{
    QLabel* part = shownPart();
    return part ? part->heightForWidth(width) : QLabel::heightForWidth(width);
}

void CHMyAppsDescriptionLabel::paintEvent(QPaintEvent* event)
{
    QLabel* part = shownPart();
    if (!part) {
        QLabel::paintEvent(event);
        return;
    }
    // Drawn as a label draws wrapped plain text, with the direction of the
    // whole text.
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const Qt::Alignment align = QStyle::visualAlignment(direction, alignment());
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int inset = indent();
    if (inset < 0 && frameWidth())
        inset = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (inset > 0) {
        if (align & Qt::AlignLeft)
            area.setLeft(area.left() + inset);
        if (align & Qt::AlignRight)
            area.setRight(area.right() - inset);
        if (align & Qt::AlignTop)
            area.setTop(area.top() + inset);
        if (align & Qt::AlignBottom)
            area.setBottom(area.bottom() - inset);
    }
    const int flags = int(align) | Qt::TextExpandTabs | Qt::TextWordWrap
        | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), part->text(), foregroundRole());
}
