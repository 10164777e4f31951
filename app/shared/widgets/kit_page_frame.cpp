/*
 * Builds the companion page frame onto a page the caller already owns. It paints the page dark,
 * lays a bare column on it, and stacks a fixed 56-pixel app bar above a scroll area that takes all
 * the remaining height. Every widget is parented to the page, so the page owns them; the returned
 * PageFrame only hands out pointers so the caller can fill the scrolling column and the action
 * row. The back button and the Escape key both go through leavePageToMap, so leaving works the
 * same way from either.
 */
#include "shared/widgets/kit_page_frame.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/glyph_icons.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/layout_child.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta::kit {

void leavePageToMap(QWidget* page) {
    // Both exits of the frame end up here, so the route a page leaves to is changed in one place.
    leavePage(page, AppRoutes::map);
}

PageFrame buildPageFrame(QWidget* page, const QString& title) {
    const ThemeData theme = AppTheme::darkTheme();
    // Without auto-fill, the Window colour set below would not be painted behind the page.
    page->setAutoFillBackground(true);
    QPalette palette = theme.palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(palette::night));
    page->setPalette(palette);
    page->setFont(theme.baseFont());
    page->setWindowTitle(title);  // a page without the pending frame names itself
    auto* outer = bareColumn(page);

    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("companionAppBar"));
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(6);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(glyphIcon(Glyph::arrowBack, Qt::white));
    back->setIconSize(QSize(22, 22));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 8px; border-radius: 20px; }"
                                       "QToolButton:focus, QToolButton:hover { background: %1; }")
                            .arg(palette::css(palette::hoverTint)));
    auto* titleLabel = new QLabel(title, bar);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
    // An ignored horizontal policy lets a long title be clipped rather than widen the bar and push
    // the action row out. The stretch of 1 below gives the title all spare width, which keeps the
    // actions at the right end.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* actions = new QWidget(bar);
    auto* actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    row->addWidget(back);
    row->addWidget(titleLabel, 1);
    row->addWidget(actions);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         "QScrollBar:vertical { width: 6px; background: transparent; }"
                                         "QScrollBar::handle:vertical { background: #44FFFFFF; border-radius: 3px; }"));
    QVBoxLayout* column = scrollAreaColumn(scroll, QStringLiteral("companionContent"), QMargins(16, 8, 16, 24), 12);
    outer->addWidget(scroll, 1);

    // The page is the connection's context, so the lambda and its captured raw pointer are never
    // called after the page is destroyed.
    QObject::connect(back, &QToolButton::clicked, page, [page] { leavePageToMap(page); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    // Escape fires only while focus is inside this page or its children, so stacked pages do not
    // answer each other's key.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, page, [page] { leavePageToMap(page); });
    return {back, titleLabel, actions, scroll, column};
}

}  // namespace korvanta::kit
