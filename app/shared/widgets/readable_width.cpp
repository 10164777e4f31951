#include "shared/widgets/readable_width.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>

#include <algorithm>

namespace korvanta {

namespace {

constexpr char kFullWidthProperty[] = "korvantaFullWidth";
constexpr char kBaseMarginsProperty[] = "korvantaBaseMargins";
constexpr char kColumnKeeperName[] = "korvantaColumnKeeper";
constexpr char kColumnProperty[] = "korvantaReadableColumn";

bool insideFullWidth(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w->property(kFullWidthProperty).toBool()) {
            return true;
        }
    }
    return false;
}

// The scroll area whose viewport or content `widget` is, or nullptr.
QScrollArea* areaOf(QWidget* widget) {
    QWidget* parent = widget->parentWidget();
    if (parent == nullptr) {
        return nullptr;
    }
    if (auto* area = qobject_cast<QScrollArea*>(parent); area != nullptr && area->viewport() == widget) {
        return area;
    }
    if (auto* area = qobject_cast<QScrollArea*>(parent->parentWidget()); area != nullptr && area->widget() == widget) {
        return area;
    }
    return nullptr;
}

// Gives `content`'s layout the extra side margins that keep its column kReadableWidth wide
// within `width`, never narrower than the layout needs; below the limit its own margins return.
void fitMargins(QWidget* content, int width) {
    QLayout* layout = content->layout();
    QVariant stored = content->property(kBaseMarginsProperty);
    int extra = ReadableWidth::sideMargin(width);
    if (!stored.isValid()) {
        if (extra == 0) {
            return;  // nothing to do yet: the content keeps its own margins untouched
        }
        stored = QVariant::fromValue(layout->contentsMargins());
        content->setProperty(kBaseMarginsProperty, stored);
    }
    const QMargins base = stored.value<QMargins>();
    // Never narrower than what the content needs: a wide form keeps its width.
    const QMargins now = layout->contentsMargins();
    const int needed = layout->minimumSize().width() - now.left() - now.right() + base.left() + base.right();
    extra = std::clamp((width - needed) / 2, 0, extra);
    const QMargins wanted(base.left() + extra, base.top(), base.right() + extra, base.bottom());
    if (layout->contentsMargins() != wanted) {
        layout->setContentsMargins(wanted);
    }
}

// Follows the resizes of one row kept in the column.
class ColumnKeeper : public QObject {
public:
    explicit ColumnKeeper(QWidget* row) : QObject(row) { setObjectName(QString::fromLatin1(kColumnKeeperName)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == parent()) {
            ReadableWidth::applyColumn(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

}  // namespace

ReadableWidth::ReadableWidth(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

ReadableWidth::~ReadableWidth() {
    qApp->removeEventFilter(this);
}

void ReadableWidth::setFullWidth(QWidget* widget) {
    widget->setProperty(kFullWidthProperty, true);
}

int ReadableWidth::sideMargin(int viewportWidth) {
    return std::max(0, (viewportWidth - kReadableWidth) / 2);
}

void ReadableWidth::apply(QScrollArea* area) {
    QWidget* content = area->widget();
    if (content == nullptr || content->layout() == nullptr || !area->widgetResizable()) {
        return;
    }
    // A strip that scrolls sideways keeps its width.
    if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
        area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        return;
    }
    if (insideFullWidth(area)) {
        return;
    }
    fitMargins(content, area->viewport()->width());
}

void ReadableWidth::keepColumn(QWidget* row) {
    // The application-wide filter sees the resize before the row's own layout places the
    // children, so they are never laid out with the margins of the old width; the row's own
    // filter serves a row shown without it.
    row->setProperty(kColumnProperty, true);
    if (row->findChild<QObject*>(QString::fromLatin1(kColumnKeeperName), Qt::FindDirectChildrenOnly) == nullptr) {
        row->installEventFilter(new ColumnKeeper(row));
    }
    applyColumn(row);
}

void ReadableWidth::applyColumn(QWidget* row) {
    if (row->layout() != nullptr) {
        fitMargins(row, row->width());
    }
}

bool ReadableWidth::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (QScrollArea* area = areaOf(widget)) {
            apply(area);
        } else if (widget->property(kColumnProperty).toBool()) {
            applyColumn(widget);
        }
    }
    return false;
}

}  // namespace korvanta
