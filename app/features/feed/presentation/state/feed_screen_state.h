// FeedScreenState: the feed tab's logic without widgets: choosing a filter (with the location
// check of the nearby filter), votes, deletion, hiding an author, sharing, opening an author or
// a station, and the SOS request's room choice and prepared message. The screen renders the
// providers, shows the dialogs and sheets, and forwards the driver's choices here; each kind of
// work runs in its own scope and dies with the state, so nothing reaches a closed feed.
#pragma once

#include "features/feed/presentation/providers/feed_providers.h"
#include "features/feed/presentation/widgets/fuel_post_card.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/models/chat_room.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvanta {

class FeedScreenState : public QObject {
    Q_OBJECT
public:
    // Opens an address in another application; answers whether one took it.
    using UrlOpener = std::function<Task<bool>(QString url)>;
    // Hands a text to the share sheet.
    using TextSharer = std::function<Task<void>(QString text)>;

    explicit FeedScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~FeedScreenState() override;

    // A tap on a filter segment.
    void selectFilter(FeedFilter filter);
    // Pull to refresh and the retry buttons.
    void refresh();
    void vote(const FuelPost& post, const QString& voteType);
    void deletePost(const FuelPost& post);
    // Hides the author after the driver confirmed: files an abuse report (its failure ignored),
    // then adds the author to the hidden set.
    void blockAuthor(const FuelPost& post);
    void share(const FuelPost& post);
    void openAuthor(const FuelPost& post);
    void openStation(const FuelPost& post);
    // Opens an outside address (a refusal reports nothing).
    void openLink(const QString& url);
    // The SOS button: reads the rooms, picks the driver's regional room and asks for the dialog.
    void startSosRequest();
    // The SOS dialog's send: opens the room with the prepared message; nothing is posted.
    void sendSos(const ChatRoom& room, const QString& fuel, const QString& priority, const QString& note);

    // The signed-in user's id, none when signed out.
    std::optional<QString> currentUserId() const;
    // What a card shows for the post (the screen adds the callbacks).
    FuelPostCardData cardValues(const FuelPost& post, const std::optional<DevicePosition>& viewer) const;
    // The hint line under the filters.
    QString filterHint() const;

    // Replaceable for tests; the defaults use the URL-launcher and share plug-ins.
    UrlOpener openUrl;
    TextSharer shareText;

signals:
    void noticeRequested(const QString& text);
    void pushRequested(const QString& location);
    void stationPickerRequested();
    void sosDialogRequested(const korvanta::ChatRoom& room);

private:
    Task<void> runSelectFilter(FeedFilter filter);
    Task<bool> ensureNearbyAccess();
    Task<void> runVote(QString postId, QString voteType);
    Task<void> runDelete(QString postId);
    Task<void> runBlock(QString postId, QString userId);
    Task<void> runSos();
    Task<void> runOpen(QString url);
    Task<void> runShare(QString text);

    ProviderContainer& container_;
    platform::async::TaskScope filterScope_;
    platform::async::TaskScope linkScope_;
    platform::async::TaskScope sosScope_;
    platform::async::TaskScope actionScope_;  // last: destroyed first
};

}  // namespace korvanta
