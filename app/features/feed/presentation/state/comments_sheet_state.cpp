/*
 * Runs the comments sheet's two async jobs: reading one post's comments and sending a new comment.
 * Reads run in readScope_ and sends in sendScope_, with the sending flag keeping one send at a
 * time. A successful send clears the input, starts a fresh read and invalidates the live feed so
 * its comment counts reload. A failed read becomes errorMessage; a failed send becomes the failed
 * signal and keeps the input.
 */
#include "features/feed/presentation/state/comments_sheet_state.h"

#include "features/feed/presentation/providers/feed_providers.h"
#include "features/feed/presentation/utils/feed_format.h"
#include "shared/repositories/post_repository.h"

namespace korvanta {

CommentsSheetState::CommentsSheetState(ProviderContainer& container, QString postId, QObject* parent)
    : QObject(parent), container_(container), postId_(std::move(postId)) {
    startRead();
}

CommentsSheetState::~CommentsSheetState() = default;

QString CommentsSheetState::authorName(const QJsonObject& comment) {
    const QString name =
        comment.value(QStringLiteral("users")).toObject().value(QStringLiteral("display_name")).toString().trimmed();
    return name.isEmpty() ? QStringLiteral("Driver") : name;
}

void CommentsSheetState::setInput(const QString& text) {
    if (feed_format::setLimitedText(input, text, kInputMaxLength)) {
        emit changed();
    }
}

void CommentsSheetState::startRead() {
    // A new read replaces the pending one.
    readScope_.cancelAll();
    loading = true;
    errorMessage.reset();
    // Bumped here as well as when the read ends, so a view shows the new read's loading state and
    // not the old list.
    ++listRevision;
    readScope_.launch(read());
}

Task<void> CommentsSheetState::read() {
    try {
        comments = co_await container_.read(postRepositoryProvider)->getPostComments(postId_);
        loading = false;
    } catch (...) {
        loading = false;
        errorMessage = feed_format::errorMessage(std::current_exception());
    }
    ++listRevision;
    emit changed();
}

void CommentsSheetState::send() {
    const QString text = input.trimmed();
    // Checked on the trimmed text: "  a " trims to "a", length 1, and is dropped. A tap while a
    // send is running is ignored.
    if (text.size() < kMinimumLength || sending) {
        return;
    }
    sending = true;
    emit changed();
    sendScope_.launch(runSend(text));
}

Task<void> CommentsSheetState::runSend(QString text) {
    try {
        co_await container_.read(postRepositoryProvider)->addPostComment(text, postId_);
        input.clear();
        startRead();
        container_.invalidate(liveFeedPostsProvider);
    } catch (...) {
        emit failed(feed_format::errorMessage(std::current_exception()));
    }
    sending = false;
    emit changed();
}

}  // namespace korvanta
