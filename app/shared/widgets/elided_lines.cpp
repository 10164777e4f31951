/*
 * Cuts text to at most a given number of wrapped lines, ending the last one in an ellipsis when
 * text is left over, and uses that in two labels. elideToLines lays out each newline-separated
 * paragraph with QTextLayout and folds whatever remains into the last allowed line.
 * ElidedLinesLabel keeps the full text, shows the cut version for its current width, and sizes its
 * height to the number of lines shown. FittedTitleLabel keeps text() whole and works out the font
 * and wrapping only when it paints.
 */
#include "shared/widgets/elided_lines.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace korvanta {

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
    if (text.isEmpty() || maxLines <= 0) {
        return QString();
    }
    // A zero or negative width is raised to one pixel, so layout still runs and every line is at
    // most one pixel wide.
    width = std::max(width, 1);
    const QFontMetrics metrics(font);
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            any = true;
            line.setLineWidth(width);
            // Checked after setLineWidth because textStart is only known once the line is laid
            // out. Example with maxLines 2 and "a\nb\nc", all short: "a" fills line one, then "b"
            // meets this branch, rest becomes "b c", and more is true because a paragraph follows.
            if (lines.size() == maxLines - 1) {
                // The last line allowed: everything that is left, cut with an ellipsis if too long.
                QString rest = paragraph.mid(line.textStart());
                for (qsizetype q = p + 1; q < paragraphs.size(); ++q) {
                    rest += QLatin1Char(' ') + paragraphs[q];
                }
                const bool more = p + 1 < paragraphs.size() || metrics.horizontalAdvance(rest) > width;
                rest = rest.simplified();
                if (more) {
                    QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
                    // In the example, "b c" fits the width, so elidedText adds no ellipsis.
                    // Eliding "b c…" again marks that text was dropped, giving "a\nb c…".
                    if (!cut.endsWith(QChar(0x2026))) {
                        // The text fits only because the following paragraphs were joined in.
                        cut = metrics.elidedText(rest + QChar(0x2026), Qt::ElideRight, width);
                    }
                    lines.append(cut);
                } else {
                    lines.append(rest);
                }
                layout.endLayout();
                return lines.join(QLatin1Char('\n'));
            }
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        // A paragraph that produces no line still adds an empty line, so blank lines keep their
        // place and count toward maxLines.
        if (!any) {
            lines.append(QString());
        }
    }
    return lines.join(QLatin1Char('\n'));
}

ElidedLinesLabel::ElidedLinesLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), fullText_(text), maxLines_(maxLines) {
    setTextFormat(Qt::PlainText);
    // Wrapping is off because elideToLines has already put the line breaks in as '\n'.
    setWordWrap(false);
    // As wide as it is given, as tall as its lines.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip(text);
    relayout();
}

void ElidedLinesLabel::setFullText(const QString& text) {
    fullText_ = text;
    setToolTip(text);
    relayout();
}

bool ElidedLinesLabel::isElided() const {
    // This compares against the full text, so a full text that already contains an ellipsis always
    // reports false.
    return text().contains(QChar(0x2026)) && !fullText_.contains(QChar(0x2026));
}

int ElidedLinesLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int inner = std::max(width - m.left() - m.right(), 1);
    // Lines are counted as newlines plus one, so an empty text, which elideToLines returns as an
    // empty string, is still one line tall.
    const int lines = static_cast<int>(elideToLines(fullText_, font(), inner, maxLines_).count(QLatin1Char('\n'))) + 1;
    return fontMetrics().lineSpacing() * lines + m.top() + m.bottom();
}

QSize ElidedLinesLabel::sizeHint() const {
    return {QLabel::sizeHint().width(), heightForWidth(std::max(width(), 1))};
}

QSize ElidedLinesLabel::minimumSizeHint() const {
    // With zero minimum width, layouts may squeeze the label to any width; the text is then cut
    // further instead of the label pushing the layout wider.
    return {0, fontMetrics().lineSpacing()};
}

void ElidedLinesLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void ElidedLinesLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        relayout();
    }
}

void ElidedLinesLabel::relayout() {
    const QMargins m = contentsMargins();
    const QString shown = elideToLines(fullText_, font(), std::max(width() - m.left() - m.right(), 1), maxLines_);
    // Text and geometry are updated only when the cut text changes, so a resize that gives the
    // same lines does not start another layout pass.
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}

FittedTitleLabel::FittedTitleLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QFont FittedTitleLabel::fittedFont() const {
    QFont font = this->font();
    // Fonts set in points have no pixel size, so the pixel size is read from the resolved
    // QFontInfo.
    const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    const int width = contentsRect().width();
    // Steps down one pixel at a time from the own size to kSmallestPixelSize and returns the first
    // size at which the whole title fits on one line.
    for (int px = size; px >= kSmallestPixelSize; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(text()) <= width) return font;
    }
    // No size fits on one line, so the title will wrap into two lines at 15 px, or at the own size
    // if that is smaller. Example: a 20 px title that does not fit even at 14 gets 15, or 14 when
    // two 15 px lines are taller than the contents rect.
    font.setPixelSize(std::min(size, kSmallestPixelSize + 1));
    if (QFontMetrics(font).lineSpacing() * 2 > contentsRect().height()) {
        font.setPixelSize(kSmallestPixelSize);
    }
    return font;
}

bool FittedTitleLabel::fitsOneLine() const {
    return QFontMetrics(fittedFont()).horizontalAdvance(text()) <= contentsRect().width();
}

void FittedTitleLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect box = contentsRect();
    const QFont font = fittedFont();
    painter.setFont(font);
    if (fitsOneLine()) {
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, text());
    } else {
        // Too wide even at the fitted size: the title wraps into two lines, and the second ends in
        // an ellipsis if text is left over.
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, elideToLines(text(), font, box.width(), 2));
    }
}

}  // namespace korvanta
