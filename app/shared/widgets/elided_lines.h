// Text cut to a number of wrapped lines: the lines the text breaks into at a width (at word
// boundaries, anywhere inside a word too long for a line), the last kept line ending in "…"
// when text remains. ElidedLinesLabel is a label that shows its text so for its current width.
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

}  // namespace korvanta
