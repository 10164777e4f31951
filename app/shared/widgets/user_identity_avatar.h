// UserIdentityAvatar: a user's round picture with a ring in the colour of their fuel-hero
// badge (gold for businesses), a soft glow, and a small corner badge with the badge's symbol.
// The photo comes from the run's AvatarImageLoader (given, or found through the container the
// widget tree was built with); while it loads, when there is none, or when it fails, the
// initial of the display name shows on a dark tile.
#pragma once

#include "platform/async/task_scope.h"
#include "shared/services/avatar_image_loader.h"
#include "shared/widgets/glyph_icons.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>


namespace korvanta {

struct AppUser;

class UserIdentityAvatar : public QWidget {
    Q_OBJECT
public:
    // Room around the avatar for its glow and the corner badge's overlap; the widget is
    // size + 2 * kGlowMargin square and draws the avatar centred.
    static constexpr int kGlowMargin = 8;

    enum class PhotoState { none, loading, loaded, failed };
    Q_ENUM(PhotoState)

    UserIdentityAvatar(std::optional<QString> photoUrl, const QString& displayName, const QString& badge,
                       bool isBusiness, bool isVerified, int size, QWidget* parent = nullptr);
    // From a profile: its avatar link, display name (else the username), badge, the business
    // role and the verified flag.
    static UserIdentityAvatar* forUser(const AppUser& user, int size, QWidget* parent = nullptr);

    // The loader photos come from. Without one the avatar asks the container of its widget
    // tree when shown; without either the initial shows.
    void setImageLoader(std::shared_ptr<AvatarImageLoader> loader);

    // Badge text -> ring colour and symbol, compared after lower-casing.
    static QColor heroColor(const QString& badge);
    static Glyph heroIcon(const QString& badge);
    // The first character of the trimmed name, upper-cased; "?" for a blank name.
    static QString initialOf(const QString& displayName);

    int avatarSize() const { return size_; }
    QString initial() const { return initialOf(displayName_); }
    QColor ringColor() const;
    QColor cornerBadgeColor() const { return ringColor(); }
    Glyph cornerGlyph() const;
    QColor cornerGlyphColor() const;
    PhotoState photoState() const { return photoState_; }
    bool isShowingPhoto() const { return photoState_ == PhotoState::loaded && !photo_.isNull(); }
    // The circle the picture fills, in widget coordinates.
    QRectF avatarRect() const;

    QSize sizeHint() const override { return {size_ + 2 * kGlowMargin, size_ + 2 * kGlowMargin}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void photoStateChanged(UserIdentityAvatar::PhotoState state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startLoading();
    Task<void> runLoad(std::shared_ptr<AvatarImageLoader> loader, QString url, int pixels);
    int photoPixels() const;
    void setPhotoState(PhotoState state);
    void fallback(QPainter& painter, const QRectF& circle) const;

    std::optional<QString> photoUrl_;
    QString displayName_;
    QString badge_;
    bool isBusiness_;
    bool isVerified_;
    int size_;
    std::shared_ptr<AvatarImageLoader> loader_;
    QImage photo_;
    PhotoState photoState_ = PhotoState::none;
    bool requested_ = false;
    TaskScope loading_;  // last: a pending load goes first
};

}  // namespace korvanta
