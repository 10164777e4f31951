// FeedScreen: the feed tab ("/feed"): the newest fuel reports as cards under a bar of four
// filters, a hint line on the chosen filter and a card leading to the chat rooms and the SOS
// request. It renders the feed providers (a realtime refresh keeps the list on screen instead
// of flashing the skeleton), shows the dialogs and sheets, and forwards every action to its
// state (FeedScreenState).
#pragma once

#include "features/feed/presentation/providers/feed_providers.h"
#include "features/feed/presentation/state/feed_screen_state.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/state_screen.h"

#include <QList>
#include <QWidget>

#include <exception>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace korvanta {

class ElidedLinesLabel;
class FuelPostCard;

class FeedScreen : public StateScreen<FeedScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "feed.title";
    // Cards are built as they scroll into view, this many at a time.
    static constexpr int kCardBatch = 8;

    explicit FeedScreen(ProviderContainer& container, QWidget* parent = nullptr);

    enum class View { skeleton, error, empty, list };
    View view() const { return view_; }
    QList<FuelPostCard*> cards() const;
    QList<QPushButton*> filterButtons() const { return filterButtons_; }
    ElidedLinesLabel* hintLabel() const { return hint_; }
    QLabel* errorLabel() const { return errorText_; }
    // The line above the list that says why it is not fresh (hidden when it is).
    QLabel* statusLabel() const { return statusText_; }
    bool showsStatus() const;
    QScrollArea* listArea() const { return list_; }
    QPushButton* chatButton() const { return chatButton_; }
    QPushButton* sosButton() const { return sosButton_; }
    // What a downward pull does: fetches again at once.
    void refreshFromPull();
    // Builds every remaining card now (tests, benchmarks).
    void buildAllCards();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void renderStatus(bool linkLost, std::exception_ptr failure);
    void renderList(const QList<FuelPost>& posts, const std::optional<DevicePosition>& viewer);
    void appendCards(int count);
    void maybeGrow();
    FuelPostCard* makeCard(const FuelPost& post);
    void openComments(const FuelPost& post);
    void openReport(const FuelPost& post);
    void confirmBlock(const FuelPost& post);
    Task<void> askToBlock(FuelPost post, ConfirmFace face);
    void showNotice(const QString& text);
    void push(const QString& location);

    ProviderContainer& container_;
    View view_ = View::skeleton;
    QList<QPushButton*> filterButtons_;
    ElidedLinesLabel* hint_ = nullptr;
    QPushButton* chatButton_ = nullptr;
    QPushButton* sosButton_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QWidget* skeleton_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* statusHolder_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* statusText_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    // What the list shows now, so an unchanged value does not rebuild the cards.
    QList<FuelPost> shownPosts_;
    std::optional<DevicePosition> shownViewer_;
    std::optional<QString> shownUser_;
    // The filter and station the shown list belongs to: a refresh of the same choice keeps it on
    // screen, a new choice shows the skeleton.
    std::optional<std::pair<FeedFilter, std::optional<FeedStationChoice>>> shownChoice_;
    int builtCards_ = 0;
    ConsumerScope consumer_;
    TaskScope questions_;  // last: an open question goes first
};

}  // namespace korvanta
