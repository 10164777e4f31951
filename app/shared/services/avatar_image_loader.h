// AvatarImageLoader: fetches and decodes the pictures of user avatars for every avatar of the
// run, through the run's network manager. Links come from other users' profiles: only http(s)
// pictures are fetched, never local files; transfers and pictures are size-limited and decoded
// off the UI thread. Decoded pictures are kept by link and pixel size, so a list of messages by
// one author fetches once.
#pragma once

#include "platform/async/task.h"
#include "platform/state/provider.h"

#include <QCache>
#include <QImage>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace korvanta {

class AvatarImageLoader {
public:
    // A picture bigger than this is not downloaded, nor decoded when it claims more pixels.
    static constexpr qint64 kMaxPhotoBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxPhotoPixels = 40'000'000;
    static constexpr int kTransferTimeoutMs = 15000;

    // `network` null: every load fails (a null image).
    explicit AvatarImageLoader(QNetworkAccessManager* network);

    // The picture at `url` cropped to a centred square of `pixels` a side; a null image when it
    // cannot be had (bad link, network failure, too large, not a picture).
    Task<QImage> load(QString url, int pixels);
    // The kept picture, when an earlier load made it.
    std::optional<QImage> cached(const QString& url, int pixels) const;

    // Reads an image from untrusted bytes and crops it to pixels x pixels ("cover" fit).
    static QImage decodeCover(const QByteArray& data, int pixels);

private:
    QPointer<QNetworkAccessManager> network_;
    QCache<QString, QImage> cache_{64};
};

// The one loader of the run, over the container's network manager.
extern const platform::state::Provider<std::shared_ptr<AvatarImageLoader>> avatarImageLoaderProvider;

}  // namespace korvanta
