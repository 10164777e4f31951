// ChatRoomScreenState: one chat room's state and logic without widgets: the loaded messages
// (newest first) with the live ones added on top, the composer's text, sending with its error
// notices, marking the room read, and the message actions (reply, copy, report, block, delete).
// ChatRoomScreen renders it: changed() for a new state, messagesReset() when the whole list
// was replaced, messageInserted() for one live message, messagesRemoved() after a block or a
// delete.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/repositories/chat_repository.h"

#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace korvanta {

class ChatRoomScreenState : public QObject {
    Q_OBJECT
public:
    ChatRoomScreenState(ProviderContainer& container, QString roomId, std::optional<QString> name,
                        std::optional<QString> prefill, QObject* parent = nullptr);
    // Hands the live channel back to the repository (without waiting).
    ~ChatRoomScreenState() override;

    const QString roomId;
    const std::optional<QString> name;
    QString composerText;
    QList<ChatMessage> messages;  // newest first
    bool isLoading = true;
    bool isSending = false;
    std::optional<QString> loadError;
    // The backend does not answer: the room's channel lost its link, or the last load got no
    // answer. The page says so; what it shows stays, and the room loads again by itself when
    // its channel joins again.
    bool connectionDown = false;

    // The name trimmed, or the translated "chat.title".
    QString title() const;
    // The signed-in user's id, or empty.
    QString currentUserId() const;
    bool isOwn(const ChatMessage& message) const;
    // The author's shown name: the display name, or the translated "chat.user_fallback".
    static QString shownName(const ChatMessage& message);
    // The message that `message` replies to, when loaded.
    const ChatMessage* replyTarget(const ChatMessage& message) const;

    // Puts the prefill into the composer, then loads and opens the live channel.
    void start();
    void loadMessages();
    void setComposerText(const QString& text);
    void sendMessage();
    void replyToUser(const QString& shownName);

    // Message actions; each reports its outcome through notice().
    void copyMessage(const ChatMessage& message);
    void reportMessage(const ChatMessage& message);
    // After the user confirmed: report with reason "abuse", then ban from the room; the user's
    // messages go only when both succeed.
    void blockAuthor(const ChatMessage& message);
    // After the user confirmed.
    void deleteMessage(const ChatMessage& message);

    // A live message as it arrives (the room channel's callback).
    void receiveLive(const ChatMessage& message);
    // The room channel joined or lost its link. A join after a loss, or while the room has not
    // loaded, loads the messages again (quietly when some are shown): what was sent while the
    // channel was away never arrives live.
    void linkChanged(LiveLinkEvent event);

    // ---- pure rules ----
    // The notice key for a send failure's text.
    static QString sendErrorKey(const QString& failureText);
    // The composer text after replying to `shownName`; none when it already begins with the mention.
    static std::optional<QString> replyMention(const QString& composerText, const QString& shownName);
    // "HH:mm" of the message's creation time in local time.
    static QString formatTime(const ChatMessage& message);

signals:
    void changed();
    void messagesReset();
    void messageInserted(int index);
    void messagesRemoved();
    // The composer's text was set by the state (prefill, reply, a failed send).
    void composerReplaced(const QString& text);
    void notice(const QString& text);

private:
    Task<void> runLoad(bool quiet);
    Task<void> runSend(QString text);
    Task<void> runMarkRead();
    Task<void> runReport(ChatMessage message);
    Task<void> runBlock(ChatMessage message);
    Task<void> runDelete(ChatMessage message);
    void subscribe();
    ChatRepository& repository() const;

    ProviderContainer& container_;
    std::shared_ptr<ChatRepository> repository_;
    std::exception_ptr repositoryError_;
    std::optional<QString> prefill_;
    std::shared_ptr<ChatRoomChannel> channel_;
    bool linkLost_ = false;
    bool joinedOnce_ = false;
    bool loadedOnce_ = false;
    // Each kind of work has its own scope, so one can be cancelled alone.
    TaskScope loadScope_;
    TaskScope sendScope_;
    TaskScope readScope_;
    TaskScope actionScope_;
};

}  // namespace korvanta
