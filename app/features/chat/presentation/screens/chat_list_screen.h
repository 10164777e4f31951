// ChatListScreen: the chat tab ("/chat"): the rooms of chatRoomsProvider (the global room
// first, then pinned rooms, then by last activity), a search that knows country and city names
// in several languages, pinning and hiding rooms, a selection mode for several rooms at once,
// the restore sheet for hidden rooms, and the SOS composer that prepares a request for the
// regional room. Its logic lives in ChatListScreenState; this widget renders it.
#pragma once

#include "features/chat/presentation/state/chat_list_screen_state.h"
#include "features/chat/presentation/widgets/chat_room_tile.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvanta {

class PullToRefreshArea;
class ShellTabAppBar;

// The tile values of a room as the chat list shows it.
ChatRoomTileData chatRoomTileData(const ChatRoomListItem& item, bool pinned, bool selectionMode,
                                  const DateTime& now = DateTime::now());

class ChatListScreen : public StateScreen<ChatListScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "chat.title";

    explicit ChatListScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The tiles shown now, in order (tests).
    QList<ChatRoomTile*> tiles() const;
    // The line above the rooms that says why they are not fresh; empty when hidden.
    QString statusText() const;
    // Opens the SOS composer for the sorted visible rooms.
    void openSosComposer();
    void showRoomContextMenu(const ChatRoomListItem& item);
    void showManageHiddenDialog();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void renderAppBar();
    void renderList();
    void openRoom(const ChatRoomListItem& item);
    void navigate(const QString& location, bool reloadWhenClosed);

    ProviderContainer& container_;
    QVBoxLayout* layout_ = nullptr;
    ShellTabAppBar* appBar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* statusHost_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clearSearch_ = nullptr;
    PullToRefreshArea* scroll_ = nullptr;
    QWidget* listHost_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    QLabel* selectionCount_ = nullptr;
    QList<QWidget*> rows_;
    // What the rows were built from: a change that leaves all of it alone (a channel joining,
    // a reload with the same rooms) keeps the rows instead of building them again.
    struct RowsKey {
        QList<ChatRoomListItem> items;
        QList<ChatRoomTileData> tiles;
        bool selectionMode = false;
        QStringList selected;
        bool operator==(const RowsKey&) const = default;
    };
    std::optional<RowsKey> rowsFor_;
    // What the app bar was built for, so it is rebuilt only when that changes.
    std::optional<std::pair<bool, bool>> appBarFor_;
};

}  // namespace korvanta
