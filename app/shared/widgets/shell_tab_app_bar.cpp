/*
 * Lays the bar out as one horizontal row: the optional leading view, then the title stretched over
 * the free width, then the non-null actions, all centred vertically. Both constructors lead into
 * build, which reparents every view to the bar and keeps QPointers to them, so the accessors skip
 * views that were deleted later. paintEvent fills the whole rect with the fixed background colour.
 */
#include "shared/widgets/shell_tab_app_bar.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "shared/widgets/kit_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace korvanta {

ShellTabAppBar::ShellTabAppBar(const QString& title, QWidget* leading, QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent) {
    auto* label = new QLabel;
    // Titles may carry user-written text (a room or user name): never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(title);
    build(label, leading, actions);
}

ShellTabAppBar::ShellTabAppBar(QWidget* title, QWidget* leading, QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent) {
    // A null title becomes an empty label, so the row always has a stretching middle.
    build(title ? title : new QLabel, leading, actions);
}

void ShellTabAppBar::build(QWidget* title, QWidget* leading, const QList<QWidget*>& actions) {
    setObjectName(QStringLiteral("shellTabAppBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // With a leading view, the left margin shrinks from 16 to 4 pixels, and 12 pixels separate
    // that view from the title.
    row->setContentsMargins(leading ? 4 : 16, 0, 8, 0);
    row->setSpacing(4);
    if (leading) {
        leading->setParent(this);
        row->addWidget(leading, 0, Qt::AlignVCenter);
        row->addSpacing(12);
    }
    leading_ = leading;
    title->setParent(this);
    // Only a label gets the bar's font and colour; any other title view keeps its own look.
    if (auto* label = qobject_cast<QLabel*>(title)) {
        QFont font = AppTheme::darkTheme().baseFont();
        font.setPixelSize(kTitleSize);
        font.setWeight(QFont::Bold);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kit::htmlColor(QColor(palette::white))));
        label->setObjectName(QStringLiteral("shellTabAppBarTitle"));
    }
    row->addWidget(title, 1, Qt::AlignVCenter);
    title_ = title;
    for (QWidget* action : actions) {
        // Null entries are skipped, so actions_ holds only the views actually added to the row.
        if (!action) {
            continue;
        }
        action->setParent(this);
        row->addWidget(action, 0, Qt::AlignVCenter);
        actions_.append(action);
    }
}

QString ShellTabAppBar::titleText() const {
    auto* label = qobject_cast<QLabel*>(title_.data());
    return label ? label->text() : QString();
}

QList<QWidget*> ShellTabAppBar::actions() const {
    QList<QWidget*> views;
    for (const auto& action : actions_) {
        if (action) {
            views.append(action);
        }
    }
    return views;
}

void ShellTabAppBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
}

}  // namespace korvanta
