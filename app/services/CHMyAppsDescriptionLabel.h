#pragma once

#include <QLabel>

#include <memory>

// The description of a my-apps row. A row shows a few lines of it, however
// long it is, but a label lays out its whole text to measure and to draw
// it: a description of hundreds of kilobytes would hold the main thread for
// seconds, and the rows of a long list add up. Wrapping plain text from its
// top, this label measures and draws only as much of the text's beginning
// as any row can show (of a word wider than a row, only its beginning); its
// text, which assistive technology reads, stays whole.
class CHMyAppsDescriptionLabel : public QLabel {
    Q_OBJECT
public:
    explicit CHMyAppsDescriptionLabel(QWidget* parent = nullptr);
    ~CHMyAppsDescriptionLabel() override;

    // Far more than a row shows, even of the narrowest letters.
    static constexpr qsizetype kShownCharacters = 1000;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A hidden label set up as this one, which measures the beginning of a
    // plain text longer than a row shows; null for a shorter text, which is
    // measured and drawn whole.
    QLabel* shownPart() const;

    mutable std::unique_ptr<QLabel> m_shownPart;
    // The text whose beginning the part holds, and that beginning.
    mutable QString m_shownOf;
    mutable QString m_shown;
};
