// Text cut to a number of wrapped lines: the lines the text breaks into at a width (at word
// boundaries, anywhere inside a word too long for a line), the last kept line ending in "…"
// when text remains. ElidedLinesLabel is a label that shows its text so for its current width;
// FittedTitleLabel is a page title that shrinks, then wraps, then is cut to fit its bar.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace korvanta {

// The text as shown in at most `maxLines` lines of `width` pixels, lines joined by "\n".
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);

class ElidedLinesLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLinesLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    int maxLines() const { return maxLines_; }
    // Whether the shown text lost a part of the full text.
    bool isElided() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    QString fullText_;
    int maxLines_;
};

// A page title that fits the bar: in one line at its own size when it can, else in one line at
// a smaller size, else in two smaller lines; only a title too long even for that ends in an
// ellipsis. It takes whatever width the bar leaves it (the bar never grows for it); text()
// stays whole.
class FittedTitleLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr int kSmallestPixelSize = 14;

    explicit FittedTitleLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The font the title is drawn with at its current width, and whether it takes two lines.
    QFont fittedFont() const;
    bool fitsOneLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvanta
