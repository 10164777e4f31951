// ChatRoomScreen: the page of one chat room ("/chat/:roomId", above the shell): its messages,
// newest at the bottom, arriving live; the composer; and, on a long press on a message, the
// actions (reply, copy, the author's profile, report, block, delete one's own). Its title is the
// given name, trimmed, or the translation of "chat.title". The logic lives in
// ChatRoomScreenState; this widget renders it.
#pragma once

#include "features/chat/presentation/state/chat_room_screen_state.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/state_screen.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace korvanta {

class ChatMessageListModel;
class ChatMessageListView;

class ChatRoomScreen : public StateScreen<ChatRoomScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "chat.title";
    // The composer grows with its text up to this many lines, then scrolls.
    static constexpr int kComposerMaxLines = 4;

    ChatRoomScreen(ProviderContainer& container, QString roomId, std::optional<QString> name = std::nullopt,
                   std::optional<QString> prefill = std::nullopt, QWidget* parent = nullptr);

    const QString& roomId() const { return state_->roomId; }
    const std::optional<QString>& name() const { return state_->name; }
    QString title() const { return state_->title(); }
    const std::optional<QString>& prefill() const { return prefill_; }

    ChatMessageListView* messageList() const { return list_; }
    QPlainTextEdit* composer() const { return composer_; }
    QLabel* subtitleLabel() const { return countLabel_; }
    // Opens the action sheet of a message.
    void showMessageActions(const ChatMessage& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void renderTitle();
    void onInserted();
    void setComposer(const QString& text);
    void fitComposer();
    int composerHeightFor(int lines) const;
    void openProfile(const ChatMessage& message);
    void confirmBlock(const ChatMessage& message);
    void confirmDelete(const ChatMessage& message);
    Task<void> askThenDo(ConfirmFace face, std::function<void()> action);
    void goBack();

    std::optional<QString> prefill_;
    ChatMessageListModel* model_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* errorText_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ChatMessageListView* list_ = nullptr;
    QPlainTextEdit* composer_ = nullptr;
    QToolButton* sendButton_ = nullptr;
    bool settingComposer_ = false;
    bool fittingComposer_ = false;
    bool lastSending_ = false;
    bool shownOnce_ = false;
    TaskScope questions_;  // last: an open question goes first
};

}  // namespace korvanta
