/*
 * Builds the notifications page: a back bar with a mark-all-read button, a stale-list status line,
 * and a stacked body with loading, failure and list pages. NotificationsScreenState drives it: its
 * changed signal calls render(), which picks the page from the state's ListFace and, for the list,
 * discards every row and builds new NotificationItem rows from the current JSON. The empty view
 * sits inside the pull-to-refresh area beside the rows, so a pull reloads either way; retry, pull
 * and F5 all call the state's refresh().
 */
#include "features/notifications/presentation/screens/notifications_screen.h"

#include "core/theme/palette.h"
#include "platform/i18n/translator.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/community_overlays.h"
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/pull_to_refresh.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvanta {

namespace {

QString t(const QString& key) { return platform::i18n::tr(key); }

// The primary palette colour serves as the loading ring, the unread tint and the empty-view bell.
const QColor kOrange(palette::primary);

// One notification: the kind icon on a tinted square, the title (with the unread dot), the
// body (two lines at most) and the age.
class NotificationItem : public QWidget {
public:
    NotificationItem(const NotificationItemData& data, QWidget* parent) : QWidget(parent), data_(data) {
        setObjectName(QStringLiteral("notificationItem"));
        setProperty("unread", data.unread);
        auto* row = new QHBoxLayout(this);
        // The left margin of 16 + 44 + 12 = 72 leaves room for the icon square that paintEvent
        // draws at x 16, 44 wide, plus a 12 px gap before the text.
        row->setContentsMargins(16 + 44 + 12, 12, 16, 12);
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        auto* titleRow = new QHBoxLayout;
        // Unread titles are drawn at weight 700 and read ones at 600; only unread rows also get
        // the dot beside the title.
        title_ = kit::styledLabel(data.title, TextStyle{14, data.unread ? 700 : 600, Qt::white}, this, TextGround::clear);
        title_->setObjectName(QStringLiteral("notificationTitle"));
        title_->setWordWrap(true);
        titleRow->addWidget(title_, 1);
        if (data.unread) {
            auto* dot = new QWidget(this);
            dot->setObjectName(QStringLiteral("notificationUnreadDot"));
            dot->setFixedSize(8, 8);
            dot->setAttribute(Qt::WA_StyledBackground);
            kit::setLook(dot, Look::UnreadDot);
            titleRow->addWidget(dot, 0, Qt::AlignVCenter);
        }
        column->addLayout(titleRow);
        // The body is cut to two lines, while the title wraps without a limit.
        auto* body = new ElidedLinesLabel(data.body, 2, this);
        kit::setTextStyle(body, TextStyle{13, 0, QColor(palette::secondaryText)});
        body->setObjectName(QStringLiteral("notificationBody"));
        column->addWidget(body);
        auto* time = kit::styledLabel(data.timeText, TextStyle{11, 0, QColor(palette::mutedText)}, this, TextGround::clear);
        time->setObjectName(QStringLiteral("notificationTime"));
        column->addWidget(time);
        row->addLayout(column, 1);
    }

    const NotificationItemData& data() const { return data_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Unread rows get a faint primary tint (alpha 0.05) over the whole row, painted first so
        // the icon square lies on top of it.
        if (data_.unread) {
            QColor tint = kOrange;
            tint.setAlphaF(0.05);
            p.fillRect(rect(), tint);
        }
        // The square is the kind colour at alpha 0.15; the icon is inset 11 px on each side, so
        // the 44 px box holds a 22 px icon in full colour.
        QColor square = data_.color;
        square.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(square);
        const QRectF box(16, 12, 44, 44);
        p.drawRoundedRect(box, 12, 12);
        paintCommunityIcon(p, data_.icon, box.adjusted(11, 11, -11, -11), data_.color);
    }

private:
    NotificationItemData data_;
    QLabel* title_;
};

// The column starts with a stretch; callers add their content and then a closing stretch, which
// centres that content vertically.
QWidget* centredColumn(QWidget* parent, const QString& objectName) {
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    return page;
}

}  // namespace

NotificationsScreen::NotificationsScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container) {
    setObjectName(QStringLiteral("NotificationsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("notificationsPage"));
    auto* background = new AnimatedRuBackground(page, true, true, 0.36, this);
    outer->addWidget(background);
    auto* layout = bareColumn(page);

    auto* bar = new QWidget(page);
    {
        QHBoxLayout* row = kit::backBarRow(bar, QStringLiteral("notificationsBack"), QMargins(4, 6, 8, 6), this, [this] { goBack(); });
        bar->setLayout(row);
        auto* title = kit::styledLabel(t(QString::fromLatin1(kTitleKey)), TextStyle{20, 700, Qt::white}, bar, TextGround::clear);
        title->setObjectName(QStringLiteral("pendingTitle"));
        row->addWidget(title, 1);
        auto* mark = new QPushButton(t(QStringLiteral("notifications.mark_read")), bar);
        mark->setObjectName(QStringLiteral("notificationsMarkRead"));
        mark->setFlat(true);
        mark->setCursor(Qt::PointingHandCursor);
        kit::setLook(mark, Look::NotificationsMarkAll);
        connect(mark, &QPushButton::clicked, state_, &NotificationsScreenState::markAllAsRead);
        row->addWidget(mark);
    }
    layout->addWidget(bar);
    // Over rows kept after a failed refresh: why they are not fresh.
    const kit::StatusLine stale = buildStaleListLine(page, QStringLiteral("notificationsStale"), QMargins(16, 0, 16, 4));
    // The stale line stays hidden until render() finds kept rows after a failed refresh.
    staleHolder_ = stale.holder;
    staleText_ = stale.text;
    layout->addWidget(staleHolder_);

    // render() selects the pages below by index, so they must be added in this order.
    body_ = new QStackedWidget(page);
    // 0: loading
    QWidget* loading = centredColumn(body_, QStringLiteral("notificationsLoading"));
    // The cast depends on centredColumn having installed a QVBoxLayout; the stretch added next
    // centres the ring.
    static_cast<QVBoxLayout*>(loading->layout())->addWidget(new kit::ProgressRing(32, kOrange, loading), 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout*>(loading->layout())->addStretch(1);
    body_->addWidget(loading);
    // 1: failure
    const kit::FailurePane failure = kit::failurePane(body_, QStringLiteral("notifications"), t(QStringLiteral("common.failed_to_load")));
    connect(failure.retry, &QPushButton::clicked, state_, &NotificationsScreenState::refresh);
    body_->addWidget(failure.pane);
    // 2: the list, or with no rows the empty view in its place: both under the same pull.
    scroll_ = new PullToRefreshArea(body_);
    scroll_->setObjectName(QStringLiteral("notificationsList"));
    listLayout_ = kit::scrollAreaColumn(scroll_, QStringLiteral("notificationsListHost"), QMargins(0, 8, 0, 8), 0);
    empty_ = centredColumn(scroll_->widget(), QStringLiteral("notificationsEmpty"));
    {
        auto* column = static_cast<QVBoxLayout*>(empty_->layout());
        QColor bell = kOrange;
        bell.setAlphaF(0.5);
        column->addWidget(new CommunityIconView(CommunityIcon::bell, 64, bell, empty_), 0, Qt::AlignHCenter);
        auto* text = kit::styledLabel(t(QStringLiteral("notifications.no_notifications")),
                                      TextStyle{16, 0, QColor(palette::secondaryText)}, empty_, TextGround::clear);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addStretch(1);
    }
    empty_->hide();
    // The empty view goes before the final stretch; render() inserts each row just before that
    // stretch, so the stretch always stays last.
    listLayout_->addWidget(empty_, 1);
    listLayout_->addStretch(1);
    connect(scroll_, &PullToRefreshArea::refreshRequested, state_, &NotificationsScreenState::refresh);
    body_->addWidget(scroll_);
    layout->addWidget(body_, 1);

    connect(state_, &NotificationsScreenState::changed, this, &NotificationsScreen::render);
    connect(state_, &NotificationsScreenState::notice, this, [this](const QString& text) { showCommunityNotice(this, text); });
    // This first render shows whatever the provider already holds, before any change signal
    // arrives.
    render();
}

void NotificationsScreen::render() {
    const AsyncValue<QList<QJsonObject>> value = state_->notifications();
    const ListFace face = state_->face(value);
    // The stale line is shown only for kept rows, and its text is taken from the latest error.
    staleHolder_->setVisible(face == ListFace::staleRows);
    if (face == ListFace::staleRows) {
        staleText_->setText(staleListText(value.error()));
    }
    // Loading and failure return before the rows are touched, so the old rows stay on the hidden
    // list page.
    if (face == ListFace::progress) {
        body_->setCurrentIndex(0);
        return;
    }
    if (face == ListFace::failure) {
        body_->setCurrentIndex(1);
        return;
    }
    // Old rows are hidden at once so none shows during this pass; deletion waits for the event
    // loop, and items_ is left empty for the new rows.
    for (QWidget* item : std::exchange(items_, {})) {
        item->hide();
        item->deleteLater();
    }
    const QList<QJsonObject>* rows = value.valueOrNull();
    // none covers both a missing value and an empty list.
    const bool none = !rows || rows->isEmpty();
    if (!none) {
        // One instant serves the whole pass, so every row measures its age from the same now.
        const DateTime now = DateTime::now();
        for (const QJsonObject& row : *rows) {
            auto* item = new NotificationItem(NotificationsScreenState::itemFor(row, now), scroll_->widget());
            // Inserting at count - 1 keeps the final stretch last and keeps the rows in the order
            // of the JSON list.
            listLayout_->insertWidget(listLayout_->count() - 1, item);
            items_.append(item);
        }
    }
    // The empty view fills the area (centred); the rows sit at its top.
    empty_->setVisible(none);
    // With no rows, the last stretch gets factor 0 and the visible empty view (factor 1) fills the
    // area, centring its content; with rows, the stretch gets 1 and the hidden empty view takes no
    // space, so the rows pack at the top.
    listLayout_->setStretch(listLayout_->count() - 1, none ? 0 : 1);
    body_->setCurrentIndex(2);
}

void NotificationsScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    // F5 reloads whatever the page shows (the list area takes it itself when focused).
    if (event->key() == Qt::Key_F5) {
        state_->refresh();
        return;
    }
    // All other keys get the default handling.
    QWidget::keyPressEvent(event);
}

// Both the back button and Escape leave to the profile route.
void NotificationsScreen::goBack() { kit::leavePage(this, AppRoutes::profile); }

}  // namespace korvanta
