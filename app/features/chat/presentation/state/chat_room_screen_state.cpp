/*
 * Holds one chat room's messages, newest at index 0, along with the composer text and the load,
 * send and link state, all without widgets. start() fills the composer from the prefill and then
 * loads and subscribes. A live message is prepended unless its id is already known. The link's
 * first join and every rejoin after a loss load the list again. Each repository call runs in its
 * own TaskScope. The results are reported through changed(), messagesReset(), messageInserted(),
 * messagesRemoved(), composerReplaced() and notice(), which the screen renders.
 */
#include "features/chat/presentation/state/chat_room_screen_state.h"

#include "platform/core/exception.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <exception>
#include <utility>

namespace korvanta {

namespace {

// Short form of the translation lookup used for the notice and title keys.
QString t(const QString& key) { return platform::i18n::tr(key); }

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

// A failed repository read is kept, not thrown. The screen still builds, and every action that
// calls repository() fails with this error through its own catch.
ChatRoomScreenState::ChatRoomScreenState(ProviderContainer& container, QString roomIdValue,
                                         std::optional<QString> nameValue, std::optional<QString> prefill,
                                         QObject* parent)
    : QObject(parent),
      roomId(std::move(roomIdValue)),
      name(std::move(nameValue)),
      container_(container),
      prefill_(std::move(prefill)) {
    try {
        repository_ = container.read(chatRepositoryProvider);
    } catch (...) {
        // No backend client: every action fails with this, shown like any other failure.
        repositoryError_ = std::current_exception();
    }
}

// Throws the kept construction error, so each coroutine's try block reports it like any other
// failure.
ChatRepository& ChatRoomScreenState::repository() const {
    if (!repository_) {
        std::rethrow_exception(repositoryError_);
    }
    return *repository_;
}

ChatRoomScreenState::~ChatRoomScreenState() {
    if (channel_ && repository_) {
        repository_->releaseRoomChannel(std::move(channel_));
    }
}

// Example: a name of "  Fuel  " gives "Fuel". A missing or blank name gives the translation of
// "chat.title".
QString ChatRoomScreenState::title() const {
    const QString trimmed = name ? name->trimmed() : QString();
    return trimmed.isEmpty() ? t(QStringLiteral("chat.title")) : trimmed;
}

QString ChatRoomScreenState::currentUserId() const { return repository_ ? repository_->signedInUserId() : QString(); }

// An empty signed-in id, such as no repository, never matches, so no message counts as one's own.
bool ChatRoomScreenState::isOwn(const ChatMessage& message) const {
    const QString me = currentUserId();
    return !me.isEmpty() && message.userId == me;
}

QString ChatRoomScreenState::shownName(const ChatMessage& message) {
    const QString display = message.userDisplayName.value_or(QString());
    return display.isEmpty() ? t(QStringLiteral("chat.user_fallback")) : display;
}

// Searches only the messages held now and returns null when the target is not among them. The
// pointer points into messages and becomes invalid once the list changes.
const ChatMessage* ChatRoomScreenState::replyTarget(const ChatMessage& message) const {
    if (!message.replyToId || message.replyToId->isEmpty()) {
        return nullptr;
    }
    for (const ChatMessage& candidate : messages) {
        if (candidate.id == *message.replyToId) {
            return &candidate;
        }
    }
    return nullptr;
}

// The prefill goes to the composer before the load, so the user sees it at once. The load starts
// before the subscription.
void ChatRoomScreenState::start() {
    const QString text = prefill_.value_or(QString()).trimmed();
    if (!text.isEmpty()) {
        composerText = text;
        emit composerReplaced(text);
    }
    loadMessages();
    subscribe();
}

// Any running load is cancelled first, so an older answer cannot overwrite a newer one.
void ChatRoomScreenState::loadMessages() {
    loadScope_.cancelAll();
    // Once the room has been shown, a new load keeps it on screen.
    loadScope_.launch(runLoad(loadedOnce_));
}

// A quiet load does not set isLoading and keeps loadError. The room shown so far stays on screen
// until the new answer replaces it.
Task<void> ChatRoomScreenState::runLoad(bool quiet) {
    if (!quiet) {
        isLoading = true;
        loadError.reset();
        emit changed();
    }
    try {
        if (!ChatRepository::isValidRoomId(roomId)) {
            throw FormatException(QStringLiteral("Invalid chat room id"));
        }
        QList<ChatMessage> loaded = co_await repository().getMessages(roomId);
        // Live messages that arrived meanwhile and are not in the answer stay on top.
        QList<ChatMessage> merged;
        // Assumes the answer is newest first. Example: a live message newer than loaded.first()
        // and absent from the answer is kept on top. An older one, or any live message when the
        // answer is empty, is dropped.
        for (const ChatMessage& live : messages) {
            const bool known = std::any_of(loaded.cbegin(), loaded.cend(),
                                           [&live](const ChatMessage& m) { return m.id == live.id; });
            if (!known && !loaded.isEmpty() && live.createdAt > loaded.first().createdAt) {
                merged.append(live);
            }
        }
        merged.append(std::move(loaded));
        messages = std::move(merged);
        isLoading = false;
        loadError.reset();
        loadedOnce_ = true;
        // A successful load can still leave connectionDown set while the live link is lost.
        connectionDown = linkLost_;
        emit messagesReset();
        emit changed();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        connectionDown = linkLost_ || isNoConnectionFailure(failure);
        isLoading = false;
        // After a first success, a failure never clears the list. A no-connection failure shows
        // only in the subtitle, and any other failure raises a notice.
        if (loadedOnce_) {
            // What the room showed stays; the subtitle or a notice says why it is not fresh.
            if (!connectionDown) {
                emit notice(t(QStringLiteral("chat.room_error")));
            }
        } else {
            loadError = errorText(failure);
        }
        emit changed();
        co_return;
    }
    // Runs only after a successful load; the catch block returns before this line.
    co_await runMarkRead();
}

// Marks up to the newest message, which is index 0. An empty room sends no id.
Task<void> ChatRoomScreenState::runMarkRead() {
    if (!repository_) {
        co_return;
    }
    std::optional<QString> newest;
    if (!messages.isEmpty()) {
        newest = messages.first().id;
    }
    co_await repository().markRoomRead(roomId, newest);
}

// The room channel must exist before watchRoomLink can observe it. Both callbacks use a QPointer,
// so events after destruction are dropped.
void ChatRoomScreenState::subscribe() {
    if (!repository_) {
        return;
    }
    QPointer<ChatRoomScreenState> self(this);
    try {
        channel_ = repository_->subscribeToRoom(roomId, [self](const ChatMessage& message) {
            if (self) {
                self->receiveLive(message);
            }
        });
        repository_->watchRoomLink(channel_, [self](LiveLinkEvent event) {
            if (self) {
                self->linkChanged(event);
            }
        });
    } catch (...) {
        // An id that cannot name a room: the load shows the failure; there is nothing to hear.
        AppLogger::warning(QStringLiteral("Chat room channel not opened"), std::current_exception());
    }
}

// A duplicate id returns before any signal. Read marking happens only for other people's messages;
// one's own send is marked read in runSend.
void ChatRoomScreenState::receiveLive(const ChatMessage& message) {
    for (const ChatMessage& known : messages) {
        if (known.id == message.id) {
            return;  // already shown (the load and the live feed overlap)
        }
    }
    messages.insert(0, message);
    emit messageInserted(0);
    emit changed();
    if (message.userId != currentUserId()) {
        readScope_.launch(runMarkRead());
    }
}

// A loss sets both flags; the reload waits for the next join.
void ChatRoomScreenState::linkChanged(LiveLinkEvent event) {
    if (event == LiveLinkEvent::lost) {
        linkLost_ = true;
        connectionDown = true;
        emit changed();
        return;
    }
    const bool wasLost = std::exchange(linkLost_, false);
    // The first join loads again too: a message sent between the first load and the join
    // would otherwise never be shown.
    const bool firstJoin = !std::exchange(joinedOnce_, true);
    // A load also starts when nothing has ever loaded and no load is running, for example after a
    // failed first load.
    if (wasLost || firstJoin || (!isLoading && !loadedOnce_)) {
        loadMessages();
    } else if (connectionDown) {
        connectionDown = false;
        emit changed();
    }
}

// Records the typed text without emitting a signal, so typing does not re-render the screen.
void ChatRoomScreenState::setComposerText(const QString& text) { composerText = text; }

// Blank text is ignored. The composer is cleared and isSending set before the request starts, so
// the same text cannot be sent twice.
void ChatRoomScreenState::sendMessage() {
    const QString text = composerText.trimmed();
    if (text.isEmpty()) {
        return;
    }
    isSending = true;
    composerText.clear();
    emit composerReplaced(QString());
    emit changed();
    sendScope_.launch(runSend(text));
}

// isSending is reset on both success and failure. The failure notice key comes from sendErrorKey.
Task<void> ChatRoomScreenState::runSend(QString text) {
    try {
        co_await repository().sendMessage(roomId, text);
        co_await runMarkRead();
    } catch (...) {
        emit notice(t(sendErrorKey(errorText(std::current_exception()))));
        // Nothing the user wrote is lost: the text comes back when the composer is still empty.
        if (composerText.trimmed().isEmpty()) {
            composerText = text;
            emit composerReplaced(text);
        }
    }
    isSending = false;
    emit changed();
}

// Does nothing when the composer already starts with this mention.
void ChatRoomScreenState::replyToUser(const QString& authorName) {
    if (const std::optional<QString> text = replyMention(composerText, authorName)) {
        composerText = *text;
        emit composerReplaced(*text);
    }
}

// The "copied" notice is shown even when no clipboard is available.
void ChatRoomScreenState::copyMessage(const ChatMessage& message) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(message.content);
    }
    emit notice(t(QStringLiteral("chat.copied")));
}

void ChatRoomScreenState::reportMessage(const ChatMessage& message) { actionScope_.launch(runReport(message)); }

// The report is filed with reason "other". An error text containing "already_reported" (any case)
// gets its own notice; every other failure uses the generic send-failed key.
Task<void> ChatRoomScreenState::runReport(ChatMessage message) {
    try {
        co_await repository().reportMessage(message.id, QStringLiteral("other"));
        emit notice(t(QStringLiteral("chat.report_sent")));
    } catch (...) {
        const QString text = errorText(std::current_exception()).toLower();
        emit notice(t(text.contains(QLatin1String("already_reported")) ? QStringLiteral("chat.report_already_sent")
                                                                        : QStringLiteral("chat.send_failed")));
    }
}

void ChatRoomScreenState::blockAuthor(const ChatMessage& message) { actionScope_.launch(runBlock(message)); }

// The abuse report runs first, and the block runs only when the report succeeds. The author's
// messages are removed locally only after both calls succeed.
Task<void> ChatRoomScreenState::runBlock(ChatMessage message) {
    try {
        co_await repository().reportMessage(message.id, QStringLiteral("abuse"),
                                            QStringLiteral("User blocked from chat by recipient"));
        co_await repository().blockUserInRoom(roomId, message.userId);
    } catch (...) {
        emit notice(errorText(std::current_exception()));
        co_return;
    }
    messages.removeIf([&message](const ChatMessage& m) { return m.userId == message.userId; });
    emit messagesRemoved();
    emit changed();
    emit notice(t(QStringLiteral("common.user_blocked")));
}

void ChatRoomScreenState::deleteMessage(const ChatMessage& message) { actionScope_.launch(runDelete(message)); }

// The message is removed locally only after the server delete succeeds; on failure it stays on
// screen.
Task<void> ChatRoomScreenState::runDelete(ChatMessage message) {
    try {
        co_await repository().deleteMessage(message.id);
    } catch (...) {
        emit notice(t(QStringLiteral("common.error")) + QStringLiteral(": ") + errorText(std::current_exception()));
        co_return;
    }
    messages.removeIf([&message](const ChatMessage& m) { return m.id == message.id; });
    emit messagesRemoved();
    emit changed();
}

// The checks run in order and the first match wins. Example: a failure text containing both
// "duplicate" and "flood" maps to the flood key.
QString ChatRoomScreenState::sendErrorKey(const QString& failureText) {
    const QString text = failureText.toLower();
    if (text.contains(QLatin1String("flood"))) return QStringLiteral("chat.error_flood");
    if (text.contains(QLatin1String("duplicate"))) return QStringLiteral("chat.error_duplicate");
    if (text.contains(QLatin1String("links_not_allowed"))) return QStringLiteral("chat.error_links");
    if (text.contains(QLatin1String("invalid_content_length"))) return QStringLiteral("chat.error_length");
    if (text.contains(QLatin1String("banned"))) return QStringLiteral("chat.error_banned");
    return QStringLiteral("chat.send_failed");
}

// Example: composer "hi" and name "Ann" give "@Ann hi". An empty composer gives "@Ann " with its
// trailing space trimmed, so the result is "@Ann".
std::optional<QString> ChatRoomScreenState::replyMention(const QString& composerText, const QString& shownName) {
    const QString mention = u'@' + shownName + u' ';
    if (composerText.startsWith(mention)) {
        return std::nullopt;
    }
    QString text = mention + composerText;
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

// Hour and minute in local time only, such as "09:05", with no date part.
QString ChatRoomScreenState::formatTime(const ChatMessage& message) {
    const DateTime local = message.createdAt.toLocal();
    return twoDigits(local.hour()) + u':' + twoDigits(local.minute());
}

}  // namespace korvanta
