/*
 * Builds the feed tab as one column: app bar, filter segments, a hint line, a chat and SOS card, a
 * status line, and a stacked list area whose pages are a skeleton, an error view, an empty view
 * and a scrolling card list. The constructor wires buttons and FeedScreenState signals, and render
 * reads every provider through consumer_, which is built with render as its callback. render picks
 * the stack page, and renderList rebuilds cards only when the posts, viewer position or user
 * changed, keeping the scroll offset. Cards are built in batches as scrolling nears the bottom,
 * and every deferred callback holds a QPointer so it does nothing once the screen is gone.
 */
#include "features/feed/presentation/screens/feed_screen.h"

#include "core/service_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "features/feed/presentation/utils/feed_format.h"
#include "features/feed/presentation/utils/feed_links.h"
#include "features/feed/presentation/widgets/feed_icons.h"
#include "features/feed/presentation/widgets/feed_overlay.h"
#include "features/feed/presentation/widgets/feed_sheets.h"
#include "features/feed/presentation/widgets/fuel_post_card.h"
#include "platform/router/navigator.h"
#include "shared/navigation/app_routes.h"
#include "shared/repositories/live_link.h"
#include "shared/widgets/kit_status_line.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/readable_width.h"
#include "shared/widgets/shell_tab_app_bar.h"
#include "shared/widgets/skeleton_loaders.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace korvanta {

using feed_format::text;

namespace {

const QColor kField(palette::input);
const QColor kSecondaryText(palette::secondaryText);
const QColor kAccent(palette::primary);
const QColor kMuted(palette::mutedText);

// Tints the feed icon with the given colour at 18x18 and returns the same button, so it can wrap a
// make*Button call in one expression.
QPushButton* iconButton(QPushButton* button, FeedIcon icon, const QColor& color) {
    button->setIcon(feedIcon(icon, color));
    button->setIconSize(QSize(18, 18));
    return button;
}

}  // namespace

FeedScreen::FeedScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container),
      container_(container),
      consumer_(container, this, &FeedScreen::render) {
    setObjectName(QStringLiteral("FeedScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = bareColumn(this);

    // No search: the feed has nothing to search in, so the bar shows no icon that would do
    // nothing.
    column->addWidget(new ShellTabAppBar(text(QString::fromLatin1(kTitleKey)), nullptr, {}));

    // Filter bar.
    auto* barHolder = new QWidget(this);
    auto* barMargins = new QHBoxLayout(barHolder);
    barMargins->setContentsMargins(16, 8, 16, 8);
    auto* bar = new QFrame(barHolder);
    bar->setObjectName(QStringLiteral("feedFilterBar"));
    bar->setFixedHeight(44);
    kit::setLook(bar, Look::FeedFilterBar);
    auto* segments = bareRow(bar);
    for (FeedFilter filter : kFeedFilters) {
        auto* segment = new QPushButton(text(feedFilterLabelKey(filter)), bar);
        // mid(5) drops the first five characters of the label key, so a key such as feed.station
        // yields the object name feedFilter_station.
        segment->setObjectName(QStringLiteral("feedFilter_") + feedFilterLabelKey(filter).mid(5));
        segment->setCursor(Qt::PointingHandCursor);
        // Never narrower than its label: on a narrow window the longer labels take more room.
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // state_ is the connection context, so the lambda is dropped if the state object is
        // destroyed before the button.
        connect(segment, &QPushButton::clicked, state_, [this, filter] { state_->selectFilter(filter); });
        // Each segment's share of the bar follows its label (at the chosen, bold weight), so a
        // long label keeps its letters in a narrow window while a short one gives up room.
        QFont bold = segment->font();
        bold.setPixelSize(13);
        bold.setWeight(QFont::DemiBold);
        // The stretch factor is the bold label's pixel width plus 24. A 60 px label gets 84 and a
        // 36 px label gets 60, so the first takes 84/144 of the bar's width.
        segments->addWidget(segment, QFontMetrics(bold).horizontalAdvance(segment->text()) + 24);
        kit::setLook(segment, Look::FeedFilterSegment);
        filterButtons_.append(segment);
    }
    barMargins->addWidget(bar);
    column->addWidget(barHolder);
    // The rows above the list keep the cards' column on a wide window.
    ReadableWidth::keepColumn(barHolder);

    // Hint line.
    auto* hintRow = new QWidget(this);
    auto* hintLine = new QHBoxLayout(hintRow);
    hintLine->setContentsMargins(18, 2, 18, 2);
    hintLine->setSpacing(6);
    hintLine->addWidget(new FeedIconView(FeedIcon::info, 14, kMuted, hintRow));
    // Starts empty; render fills it with the current filter's hint through setFullText.
    hint_ = makeElidedLabel(QString(), 1, 12, kSecondaryText, false, hintRow);
    hint_->setObjectName(QStringLiteral("feedHint"));
    hintLine->addWidget(hint_, 1);
    column->addWidget(hintRow);
    ReadableWidth::keepColumn(hintRow);

    // Chat card.
    auto* cardHolder = new QWidget(this);
    auto* cardMargins = new QVBoxLayout(cardHolder);
    cardMargins->setContentsMargins(16, 8, 16, 8);
    auto* chatCard = new QFrame(cardHolder);
    chatCard->setObjectName(QStringLiteral("feedChatCard"));
    kit::setLook(chatCard, Look::FeedChatCard);
    auto* chatColumn = new QVBoxLayout(chatCard);
    chatColumn->setContentsMargins(12, 12, 12, 12);
    chatColumn->setSpacing(4);
    auto* promoTitle = makePlainLabel(text(QStringLiteral("feed.chat_promo_title")), 13, Qt::white, true, chatCard);
    promoTitle->setWordWrap(true);
    chatColumn->addWidget(promoTitle);
    auto* promoText = makePlainLabel(text(QStringLiteral("feed.chat_promo_subtitle")), 12, kSecondaryText, false, chatCard);
    promoText->setWordWrap(true);
    chatColumn->addWidget(promoText);
    auto* chatButtons = new QHBoxLayout;
    chatButtons->setSpacing(8);
    chatButton_ = iconButton(makeOutlinedButton(text(QStringLiteral("feed.chat_open_button")), chatCard), FeedIcon::forum, kAccent);
    chatButton_->setObjectName(QStringLiteral("feedOpenChat"));
    sosButton_ = iconButton(makeFilledButton(text(QStringLiteral("feed.sos_button")), chatCard), FeedIcon::sos, Qt::white);
    sosButton_->setObjectName(QStringLiteral("feedSos"));
    chatButtons->addWidget(chatButton_, 1);
    chatButtons->addWidget(sosButton_, 1);
    chatColumn->addSpacing(6);
    chatColumn->addLayout(chatButtons);
    cardMargins->addWidget(chatCard);
    column->addWidget(cardHolder);
    ReadableWidth::keepColumn(cardHolder);
    connect(chatButton_, &QPushButton::clicked, this, [this] { push(AppRoutes::chat); });
    // The state decides what SOS needs; it may answer with sosDialogRequested, handled further
    // down.
    connect(sosButton_, &QPushButton::clicked, state_, &FeedScreenState::startSosRequest);

    // Why the list is not fresh: no connection, or a refresh that failed. The posts stay.
    QLabel* statusText = makePlainLabel(QString(), 12, Qt::white, false);
    statusText->setObjectName(QStringLiteral("feedStatusText"));
    const kit::StatusLine status = kit::buildStatusLine(
        this, QStringLiteral("feedStatus"), new FeedIconView(FeedIcon::cloudOff, 16, kSecondaryText), statusText,
        {AppTheme::darkTheme().colors.error, QMargins(16, 0, 16, 4)});
    // showsStatus reports the holder's visibility, and renderStatus toggles it. The frame and text
    // are kept for direct access.
    statusRow_ = status.frame;
    statusText_ = status.text;
    statusHolder_ = status.holder;
    column->addWidget(statusHolder_);
    ReadableWidth::keepColumn(statusHolder_);

    // The list area.
    auto* area = new QWidget(this);
    // Pages are added as skeleton, error, empty, list. render switches pages by widget, so this
    // order only matters for which page shows first.
    stack_ = new QStackedLayout(area);
    skeleton_ = new FeedSkeletonLoader(area);
    ReadableWidth::keepColumn(skeleton_);
    stack_->addWidget(skeleton_);

    errorView_ = new QWidget(area);
    errorView_->setObjectName(QStringLiteral("feedError"));
    auto* errorColumn = new QVBoxLayout(errorView_);
    errorColumn->addStretch();
    errorColumn->addWidget(new FeedIconView(FeedIcon::cloudOff, 48, kMuted, errorView_), 0, Qt::AlignHCenter);
    errorText_ = makePlainLabel(QString(), 14, kSecondaryText, false, errorView_);
    errorText_->setObjectName(QStringLiteral("feedErrorText"));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    errorColumn->addWidget(errorText_);
    auto* retry = makeFlatButton(text(QStringLiteral("common.retry")), errorView_);
    retry->setObjectName(QStringLiteral("feedErrorRetry"));
    connect(retry, &QPushButton::clicked, state_, &FeedScreenState::refresh);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    stack_->addWidget(errorView_);

    emptyView_ = new QWidget(area);
    emptyView_->setObjectName(QStringLiteral("feedEmpty"));
    // Lets eventFilter turn an upward wheel pull over the empty view into a refresh, as on the
    // list.
    emptyView_->installEventFilter(this);
    auto* emptyColumn = new QVBoxLayout(emptyView_);
    emptyColumn->setContentsMargins(40, 80, 40, 0);
    emptyColumn->setSpacing(12);
    QColor faded = kAccent;
    faded.setAlphaF(0.5f);
    emptyColumn->addWidget(new FeedIconView(FeedIcon::station, 64, faded, emptyView_), 0, Qt::AlignHCenter);
    auto* emptyTitle = makePlainLabel(text(QStringLiteral("feed.empty_title")), 18, Qt::white, true, emptyView_);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setWordWrap(true);
    emptyColumn->addWidget(emptyTitle);
    auto* emptyText = makePlainLabel(text(QStringLiteral("feed.empty_subtitle")), 14, kSecondaryText, false, emptyView_);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyColumn->addWidget(emptyText);
    auto* emptyRetry = iconButton(makeFlatButton(text(QStringLiteral("common.retry")), emptyView_), FeedIcon::refresh, kAccent);
    emptyRetry->setObjectName(QStringLiteral("feedEmptyRetry"));
    connect(emptyRetry, &QPushButton::clicked, state_, &FeedScreenState::refresh);
    emptyColumn->addWidget(emptyRetry, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    stack_->addWidget(emptyView_);

    list_ = new QScrollArea(area);
    list_->setObjectName(QStringLiteral("feedList"));
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::setLook(list_, Look::FeedList);
    auto* listHolder = new QWidget;
    listColumn_ = new QVBoxLayout(listHolder);
    // The 100 px bottom margin leaves room under the last card. The trailing stretch keeps cards
    // at the top, and appendCards inserts just before it.
    listColumn_->setContentsMargins(0, 0, 0, 100);
    listColumn_->setSpacing(0);
    listColumn_->addStretch();
    list_->setWidget(listHolder);
    // Wheel events reach the viewport, not the scroll area, so the pull-to-refresh filter sits
    // there.
    list_->viewport()->installEventFilter(this);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &FeedScreen::maybeGrow);
    // Both signals call maybeGrow, so a scroll or a change in content height can start the next
    // batch.
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &FeedScreen::maybeGrow);
    stack_->addWidget(list_);
    column->addWidget(area, 1);

    connect(state_, &FeedScreenState::noticeRequested, this, &FeedScreen::showNotice);
    connect(state_, &FeedScreenState::pushRequested, this, &FeedScreen::push);
    connect(state_, &FeedScreenState::stationPickerRequested, this, [this] {
        feed_sheets::openStationPicker(this, container_);
    });
    connect(state_, &FeedScreenState::sosDialogRequested, this, [this](const ChatRoom& room) {
        // The sheet's callback may run after this screen is destroyed. The guard turns that case
        // into a no-op, and room is copied into the lambda.
        QPointer<FeedScreen> self(this);
        feed_sheets::openSosDialog(this, room, [self, room](QString fuel, QString priority, QString note) {
            if (self) self->state_->sendSos(room, fuel, priority, note);
        });
    });
    // Called once here so the stack shows the right page before any provider changes.
    render();
}

// Uses isHidden rather than isVisible, so the answer holds even while the screen itself is not
// shown.
bool FeedScreen::showsStatus() const { return !statusHolder_->isHidden(); }

QList<FuelPostCard*> FeedScreen::cards() const {
    // Only direct children of the list holder count. Cards detached in renderList are unparented
    // first, so they drop out of this list at once.
    return list_->widget()->findChildren<FuelPostCard*>(QString(), Qt::FindDirectChildrenOnly);
}

void FeedScreen::render() {
    // Watched only so that its changes call render again; its value is not used here.
    consumer_.watch(feedRealtimeProvider);
    const bool linkLost = consumer_.watch(feedLinkLostProvider);
    const FeedFilter filter = consumer_.watch(feedFilterProvider);
    const auto station = consumer_.watch(feedSelectedStationProvider);
    const AsyncValue<QList<FuelPost>> posts = consumer_.watch(liveFeedPostsProvider);
    const AsyncValue<std::optional<DevicePosition>> position = consumer_.watch(feedViewerPositionProvider);

    for (qsizetype i = 0; i < filterButtons_.size(); ++i) {
        const bool chosen = kFeedFilters[size_t(i)] == filter;
        kit::setLookState(filterButtons_[i], chosen ? "on" : "off");
        filterButtons_[i]->setProperty("chosen", chosen);
    }
    hint_->setFullText(state_->filterHint());

    // The station is part of the choice only under the station filter, so picking a station while
    // another filter is active does not count as a new choice.
    const std::pair<FeedFilter, std::optional<FeedStationChoice>> choice{filter, filter == FeedFilter::station ? station : std::nullopt};
    std::optional<DevicePosition> viewer;
    if (const auto* value = position.valueOrNull()) viewer = *value;

    // A refresh of the same choice keeps what is on screen; a new choice waits with the skeleton.
    const bool sameChoice = shownChoice_ && *shownChoice_ == choice;
    // The posts on screen count as current only when they were rendered for this same choice and
    // the list or empty page is showing.
    const bool showingPosts = sameChoice && (view_ == View::list || view_ == View::empty);
    // A failure counts only after loading ends. It reaches the status line only when posts stay on
    // screen; otherwise the error view reports it.
    const std::exception_ptr failure = !posts.isLoading() && posts.hasError() ? posts.error() : nullptr;
    renderStatus(linkLost, showingPosts ? failure : nullptr);
    // While loading, a stored value for the same choice falls through and is shown. With no value,
    // the skeleton appears unless earlier posts for this choice are showing, which are then left
    // as they are.
    if (posts.isLoading() && !(posts.hasValue() && sameChoice && view_ != View::error)) {
        if (!showingPosts) {
            view_ = View::skeleton;
            stack_->setCurrentWidget(skeleton_);
        }
        return;
    }
    if (failure) {
        // A failed refresh keeps the posts on screen; the status line says why, and the list is
        // fetched again by itself once the backend answers (the feed's channel joins again).
        if (showingPosts) {
            return;
        }
        view_ = View::error;
        errorText_->setText(isNoConnectionFailure(failure) ? text(QStringLiteral("common.offline_retry"))
                                                           : feed_format::errorMessage(failure));
        stack_->setCurrentWidget(errorView_);
        // The error page explains the failure itself, so the status line is hidden.
        statusHolder_->hide();
        // Clearing the choice makes the next load for this filter count as new, so it shows the
        // skeleton instead of keeping the error page.
        shownChoice_.reset();
        return;
    }
    const QList<FuelPost>* value = posts.valueOrNull();
    // Neither loading, failed nor valued: nothing new to show, so the current page stays.
    if (!value) return;
    shownChoice_ = choice;
    if (value->isEmpty()) {
        view_ = View::empty;
        stack_->setCurrentWidget(emptyView_);
        // Cleared so a later non-empty list is never mistaken for the posts already on screen.
        shownPosts_.clear();
        return;
    }
    renderList(*value, viewer);
}

void FeedScreen::renderStatus(bool linkLost, std::exception_ptr failure) {
    QString message;
    if (failure && !isNoConnectionFailure(failure)) {
        message = text(QStringLiteral("feed.refresh_failed"), {{QStringLiteral("reason"), feed_format::errorMessage(failure)}});
    } else if (failure || linkLost) {
        message = text(QStringLiteral("common.offline_retry"));
    }
    statusText_->setText(message);
    // Any message is suppressed while the error page is up, since that page already explains the
    // failure.
    statusHolder_->setVisible(!message.isEmpty() && view_ != View::error);
}

void FeedScreen::renderList(const QList<FuelPost>& posts, const std::optional<DevicePosition>& viewer) {
    const std::optional<QString> user = state_->currentUserId();
    // The viewer position and user are compared too, because cards are built from the viewer
    // position and own posts get different actions.
    const bool unchanged = view_ == View::list && posts == shownPosts_ && viewer == shownViewer_ && user == shownUser_;
    view_ = View::list;
    stack_->setCurrentWidget(list_);
    if (unchanged) return;
    shownPosts_ = posts;
    shownViewer_ = viewer;
    shownUser_ = user;
    // Rebuilds at least as many cards as existed before, so the saved scroll offset still lands
    // inside content. If 45 cards were built and the batch is smaller, 45 are rebuilt, or fewer if
    // the new list is shorter.
    const int keep = std::max(builtCards_, kCardBatch);
    // The driver's place in the list survives the refresh: the old cards go without handing
    // their focus to a new card (which would scroll the list to it).
    QScrollBar* bar = list_->verticalScrollBar();
    const int position = bar->value();
    if (list_->widget()->isAncestorOf(QApplication::focusWidget())) {
        // Moving focus to the scroll area first means deleting a focused card hands focus to no
        // other card.
        list_->setFocus(Qt::OtherFocusReason);
    }
    for (FuelPostCard* card : cards()) {
        card->hide();
        card->setParent(nullptr);
        // Hidden and unparented now so they leave the layout and cards() at once. Destruction
        // waits for the event loop.
        card->deleteLater();
    }
    while (listColumn_->count() > 0) {
        // Removes every item, including the old stretch, before a fresh stretch is added.
        delete listColumn_->takeAt(0);
    }
    listColumn_->addStretch();
    builtCards_ = 0;
    appendCards(std::min<int>(keep, int(posts.size())));
    // Resizing the holder updates the scroll range, so the restored value is not clamped to the
    // old range.
    list_->widget()->adjustSize();
    bar->setValue(position);
}

FuelPostCard* FeedScreen::makeCard(const FuelPost& post) {
    // cardValues reads shownViewer_, so renderList must store the new viewer before calling
    // appendCards.
    FuelPostCardData data = state_->cardValues(post, shownViewer_);
    QPointer<FeedScreen> self(this);
    // Each callback copies the post and checks the guard, because a card can outlive the screen
    // until its deferred deletion.
    data.onHelpful = [self, post] { if (self) self->state_->vote(post, QStringLiteral("helpful")); };
    data.onNotHelpful = [self, post] { if (self) self->state_->vote(post, QStringLiteral("not_helpful")); };
    data.onComments = [self, post] { if (self) self->openComments(post); };
    data.onShare = [self, post] { if (self) self->state_->share(post); };
    data.onReport = [self, post] { if (self) self->openReport(post); };
    data.onAuthorTap = [self, post] { if (self) self->state_->openAuthor(post); };
    data.onStationTap = [self, post] { if (self) self->state_->openStation(post); };
    // An own post gets a delete action and any other post a block action, never both.
    const bool own = shownUser_ && post.userId == *shownUser_;
    if (own) {
        data.onDelete = [self, post] { if (self) self->state_->deletePost(post); };
    } else {
        data.onBlockUser = [self, post] { if (self) self->confirmBlock(post); };
    }
    QNetworkAccessManager* network = nullptr;
    // Reading the network manager may throw. The card is then built with a null manager instead of
    // failing.
    try {
        network = container_.read(networkManagerProvider);
    } catch (...) {
        network = nullptr;
    }
    auto* card = new FuelPostCard(std::move(data), network);
    return card;
}

void FeedScreen::appendCards(int count) {
    QWidget* holder = list_->widget();
    // Clamped to the posts still unbuilt, so asking for more than remain just builds the rest.
    const int end = std::min<int>(builtCards_ + count, int(shownPosts_.size()));
    for (; builtCards_ < end; ++builtCards_) {
        auto* wrapper = makeCard(shownPosts_[builtCards_]);
        wrapper->setParent(holder);
        // Outer margins 16 at the sides and 6 above and below.
        listColumn_->insertWidget(listColumn_->count() - 1, wrapper);
        wrapper->setContentsMargins(0, 0, 0, 0);
    }
    listColumn_->setContentsMargins(16, 6, 16, 100);
    listColumn_->setSpacing(12);
}

void FeedScreen::maybeGrow() {
    // Grows only the list page, and only while some posts have no card yet.
    if (view_ != View::list || builtCards_ >= shownPosts_.size()) return;
    QScrollBar* bar = list_->verticalScrollBar();
    // Grows when less than one viewport of content remains below. With maximum 2000, value 1500
    // and a 600 px viewport, 500 < 600, so a batch is added.
    if (bar->maximum() - bar->value() < list_->viewport()->height()) {
        // Deferred so the append runs outside the scroll bar's signal. The range change it causes
        // calls maybeGrow again until the viewport is filled.
        QTimer::singleShot(0, this, [this] { appendCards(kCardBatch); });
    }
}

void FeedScreen::buildAllCards() {
    // Builds a card for every remaining post in one call; appendCards clamps the count.
    appendCards(int(shownPosts_.size()));
}

void FeedScreen::refreshFromPull() {
    state_->refresh();
}

bool FeedScreen::eventFilter(QObject* watched, QEvent* event) {
    // A wheel or trackpad pull past the top of the list, or of the empty view, fetches again.
    if (event->type() == QEvent::Wheel && (watched == list_->viewport() || watched == emptyView_)) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The empty view has no scroll position, so it always counts as the top.
        const bool atTop = watched == emptyView_ || list_->verticalScrollBar()->value() == 0;
        // A positive y delta is an upward pull. Momentum events are skipped so an inertial fling
        // after scrolling up does not refresh.
        if (atTop && wheel->angleDelta().y() > 0 && wheel->phase() != Qt::ScrollMomentum) {
            refreshFromPull();
        }
    }
    // The event is never consumed, so normal wheel scrolling still happens.
    return QWidget::eventFilter(watched, event);
}

void FeedScreen::openComments(const FuelPost& post) {
    feed_sheets::openCommentsSheet(this, container_, post);
}

void FeedScreen::openReport(const FuelPost& post) {
    QPointer<FeedScreen> self(this);
    const QString support = container_.read(feedLinksProvider).supportEmail;
    // Copied before the dialog opens, so the callbacks hold their own values rather than a
    // reference to the post.
    const QString postId = post.id;
    feed_sheets::openPostReportDialog(this, container_, post, [self, support, postId](const QString& details) {
        if (!self) return;
        // The notice's action can run later than the report callback, so it gets its own guard,
        // checked again when tapped.
        QPointer<FeedScreen> screen = self;
        showFeedNotice(
            self, text(QStringLiteral("feed.report_sent")), text(QStringLiteral("settings.support")),
            [screen, support, postId, details] {
                if (screen) {
                    screen->state_->openLink(feed_sheets::reportFollowUpMail(support, postId, details).toString(QUrl::FullyEncoded));
                }
            },
            true);
    });
}

void FeedScreen::confirmBlock(const FuelPost& post) {
    // The question runs as a coroutine owned by questions_; askToBlock takes the post by value, so
    // it keeps its own copy across the wait.
    questions_.launch(askToBlock(post, feedConfirmFace(text(QStringLiteral("common.block_user_title")),
                                                       text(QStringLiteral("common.block_user_body_feed")),
                                                       text(QStringLiteral("common.cancel")),
                                                       text(QStringLiteral("common.block_user_confirm")))));
}

Task<void> FeedScreen::askToBlock(FuelPost post, ConfirmFace face) {
    const bool confirmed = co_await ConfirmDialog::ask(this, face);
    // Only a confirmed answer blocks the author. A declined or closed dialog does nothing.
    if (confirmed) state_->blockAuthor(post);
}

void FeedScreen::showNotice(const QString& message) {
    showFeedNotice(this, message);
}

void FeedScreen::push(const QString& location) {
    // With no router above this widget, the push is silently skipped.
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->push(location);
    }
}

}  // namespace korvanta
