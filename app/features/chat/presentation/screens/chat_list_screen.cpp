/*
 * Builds and renders the chat list page from ChatListScreenState. A stack shows a skeleton while
 * the rooms load, an error pane with a retry button when loading failed, and otherwise the
 * content. The content holds a status line, SOS banner, search field, room rows, empty text and
 * selection bar. Every changed signal calls render. render picks the stack page, then rebuilds the
 * app bar and the rows only when the values they were built from differ. Taps, long presses and
 * sheet actions call back into the state for selection, pinning and hiding, or push room and SOS
 * locations on the router.
 */
#include "features/chat/presentation/screens/chat_list_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "core/utils/chat_localization.h"
#include "shared/widgets/community_overlays.h"
#include "features/feed/presentation/widgets/feed_sheets.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_status_line.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/notice_placement.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/readable_width.h"
#include "shared/widgets/shell_tab_app_bar.h"
#include "shared/widgets/skeleton_loaders.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

namespace {

QString t(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

// Unknown room types fall back to the chat bubble icon.
CommunityIcon iconForType(const QString& type) {
    if (type == QLatin1String("global")) return CommunityIcon::globe;
    if (type == QLatin1String("country") || type == QLatin1String("local")) return CommunityIcon::flag;
    if (type == QLatin1String("station")) return CommunityIcon::fuelPump;
    if (type == QLatin1String("direct")) return CommunityIcon::person;
    return CommunityIcon::chatBubble;
}

// Local and station rooms share the success colour; unknown types get the secondary text colour.
QColor colorForType(const QString& type) {
    if (type == QLatin1String("global")) return QColor::fromRgba(palette::primary);
    if (type == QLatin1String("country")) return QColor::fromRgba(palette::info);
    if (type == QLatin1String("local") || type == QLatin1String("station")) return QColor::fromRgba(palette::success);
    if (type == QLatin1String("direct")) return QColor::fromRgba(0xFFFF8A3D);
    return QColor::fromRgba(palette::secondaryText);
}

// Country and local rooms show the flag from flagEmoji for the room's country code; unknown types
// show a speech bubble.
QString markForRoom(const ChatRoom& room) {
    const QString& type = room.roomType;
    if (type == QLatin1String("direct")) return QStringLiteral("👤");
    if (type == QLatin1String("country") || type == QLatin1String("local")) return flagEmoji(room.countryCode);
    if (type == QLatin1String("global")) return QStringLiteral("🌐");
    if (type == QLatin1String("station")) return QStringLiteral("⛽");
    return QStringLiteral("💬");
}

QPushButton* textButton(const QString& text, QWidget* parent, const QString& objectName) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    kit::setLook(button, Look::ChatBarButton);
    return button;
}

QToolButton* iconButton(CommunityIcon icon, const QColor& color, const QString& tooltip, QWidget* parent,
                        const QString& objectName) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(communityIcon(icon, color));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    kit::setLook(button, Look::PlainToolButton);
    return button;
}

}  // namespace

ChatRoomTileData chatRoomTileData(const ChatRoomListItem& item, bool pinned, bool selectionMode, const DateTime& now) {
    // Subtitle choice: a direct room gets the direct text whatever its member count. Any other
    // room with fewer than one member (0 or less) gets the open-room text. Otherwise the members
    // text shows the count, so 12 fills "count" with "12".
    const ChatRoom& room = item.room;
    ChatRoomTileData data;
    data.icon = iconForType(room.roomType);
    data.color = colorForType(room.roomType);
    data.mark = markForRoom(room);
    data.title = ChatListScreenState::displayTitle(item);
    if (room.roomType == QLatin1String("direct")) {
        data.subtitle = t(QStringLiteral("chat.direct_subtitle"));
    } else if (room.membersCount < 1) {
        data.subtitle = t(QStringLiteral("chat.open_room_subtitle"));
    } else {
        data.subtitle = t(QStringLiteral("chat.members"), {{QStringLiteral("count"), QString::number(room.membersCount)}});
    }
    // A missing preview is passed on as an empty string.
    data.preview = ChatLocalization::preview(item.lastMessagePreview.value_or(QString()));
    data.time = ChatListScreenState::formatRoomTime(room.lastMessageAt, now);
    data.unreadCount = item.unreadCount;
    // An unread count of one or more picks the unread text, and anything lower the read text.
    data.unreadStateText = t(item.unreadCount >= 1 ? QStringLiteral("chat.unread_state") : QStringLiteral("chat.read_state"));
    data.pinned = pinned;
    // Long press is off in selection mode, where a tap already toggles the room.
    data.longPressEnabled = !selectionMode;
    return data;
}

ChatListScreen::ChatListScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container), container_(container) {
    setObjectName(QStringLiteral("ChatListScreen"));
    // The page paints its own dark ground over every pixel, so the shell's animated backdrop
    // (hidden beneath it) leaves it alone instead of repainting the rooms with every frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    // The order of pages matters: render shows index 0 for the skeleton and index 1 for the error
    // pane, so they are added as skeleton, error, then content.
    body_ = new QStackedWidget(this);
    auto* skeleton = new ChatListSkeletonLoader(body_);
    ReadableWidth::keepColumn(skeleton);
    body_->addWidget(skeleton);

    // Failure view.
    {
        const kit::MessagePane error =
            kit::messagePane(body_, QStringLiteral("chatListError"), CommunityIcon::cloudOff, t(QStringLiteral("chat.error")));
        errorView_ = error.pane;
        errorText_ = error.text;
        QVBoxLayout* column = error.column;
        auto* retry = textButton(t(QStringLiteral("common.retry")), errorView_, QStringLiteral("chatListRetry"));
        kit::setLook(retry, Look::ChatBarButtonAccent);
        connect(retry, &QPushButton::clicked, state_, &ChatListScreenState::reload);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    body_->addWidget(errorView_);

    // Content: SOS banner, search, list or empty text, selection bar.
    content_ = new QWidget(body_);
    auto* column = bareColumn(content_);

    // Why the list is not fresh; the rooms stay.
    QLabel* statusText = kit::styledLabel(QString(), TextStyle{12, 0, Qt::white}, nullptr, TextGround::clearFrameless);
    statusText->setObjectName(QStringLiteral("chatListStatusText"));
    const kit::StatusLine status = kit::buildStatusLine(
        content_, QStringLiteral("chatListStatus"),
        new CommunityIconView(CommunityIcon::cloudOff, 16, AppTheme::darkTheme().secondaryText), statusText,
        {AppTheme::darkTheme().colors.error, QMargins(16, 10, 16, 0)});
    statusHost_ = status.holder;
    statusText_ = status.text;
    column->addWidget(statusHost_);
    // The rows above the list and the selection bar keep the rooms' column on a wide window.
    ReadableWidth::keepColumn(statusHost_);

    auto* sos = new QWidget(content_);
    sos->setObjectName(QStringLiteral("chatSosBanner"));
    sos->setAttribute(Qt::WA_StyledBackground);
    kit::setLook(sos, Look::ChatSosBanner);
    {
        auto* row = new QHBoxLayout(sos);
        row->setContentsMargins(12, 10, 10, 10);
        row->setSpacing(10);
        row->addWidget(new CommunityIconView(CommunityIcon::sos, 24, AppTheme::darkTheme().colors.error, sos));
        auto* hint = kit::styledLabel(t(QStringLiteral("chat.sos_hint")), TextStyle{13, 0, Qt::white}, sos,
                                      TextGround::clearFrameless);
        hint->setWordWrap(true);
        row->addWidget(hint, 1);
        auto* button = new QPushButton(t(QStringLiteral("chat.sos_button")), sos);
        button->setObjectName(QStringLiteral("chatSosButton"));
        button->setCursor(Qt::PointingHandCursor);
        kit::setLook(button, Look::ChatSosButton);
        connect(button, &QPushButton::clicked, this, &ChatListScreen::openSosComposer);
        row->addWidget(button);
    }
    auto* sosHost = new QWidget(content_);
    auto* sosMargins = new QVBoxLayout(sosHost);
    sosMargins->setContentsMargins(16, 12, 16, 4);
    sosMargins->addWidget(sos);
    column->addWidget(sosHost);
    ReadableWidth::keepColumn(sosHost);

    auto* searchHost = new QWidget(content_);
    auto* searchRow = new QHBoxLayout(searchHost);
    searchRow->setContentsMargins(16, 8, 16, 8);
    search_ = new QLineEdit(searchHost);
    search_->setObjectName(QStringLiteral("chatSearchField"));
    search_->setPlaceholderText(t(QStringLiteral("chat.search_hint")));
    search_->addAction(communityIcon(CommunityIcon::search, QColor(palette::neutral)), QLineEdit::LeadingPosition);
    kit::setLook(search_, Look::ChatSearchField);
    // Every edit sends the text to the state; renderList writes the state's query back only when
    // it differs, so the two do not feed each other.
    connect(search_, &QLineEdit::textChanged, state_, &ChatListScreenState::setQuery);
    searchRow->addWidget(search_, 1);
    clearSearch_ = iconButton(CommunityIcon::clear, QColor(palette::secondaryText), t(QStringLiteral("common.clear")), searchHost,
                              QStringLiteral("chatSearchClear"));
    // Clearing the field emits textChanged, which clears the query through setQuery.
    connect(clearSearch_, &QToolButton::clicked, this, [this] { search_->clear(); });
    searchRow->addWidget(clearSearch_);
    column->addWidget(searchHost);
    ReadableWidth::keepColumn(searchHost);

    scroll_ = new PullToRefreshArea(content_);
    scroll_->setObjectName(QStringLiteral("chatRoomList"));
    listLayout_ = kit::scrollAreaColumn(scroll_, QStringLiteral("chatRoomListHost"), QMargins(0, 0, 0, 8), 0);
    // The trailing stretch keeps the rows packed at the top; renderList inserts rows before it.
    listLayout_->addStretch(1);
    listHost_ = scroll_->widget();
    connect(scroll_, &PullToRefreshArea::refreshRequested, state_, &ChatListScreenState::reload);
    column->addWidget(scroll_, 1);

    {
        const kit::MessagePane empty = kit::messagePane(content_, QStringLiteral("chatListEmpty"), CommunityIcon::chatBubble, QString());
        emptyView_ = empty.pane;
        emptyText_ = empty.text;
        empty.column->addStretch(2);
    }
    column->addWidget(emptyView_, 1);

    selectionBar_ = new QWidget(content_);
    selectionBar_->setObjectName(QStringLiteral("chatSelectionBar"));
    selectionBar_->setAttribute(Qt::WA_StyledBackground);
    kit::setLook(selectionBar_, Look::ChatSelectionBar);
    {
        auto* row = new QHBoxLayout(selectionBar_);
        row->setContentsMargins(16, 8, 8, 8);
        selectionCount_ = kit::styledLabel(QString(), TextStyle{14, 0, Qt::white}, selectionBar_);
        selectionCount_->setObjectName(QStringLiteral("chatSelectionCount"));
        row->addWidget(selectionCount_, 1);
        auto* pin = textButton(t(QStringLiteral("chat.pin_chat")), selectionBar_, QStringLiteral("chatSelectionPin"));
        connect(pin, &QPushButton::clicked, state_, &ChatListScreenState::pinSelected);
        row->addWidget(pin);
        auto* hide = textButton(t(QStringLiteral("chat.hide_chat")), selectionBar_, QStringLiteral("chatSelectionHide"));
        connect(hide, &QPushButton::clicked, state_, &ChatListScreenState::hideSelected);
        row->addWidget(hide);
    }
    column->addWidget(selectionBar_);
    ReadableWidth::keepColumn(selectionBar_);
    notice_placement::markNoticeFloor(selectionBar_);
    body_->addWidget(content_);

    layout_->addWidget(body_, 1);
    connect(state_, &ChatListScreenState::changed, this, &ChatListScreen::render);
    // The first render shows whatever the state holds at construction.
    render();
}

void ChatListScreen::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only the exposed rect is filled; with WA_OpaquePaintEvent set, Qt does not clear it first,
    // so this fill must cover every pixel asked for.
    painter.fillRect(event->rect(), QColor(palette::background));
}

QList<ChatRoomTile*> ChatListScreen::tiles() const {
    QList<ChatRoomTile*> found;
    for (QWidget* row : rows_) {
        // A row without a ChatRoomTile is skipped, so the list can be shorter than rows_.
        if (auto* tile = row->findChild<ChatRoomTile*>()) {
            found.append(tile);
        }
    }
    return found;
}

// A hidden status line reads as an empty text.
QString ChatListScreen::statusText() const { return statusHost_->isHidden() ? QString() : statusText_->text(); }

void ChatListScreen::render() {
    renderAppBar();
    const AsyncValue<QList<ChatRoomListItem>> rooms = state_->rooms();
    const bool down = state_->connectionDown();
    // Rooms already loaded stay shown during an outage or a failed refresh; the status line says
    // why, and an outage outranks a failed refresh.
    if (rooms.hasValue()) {
        body_->setCurrentWidget(content_);
        QString status;
        if (down) {
            status = t(QStringLiteral("common.offline_retry"));
        } else if (state_->refreshFailed()) {
            status = t(QStringLiteral("chat.error"));
        }
        statusText_->setText(status);
        statusHost_->setVisible(!status.isEmpty());
        renderList();
    } else if (rooms.hasError()) {
        // No rooms yet and a failure: the error pane, with the offline text when the connection is
        // down.
        errorText_->setText(t(down ? QStringLiteral("common.offline_retry") : QStringLiteral("chat.error")));
        body_->setCurrentIndex(1);
    } else {
        // Neither rooms nor an error: still loading, so the skeleton shows.
        body_->setCurrentIndex(0);
    }
}

void ChatListScreen::renderAppBar() {
    // The bar depends only on selection mode and on whether any room is hidden, so it is rebuilt
    // only when that pair changes.
    const std::pair<bool, bool> key{state_->selectionMode, !state_->hiddenRoomIds.isEmpty()};
    if (appBarFor_ == key) {
        return;
    }
    appBarFor_ = key;
    QWidget* leading = nullptr;
    QList<QWidget*> actions;
    if (state_->selectionMode) {
        // The bar's buttons are created without a parent and handed to the new ShellTabAppBar
        // below.
        auto* close = iconButton(CommunityIcon::close, Qt::white, t(QStringLiteral("common.close")), nullptr,
                                 QStringLiteral("chatSelectionClose"));
        connect(close, &QToolButton::clicked, state_, [this] { state_->setSelectionMode(false); });
        leading = close;
        auto* all = textButton(t(QStringLiteral("chat.select_all")), nullptr, QStringLiteral("chatSelectAll"));
        connect(all, &QPushButton::clicked, state_, &ChatListScreenState::selectAll);
        actions.append(all);
    } else {
        auto* edit = textButton(t(QStringLiteral("chat.edit")), nullptr, QStringLiteral("chatEdit"));
        connect(edit, &QPushButton::clicked, state_, [this] { state_->setSelectionMode(true); });
        actions.append(edit);
        if (!state_->hiddenRoomIds.isEmpty()) {
            auto* restore = iconButton(CommunityIcon::restore, Qt::white, t(QStringLiteral("chat.manage_chats")), nullptr,
                                       QStringLiteral("chatManageHidden"));
            connect(restore, &QToolButton::clicked, this, &ChatListScreen::showManageHiddenDialog);
            actions.append(restore);
        }
    }
    auto* bar = new ShellTabAppBar(t(state_->selectionMode ? QStringLiteral("chat.select_chats") : QStringLiteral("chat.title")),
                                   leading, actions, this);
    bar->setObjectName(QStringLiteral("chatListAppBar"));
    // The page title the router tests and the screen gallery read.
    bar->titleView()->setObjectName(QStringLiteral("pendingTitle"));
    if (appBar_) {
        // replaceWidget answers the old layout item, which the layout no longer holds, so it is
        // deleted here. The old bar goes through deleteLater because this can run from a click on
        // one of its own buttons, such as Edit or Close, through changed.
        delete layout_->replaceWidget(appBar_, bar);  // the old bar's layout item is ours
        appBar_->deleteLater();
    } else {
        // The first build puts the bar above the stack.
        layout_->insertWidget(0, bar);
    }
    appBar_ = bar;
}

void ChatListScreen::renderList() {
    const QList<ChatRoomListItem> shown = state_->shownRooms();
    clearSearch_->setVisible(!state_->query.isEmpty());
    // Written only when different: setText emits textChanged and moves the cursor to the end.
    if (search_->text() != state_->query) {
        search_->setText(state_->query);
    }
    const DateTime now = DateTime::now();
    // The key covers the shown items, each tile's data, the mode and the selection. Any change
    // rebuilds every row; the time text is part of the tile data, so a time that rolls over to a
    // new label also rebuilds the list.
    RowsKey key{shown, {}, state_->selectionMode, state_->selectedRoomIds};
    for (const ChatRoomListItem& item : shown) {
        key.tiles.append(chatRoomTileData(item, state_->pinnedRoomIds.contains(item.room.id), state_->selectionMode, now));
    }
    const bool rowsChanged = rowsFor_ != key;
    if (rowsChanged) {
        // std::exchange empties rows_ before the old rows go. Each old row is hidden so it leaves
        // the list at once, and its deletion waits, since a row's own click, such as a checkbox
        // toggling the selection, can lead here.
        for (QWidget* row : std::exchange(rows_, {})) {
            row->hide();
            row->deleteLater();
        }
    }
    // rowsChanged is part of the condition, so unchanged rows are not built again.
    for (qsizetype index = 0; rowsChanged && index < shown.size(); ++index) {
        const ChatRoomListItem& item = shown[index];
        auto* row = new QWidget(listHost_);
        row->setObjectName(QStringLiteral("chatRoomRow"));
        auto* rowLayout = bareRow(row);
        const bool global = item.room.roomType == QLatin1String("global");
        // The global room gets no checkbox in selection mode.
        if (state_->selectionMode && !global) {
            auto* check = new QCheckBox(row);
            check->setObjectName(QStringLiteral("chatRoomCheck"));
            check->setChecked(state_->selectedRoomIds.contains(item.room.id));
            kit::setLook(check, Look::ChatRoomCheck);
            // The item is captured by value, so the handler keeps its room after shown is gone.
            connect(check, &QCheckBox::clicked, state_, [this, item] { state_->toggleSelected(item); });
            rowLayout->addWidget(check);
        }
        // key.tiles was filled in the order of shown, so index picks this item's tile data.
        auto* tile = new ChatRoomTile(key.tiles[index], row);
        tile->setProperty("roomId", item.room.id);
        connect(tile, &ChatRoomTile::tapped, this, [this, item] {
            if (state_->selectionMode) {
                state_->toggleSelected(item);
            } else {
                openRoom(item);
            }
        });
        connect(tile, &ChatRoomTile::longPressed, this, [this, item] {
            if (!state_->selectionMode) {
                showRoomContextMenu(item);
            }
        });
        rowLayout->addWidget(tile, 1);
        // count() - 1 inserts the row before the trailing stretch.
        listLayout_->insertWidget(listLayout_->count() - 1, row);
        rows_.append(row);
    }
    // Stored after building, so the next render compares against what is on screen.
    rowsFor_ = std::move(key);
    const bool empty = shown.isEmpty();
    scroll_->setVisible(!empty);
    emptyView_->setVisible(empty);
    // The empty text tells "no rooms" apart from "no room matches the search".
    emptyText_->setText(t(state_->query.isEmpty() ? QStringLiteral("chat.empty") : QStringLiteral("chat.search_empty")));
    const bool showBar = state_->selectionMode && !state_->selectedRoomIds.isEmpty();
    selectionBar_->setVisible(showBar);
    // The count, a space, then the translated word: three selected rooms show "3 " followed by the
    // chat.selected text.
    selectionCount_->setText(QString::number(state_->selectedRoomIds.size()) + u' ' + t(QStringLiteral("chat.selected")));
}

void ChatListScreen::openRoom(const ChatRoomListItem& item) {
    // The notice for open rooms is shown before the push, and the list reloads when the room page
    // closes.
    if (ChatListScreenState::showsOpenRoomInfo(item)) {
        showCommunityNotice(this, t(QStringLiteral("chat.open_room_info")));
    }
    navigate(ChatListScreenState::roomLocation(item), true);
}

void ChatListScreen::navigate(const QString& location, bool reloadWhenClosed) {
    platform::router::Router* router = platform::router::Navigator::routerOf(this);
    if (!router) {
        AppLogger::warning(QStringLiteral("ChatListScreen: no router for ") + location);
        return;
    }
    // The page count is taken before the push; if the push added no page, there is nothing to wait
    // for.
    const std::size_t depth = router->pages().size();
    router->push(location);
    if (!reloadWhenClosed || router->pages().size() <= depth) {
        return;
    }
    // Reload the rooms (unread counts, previews, times) once the room page has closed.
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<ChatListScreenState> state(state_);
    *connection = connect(router, &platform::router::Router::changed, this, [router, depth, connection, state] {
        if (router->pages().size() <= depth) {
            QObject::disconnect(*connection);
            if (state) {
                state->reload();
            }
        }
    });
}

void ChatListScreen::showRoomContextMenu(const ChatRoomListItem& item) {
    OverlaySheet* sheet = OverlaySheet::open(this, QString());
    if (!sheet) {
        return;
    }
    sheet->setObjectName(QStringLiteral("chatRoomContextMenu"));
    if (item.room.roomType == QLatin1String("global")) {
        return;  // the global room cannot be pinned or hidden
    }
    const QString id = item.room.id;
    const bool pinned = state_->pinnedRoomIds.contains(id);
    // Sheet actions can run after the screen is gone; the QPointer turns them into no-ops then.
    QPointer<ChatListScreen> self(this);
    // The icon and text reflect whether the room was pinned when the sheet opened.
    sheet->addAction(pinned ? CommunityIcon::pinOutlined : CommunityIcon::pin, Qt::white,
                     t(pinned ? QStringLiteral("chat.unpin_chat") : QStringLiteral("chat.pin_chat")), QString(),
                     [self, id] {
                         if (self) self->state_->togglePin(id);
                     });
    sheet->addAction(CommunityIcon::eyeOff, Qt::white, t(QStringLiteral("chat.hide_chat")), QString(), [self, id] {
        if (!self) return;
        self->state_->toggleHide(id);
        showCommunityNotice(self, t(QStringLiteral("chat.hidden_rooms_note")));
    });
}

void ChatListScreen::showManageHiddenDialog() {
    const QList<ChatRoomListItem> hidden = state_->hiddenRooms();
    // With no hidden rooms, no sheet opens.
    if (hidden.isEmpty()) {
        return;
    }
    OverlaySheet* sheet = OverlaySheet::open(this, t(QStringLiteral("chat.manage_chats")));
    if (!sheet) {
        return;
    }
    sheet->setObjectName(QStringLiteral("chatManageHiddenSheet"));
    QPointer<ChatListScreen> self(this);
    for (const ChatRoomListItem& item : hidden) {
        auto* row = new QWidget(sheet->panel());
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(20, 6, 12, 6);
        layout->addWidget(kit::styledLabel(flagEmoji(item.room.countryCode), TextStyle{20, 0, QColor()}, row));
        auto* title = kit::styledLabel(ChatListScreenState::displayTitle(item), TextStyle{15, 0, Qt::white}, row);
        layout->addWidget(title, 1);
        auto* restore = textButton(t(QStringLiteral("chat.restore")), row, QStringLiteral("chatRestoreRoom"));
        kit::setLook(restore, Look::ChatBarButtonAccent);
        restore->setProperty("roomId", item.room.id);
        const QString id = item.room.id;
        // The sheet is the connection's context, so this handler never runs after the sheet is
        // gone; each restore also closes the sheet, so one opening restores one room.
        connect(restore, &QPushButton::clicked, sheet, [self, sheet, id] {
            if (self) self->state_->toggleHide(id);
            sheet->closeThen();
        });
        layout->addWidget(restore);
        sheet->body()->addWidget(row);
    }
}

void ChatListScreen::openSosComposer() {
    const QList<ChatRoomListItem> rooms = state_->visibleSortedRooms();
    // The state picks the SOS room from the visible sorted rooms and the user's country; when none
    // fits, only a notice shows.
    const std::optional<ChatRoomListItem> target = ChatListScreenState::sosTarget(rooms, state_->userCountryCode());
    if (!target) {
        showCommunityNotice(this, t(QStringLiteral("feed.sos_no_room")));
        return;
    }
    QPointer<ChatListScreen> self(this);
    const ChatRoomListItem room = *target;
    feed_sheets::openFuelSosDialog(this, [self, room](QString fuel, QString note) {
        // The SOS location is pushed without reloading the list when it closes.
        if (self) self->navigate(ChatListScreenState::sosLocation(room, fuel, note), false);
    });
}

}  // namespace korvanta
