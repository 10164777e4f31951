/*
 * Builds the administrators' moderation page: a bar with back and refresh, three tabs counting
 * chat, post and station reports, and a stack that switches between a loading pane, an error text
 * and three report lists. All data comes from a ModerationScreenState (state_). Its changed signal
 * re-runs render, which rebuilds every list's cards from the state's rows. Clicking a card opens a
 * details sheet, whose review button chains to an action sheet; the chosen action goes back to the
 * state through resolve or the state's resolveChatReport. Callbacks that can outlive a click hold
 * the screen through a QPointer and do nothing once it is gone.
 */
#include "features/admin/presentation/screens/moderation_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "shared/widgets/community_overlays.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/readable_width.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

namespace {

QString t(const QString& key) { return platform::i18n::tr(key); }

const QColor kOrange(palette::primary);
const QColor kText = QColor::fromRgba(palette::white);
const QColor kSecondary = QColor::fromRgba(palette::secondaryText);

// A plain-text label in `style` on a transparent ground.
QLabel* plainLabel(const QString& text, const TextStyle& style, QWidget* parent) {
    return kit::styledLabel(text, style, parent, TextGround::clear);
}

// The ground of a report's content box: its kind's colour at 8 %.
QColor boxTint(QRgb colour) {
    QColor tint = QColor::fromRgba(colour);
    // 0.08 × 255 = 20.4, rounded to an alpha of 20.
    tint.setAlpha(qRound(0.08 * 255));
    return tint;
}

// A card that reports a click.
class ReportCard : public QWidget {
public:
    // The styled-background attribute lets the look's stylesheet paint a plain QWidget, and strong
    // focus lets Tab reach the card so the keys below can reach it.
    explicit ReportCard(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("reportCard"));
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        kit::setLook(this, Look::ModerationReportCard);
    }
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Fires only when the release lands inside the card, so pressing and then dragging off the
        // card cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
            onClick();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Return, Enter and Space act like a click and are consumed; any other key, or any key
        // when no handler is set, goes on to QWidget.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onClick) {
            onClick();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// The chip's text and colour both come from the state's mapping of the reason code; the colour is
// used for the text and is also passed to the look.
QWidget* reasonChip(const QString& reason, QWidget* parent) {
    const QColor color = ModerationScreenState::reasonColor(reason);
    auto* chip = plainLabel(ModerationScreenState::reasonLabel(reason),
                            TextStyle{10, 600, color}, parent);
    chip->setObjectName(QStringLiteral("reasonChip"));
    kit::setLook(chip, Look::ModerationReasonChip, color);
    return chip;
}

// The first line of a card: icon, "reported by: name" and the time.
QWidget* reporterLine(const QJsonObject& row, CommunityIcon icon, const QString& unknownName, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new CommunityIconView(icon, 16, QColor(palette::secondaryText), line));
    // An empty name falls back to the caller's unknownName, which chat and post cards pass
    // untranslated and station cards pass translated.
    const QString name = ModerationScreenState::nestedText(row, QStringLiteral("reporter"), QStringLiteral("display_name"));
    auto* who = plainLabel(t(QStringLiteral("admin.reported_by")) + QStringLiteral(": ") + (name.isEmpty() ? unknownName : name),
                           TextStyle{12, 0, kSecondary}, line);
    who->setObjectName(QStringLiteral("reportReporter"));
    layout->addWidget(who, 1);
    const QString time = ModerationScreenState::formatReportTime(row.value(QLatin1String("created_at")));
    // The time label is left out when the state gives no text for created_at.
    if (!time.isEmpty()) {
        auto* timeLabel = plainLabel(time, TextStyle{11, 0, kSecondary}, line);
        timeLabel->setObjectName(QStringLiteral("reportTime"));
        layout->addWidget(timeLabel);
    }
    return line;
}

// Shows the reason chip, then the details elided on one line to 240 pixels with the full text as a
// tooltip; without details, a stretch keeps the chip on the left.
QWidget* reasonLine(const QJsonObject& row, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QJsonValue reason = row.value(QLatin1String("reason"));
    // A missing or non-string reason is shown as "unknown".
    layout->addWidget(reasonChip(reason.isString() ? reason.toString() : QStringLiteral("unknown"), line));
    const QString details = row.value(QLatin1String("details")).toString();
    if (!details.isEmpty()) {
        auto* label = plainLabel(QString(), TextStyle{.size = 11, .weight = 0, .color = kSecondary, .italic = true}, line);
        // simplified() folds newlines and runs of spaces into single spaces before eliding.
        label->setText(label->fontMetrics().elidedText(details.simplified(), Qt::ElideRight, 240));
        label->setToolTip(details);
        layout->addWidget(label, 1);
    } else {
        layout->addStretch(1);
    }
    return line;
}

// A report's card: the reporter on top, then what the caller adds to `column`, then (from
// finishReportCard) the reason; a click or Enter opens the report's details.
ReportCard* startReportCard(const QJsonObject& row, CommunityIcon icon, const QString& unknownName, QVBoxLayout** column,
                            QWidget* parent) {
    auto* card = new ReportCard(parent);
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(12, 12, 12, 12);
    (*column)->setSpacing(8);
    (*column)->addWidget(reporterLine(row, icon, unknownName, card));
    return card;
}

// The row is captured by value, so the details sheet shows the row as it was when the card was
// built; the QPointer drops clicks that arrive after the screen is gone.
void finishReportCard(ReportCard* card, QVBoxLayout* column, const QJsonObject& row, ModerationScreen* screen, bool isChat,
                      bool isStation) {
    column->addWidget(reasonLine(row, card));
    const QPointer<ModerationScreen> self(screen);
    card->onClick = [self, row, isChat, isStation] {
        if (self) self->showReportDetails(row, isChat, isStation);
    };
}

// Caps the height at maxLines lines plus 4 pixels, so longer text is cut off rather than elided; a
// line spacing of 17 with 4 lines gives 72 pixels.
QLabel* boxText(const QString& text, const TextStyle& style, int maxLines, QWidget* parent) {
    auto* label = plainLabel(text, style, parent);
    label->setWordWrap(true);
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * maxLines + 4);
    return label;
}

// The caller fills the box through box->layout(); the colour goes to the look, which paints the
// ground.
QWidget* tintedBox(const QColor& background, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("reportContentBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    kit::setLook(box, Look::ModerationTintedBox, background);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    return box;
}

}  // namespace

// Builds the fixed widget tree once; after that, state changes only rewrite the tab texts, switch
// pages and rebuild cards in render.
ModerationScreen::ModerationScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container) {
    auto* layout = kit::screenColumn(this, QStringLiteral("ModerationScreen"));

    auto* bar = kit::surfaceBar(this, QStringLiteral("moderationAppBar"));
    auto* barLayout = bareColumn(bar);
    {
        QHBoxLayout* row = kit::backBarRow(bar, QStringLiteral("moderationBack"), QMargins(4, 6, 8, 2), this, [this] { goBack(); });
        auto* title = plainLabel(t(QString::fromLatin1(kTitleKey)), TextStyle{20, 700, kText}, bar);
        title->setObjectName(QStringLiteral("pendingTitle"));
        row->addWidget(title, 1);
        auto* refresh = new QToolButton(bar);
        refresh->setObjectName(QStringLiteral("moderationRefresh"));
        refresh->setIcon(communityIcon(CommunityIcon::refresh, Qt::white));
        refresh->setIconSize(QSize(22, 22));
        refresh->setAutoRaise(true);
        refresh->setToolTip(t(QStringLiteral("common.retry")));
        kit::setLook(refresh, Look::PlainToolButton);
        // Refresh, like a pull on any of the lists, asks the state to load all three lists again.
        connect(refresh, &QToolButton::clicked, state_, &ModerationScreenState::loadReports);
        row->addWidget(refresh);
        barLayout->addLayout(row);
    }
    // The tabs keep the page's reading column on a wide window.
    auto* tabsRow = new QWidget(bar);
    auto* tabsLayout = new QHBoxLayout(tabsRow);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabBar(tabsRow);
    tabs_->setObjectName(QStringLiteral("moderationTabs"));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    kit::setLook(tabs_, Look::ModerationTabs);
    // Three empty tabs; render sets their texts together with the counts.
    for (int i = 0; i < 3; ++i) {
        tabs_->addTab(QString());
    }
    tabsLayout->addWidget(tabs_);
    barLayout->addWidget(tabsRow);
    ReadableWidth::keepColumn(tabsRow);
    layout->addWidget(bar);

    // The order in which pages are added matters: render picks 0 for loading, 1 for the error and
    // 2 for the lists.
    body_ = new QStackedWidget(this);
    body_->addWidget(kit::loadingPane(body_, 32, kOrange));
    errorLabel_ = plainLabel(QString(), TextStyle{14, 0, kSecondary}, body_);
    errorLabel_->setContentsMargins(24, 24, 24, 24);
    errorLabel_->setObjectName(QStringLiteral("moderationError"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    body_->addWidget(errorLabel_);
    pages_ = new QStackedWidget(body_);
    // One page per tab, in the tabs' order (chat, post, station), each holding an empty label and
    // a pull-to-refresh list.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(pages_);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto* empty = plainLabel(t(QStringLiteral("admin.no_pending_reports")),
                                 TextStyle{14, 0, kSecondary}, page);
        empty->setObjectName(QStringLiteral("moderationEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        pageLayout->addWidget(empty, 1);
        emptyLabels_[i] = empty;
        lists_[i] = new PullToRefreshArea(page);
        listLayouts_[i] = kit::scrollAreaColumn(lists_[i], QStringLiteral("moderationListHost"), QMargins(12, 12, 12, 12), 8);
        // The column ends with this stretch, and renderList inserts cards in front of it so they
        // stay at the top.
        listLayouts_[i]->addStretch(1);
        connect(lists_[i], &PullToRefreshArea::refreshRequested, state_, &ModerationScreenState::loadReports);
        pageLayout->addWidget(lists_[i], 1);
        pages_->addWidget(page);
    }
    body_->addWidget(pages_);
    layout->addWidget(body_, 1);
    // The tab index drives the page index directly, so tabs and pages must stay in the same order.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

    connect(state_, &ModerationScreenState::changed, this, &ModerationScreen::render);
    connect(state_, &ModerationScreenState::notice, this, [this](const QString& text) { showCommunityNotice(this, text); });
    connect(state_, &ModerationScreenState::navigateRequested, this, [this](const QString& location) {
        if (auto* router = platform::router::Navigator::routerOf(this)) {
            router->go(location);
        }
    });
    // Renders once so the tabs get their texts and the stack shows the state's current phase
    // before the first changed signal.
    render();
}

// An out-of-range tab gives an empty list instead of reading past cards_.
QList<QWidget*> ModerationScreen::cards(int tab) const { return tab >= 0 && tab < 3 ? cards_[tab] : QList<QWidget*>(); }

// The tab counts are updated on every change, even while loading or on error; the lists are
// rebuilt only when neither applies, and loading takes precedence over an error.
void ModerationScreen::render() {
    const int counts[3] = {static_cast<int>(state_->chatReports.size()), static_cast<int>(state_->postReports.size()),
                           static_cast<int>(state_->stationReports.size())};
    const char* keys[3] = {"admin.chat_reports", "admin.post_reports", "admin.station_reports"};
    for (int i = 0; i < 3; ++i) {
        // With three chat rows, the first tab reads its translated title followed by " (3)".
        tabs_->setTabText(i, t(QString::fromLatin1(keys[i])) + QStringLiteral(" (") + QString::number(counts[i]) + u')');
    }
    if (state_->isLoading) {
        body_->setCurrentIndex(0);
        return;
    }
    if (state_->errorText) {
        errorLabel_->setText(*state_->errorText);
        body_->setCurrentIndex(1);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        renderList(i);
    }
    body_->setCurrentIndex(2);
}

// Discards the tab's old cards and builds one card per row; std::exchange empties cards_[tab]
// before the loop, so the new cards are collected into an empty list.
void ModerationScreen::renderList(int tab) {
    const QList<QJsonObject>& rows =
        tab == 0 ? state_->chatReports : (tab == 1 ? state_->postReports : state_->stationReports);
    for (QWidget* card : std::exchange(cards_[tab], {})) {
        card->hide();
        // Hiding takes the card out of view now, while deleteLater waits for the event loop, so a
        // card still inside one of its own event handlers is not destroyed under it.
        card->deleteLater();
    }
    // Exactly one of the empty label and the list is visible.
    emptyLabels_[tab]->setVisible(rows.isEmpty());
    lists_[tab]->setVisible(!rows.isEmpty());
    QWidget* host = lists_[tab]->widget();
    for (const QJsonObject& row : rows) {
        QWidget* card = tab == 0 ? chatCard(row, host) : (tab == 1 ? postCard(row, host) : stationCard(row, host));
        // count() - 1 is the index of the trailing stretch, so each card goes just above it, in
        // row order.
        listLayouts_[tab]->insertWidget(listLayouts_[tab]->count() - 1, card);
        cards_[tab].append(card);
    }
}

// The message comes from the chat_messages join, and its author's name sits one join deeper, under
// users; a missing name shows as "Unknown".
QWidget* ModerationScreen::chatCard(const QJsonObject& row, QWidget* parent) {
    QVBoxLayout* column = nullptr;
    ReportCard* card = startReportCard(row, CommunityIcon::chatBubble, QStringLiteral("Unknown"), &column, parent);
    // Chat reports use the error colour, post reports the warning colour and station reports the
    // primary colour, each at 8 %.
    auto* box = tintedBox(boxTint(palette::error), card);
    const QJsonObject message = row.value(QLatin1String("chat_messages")).toObject();
    const QString author = message.value(QLatin1String("users")).toObject().value(QLatin1String("display_name")).toString();
    box->layout()->addWidget(plainLabel((author.isEmpty() ? QStringLiteral("Unknown") : author) + u':',
                                        TextStyle{11, 600, kSecondary}, box));
    auto* content = boxText(message.value(QLatin1String("content")).toString(),
                            TextStyle{13, 0, kText}, 4, box);
    content->setObjectName(QStringLiteral("reportContent"));
    box->layout()->addWidget(content);
    column->addWidget(box);
    finishReportCard(card, column, row, this, true, false);
    return card;
}

QWidget* ModerationScreen::postCard(const QJsonObject& row, QWidget* parent) {
    QVBoxLayout* column = nullptr;
    ReportCard* card = startReportCard(row, CommunityIcon::article, QStringLiteral("Unknown"), &column, parent);
    // A monospaced line of ids goes between the reporter line and the box, only when the state
    // gives one.
    const QString ids = ModerationScreenState::postIdsLine(row);
    if (!ids.isEmpty()) {
        auto* idsLabel = plainLabel(ids, TextStyle{.size = 10, .weight = 0, .color = kSecondary, .monospace = true}, card);
        idsLabel->setObjectName(QStringLiteral("reportIds"));
        column->addWidget(idsLabel);
    }
    auto* box = tintedBox(boxTint(palette::warning), card);
    const QString station = ModerationScreenState::nestedText(row, QStringLiteral("reported_post"), QStringLiteral("station_name"));
    // The station and status line appears only when there is a station name.
    if (!station.isEmpty()) {
        const QString status = ModerationScreenState::nestedText(row, QStringLiteral("reported_post"), QStringLiteral("fuel_status"));
        box->layout()->addWidget(plainLabel(station + QStringLiteral(" • ") + status,
                                            TextStyle{11, 600, kSecondary}, box));
    }
    const QString description = ModerationScreenState::nestedText(row, QStringLiteral("reported_post"), QStringLiteral("description"));
    if (!description.isEmpty()) {
        auto* content = boxText(description, TextStyle{13, 0, kText}, 4, box);
        content->setObjectName(QStringLiteral("reportContent"));
        box->layout()->addWidget(content);
    }
    // Keeps the box from collapsing when neither line is present.
    box->setMinimumHeight(16);
    column->addWidget(box);
    finishReportCard(card, column, row, this, false, false);
    return card;
}

QWidget* ModerationScreen::stationCard(const QJsonObject& row, QWidget* parent) {
    QVBoxLayout* column = nullptr;
    // Unlike the other cards, this one uses translated texts both for an unknown reporter and for
    // an unknown station.
    ReportCard* card = startReportCard(row, CommunityIcon::fuelPump, t(QStringLiteral("admin.unknown_user")), &column, parent);
    auto* box = tintedBox(boxTint(palette::primary), card);
    const QString name = ModerationScreenState::nestedText(row, QStringLiteral("reported_station"), QStringLiteral("name"));
    auto* nameLabel = plainLabel(name.isEmpty() ? t(QStringLiteral("admin.station_unknown")) : name,
                                 TextStyle{13, 700, kText}, box);
    nameLabel->setObjectName(QStringLiteral("reportStationName"));
    box->layout()->addWidget(nameLabel);
    // The place line is whatever stationPlaceLine builds from the joined station, capped at two
    // lines.
    const QString place = ModerationScreenState::stationPlaceLine(row);
    if (!place.isEmpty()) {
        auto* placeLabel = boxText(place, TextStyle{11, 0, kSecondary}, 2, box);
        placeLabel->setObjectName(QStringLiteral("reportStationPlace"));
        box->layout()->addWidget(placeLabel);
    }
    column->addWidget(box);
    finishReportCard(card, column, row, this, false, true);
    return card;
}

// Opens a sheet at 60 % of the height showing the reporter and author ids, the reason, any details
// and the reported content, followed by two buttons. Both buttons close the sheet first and act
// only after that through closeThen, so the dismissal or the action sheet starts once this sheet
// is gone.
void ModerationScreen::showReportDetails(const QJsonObject& row, bool isChat, bool isStation) {
    const ReportDetails details = ModerationScreenState::reportDetails(row, isChat, isStation);
    OverlaySheet* sheet = OverlaySheet::open(this, t(details.titleKey), 0.6);
    // When open gives no sheet, nothing is shown and no buttons are wired.
    if (!sheet) {
        return;
    }
    sheet->setObjectName(QStringLiteral("reportDetailsSheet"));
    // Dragged between 30 % and 90 % of the height.
    sheet->setDragRange(0.3, 0.9);
    auto* scroll = new QScrollArea(sheet->panel());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::setLook(scroll, Look::ClearScrollArea);
    QVBoxLayout* column = kit::scrollAreaColumn(scroll, QStringLiteral("reportDetailsContent"), QMargins(16, 4, 16, 8), 6);
    QWidget* content = scroll->widget();
    const auto caption = [&](const QString& text) {
        column->addWidget(plainLabel(text, TextStyle{12, 600, kSecondary}, content));
    };
    const auto idLine = [&](const QString& id, const QString& objectName) {
        auto* label = plainLabel(QStringLiteral("ID: ") + id, TextStyle{.size = 12, .weight = 0, .color = kText, .monospace = true}, content);
        label->setObjectName(objectName);
        // The ids are selectable so they can be copied.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(label);
    };
    caption(t(QStringLiteral("admin.reported_by")));
    idLine(details.reporterId, QStringLiteral("detailsReporterId"));
    caption(t(QStringLiteral("admin.author")));
    idLine(details.authorId, QStringLiteral("detailsAuthorId"));
    auto* reason = plainLabel(t(QStringLiteral("admin.reason")) + QStringLiteral(": ") + details.reason,
                              TextStyle{13, 600, QColor::fromRgba(palette::error)}, content);
    reason->setObjectName(QStringLiteral("detailsReason"));
    column->addWidget(reason);
    if (!details.details.isEmpty()) {
        auto* text = plainLabel(details.details, TextStyle{.size = 13, .weight = 0, .color = kSecondary, .italic = true}, content);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    caption(t(QStringLiteral("admin.hide_content")));
    auto* box = tintedBox(boxTint(palette::secondaryText), content);
    box->layout()->setContentsMargins(12, 12, 12, 12);
    auto* shown = plainLabel(details.content, TextStyle{14, 0, kText}, box);
    shown->setObjectName(QStringLiteral("detailsContent"));
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->layout()->addWidget(shown);
    column->addWidget(box);
    column->addStretch(1);
    scroll->setWidget(content);
    sheet->body()->addWidget(scroll, 1);

    auto* buttons = new QWidget(sheet->panel());
    auto* row2 = new QHBoxLayout(buttons);
    row2->setContentsMargins(16, 8, 16, 0);
    row2->setSpacing(12);
    auto* dismiss = new QPushButton(t(QStringLiteral("admin.dismiss_report")), buttons);
    dismiss->setObjectName(QStringLiteral("detailsDismiss"));
    kit::setLook(dismiss, Look::ModerationDismiss);
    auto* review = new QPushButton(t(QStringLiteral("admin.review_report")), buttons);
    review->setObjectName(QStringLiteral("detailsReview"));
    kit::setLook(review, Look::ModerationReview);
    row2->addWidget(dismiss, 1);
    row2->addWidget(review, 1);
    sheet->body()->addWidget(buttons);
    QPointer<ModerationScreen> self(this);
    // The sheet is the context object, so the connection ends with the sheet; the row is captured
    // by value.
    connect(dismiss, &QPushButton::clicked, sheet, [self, sheet, row, isChat] {
        sheet->closeThen([self, row, isChat] {
            if (self) self->resolve(row, isChat, QStringLiteral("dismissed"));
        });
    });
    connect(review, &QPushButton::clicked, sheet, [self, sheet, row, isChat] {
        sheet->closeThen([self, row, isChat] {
            if (self) self->showActionSheet(row, isChat);
        });
    });
}

// Offers dismiss ("dismissed") and hide ("resolved") for every report, plus a ban action for chat
// reports that have a ban target; the same actions can be reached again after the sheet has
// closed, guarded by the QPointer.
void ModerationScreen::showActionSheet(const QJsonObject& row, bool isChat) {
    OverlaySheet* sheet = OverlaySheet::open(this, t(QStringLiteral("admin.review_report")));
    if (!sheet) {
        return;
    }
    sheet->setObjectName(QStringLiteral("reportActionSheet"));
    QPointer<ModerationScreen> self(this);
    sheet->addAction(CommunityIcon::checkCircle, QColor(palette::success), t(QStringLiteral("admin.dismiss_report")),
                     t(QStringLiteral("admin.dismiss_desc")), [self, row, isChat] {
                         if (self) self->resolve(row, isChat, QStringLiteral("dismissed"));
                     });
    sheet->addAction(CommunityIcon::eyeOff, QColor(palette::warning), t(QStringLiteral("admin.hide_content")),
                     t(QStringLiteral("admin.hide_desc")), [self, row, isChat] {
                         if (self) self->resolve(row, isChat, QStringLiteral("resolved"));
                     });
    if (isChat) {
        // The ban target's first member is passed as the user to ban and its second as the room;
        // without a target, no ban action is offered.
        if (const auto target = ModerationScreenState::banTarget(row)) {
            const QString id = row.value(QLatin1String("id")).toString();
            const auto ban = *target;
            sheet->addAction(CommunityIcon::block, QColor(palette::error), t(QStringLiteral("admin.ban_user")),
                             t(QStringLiteral("admin.ban_desc")), [self, id, ban] {
                                 // Resolves the report as "resolved" with the ban, which the
                                 // backend applies only after the status update succeeds.
                                 if (self) self->state_->resolveChatReport(id, QStringLiteral("resolved"), ban.first, ban.second);
                             });
        }
    }
}

// Chat reports go to the chat resolution without a user to ban; all other reports, station reports
// included, go to the post resolution.
void ModerationScreen::resolve(const QJsonObject& row, bool isChat, const QString& status) {
    const QString id = row.value(QLatin1String("id")).toString();
    if (isChat) {
        state_->resolveChatReport(id, status);
    } else {
        state_->resolvePostReport(id, status);
    }
}

void ModerationScreen::goBack() { kit::leavePage(this, AppRoutes::profile); }

}  // namespace korvanta
