/*
 * Paints a circular avatar in layers (glow, ring, photo or initial, corner badge) in a square that
 * is kGlowMargin larger on every side. On the first show, or on setImageLoader while visible,
 * startLoading checks the link and finds a loader. It then takes a cached image at once or
 * launches runLoad in loading_. photoState_ moves from none to loading, loaded or failed; each
 * change repaints and emits photoStateChanged. requested_ keeps this to one attempt, except that
 * finding no loader leaves it false for a later try.
 */
#include "shared/widgets/user_identity_avatar.h"

#include "core/theme/palette.h"
#include "core/widget_container.h"
#include "shared/models/app_user.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace korvanta {

namespace {

constexpr QRgb kGold = palette::gold;
constexpr QRgb kTile = palette::input;
constexpr QRgb kCornerBorder = palette::night;

// The colour arrives by value, so the caller's copy keeps its own alpha.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

}  // namespace

// size is clamped to at least 1; a link that is blank after trimming counts as none, which leaves
// the state at none.
UserIdentityAvatar::UserIdentityAvatar(std::optional<QString> photoUrl, const QString& displayName,
                                       const QString& badge, bool isBusiness, bool isVerified, int size,
                                       QWidget* parent)
    : QWidget(parent),
      photoUrl_(std::move(photoUrl)),
      displayName_(displayName),
      badge_(badge),
      isBusiness_(isBusiness),
      isVerified_(isVerified),
      size_(std::max(1, size)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    if (photoUrl_ && photoUrl_->trimmed().isEmpty()) photoUrl_.reset();
}

UserIdentityAvatar* UserIdentityAvatar::forUser(const AppUser& user, int size, QWidget* parent) {
    // Display name, else username, else empty, which initialOf turns into "?".
    const QString name = user.displayName.value_or(user.username.value_or(QString()));
    return new UserIdentityAvatar(user.avatarUrl, name, wireName(user.fuelHeroBadge),
                                  user.role == UserRole::business, user.isVerified, size, parent);
}

void UserIdentityAvatar::setImageLoader(std::shared_ptr<AvatarImageLoader> loader) {
    loader_ = std::move(loader);
    if (isVisible() && !requested_) startLoading();
}

// Unknown or empty badges get the novice colour. In heroIcon, expert has no icon of its own and
// shares the flame with every unknown badge.
QColor UserIdentityAvatar::heroColor(const QString& badge) {
    const QString b = badge.toLower();
    if (b == QLatin1String("legend")) return QColor::fromRgba(kGold);
    if (b == QLatin1String("expert")) return QColor::fromRgba(palette::primary);
    if (b == QLatin1String("contributor")) return QColor::fromRgba(palette::contributor);
    return QColor::fromRgba(palette::novice);
}

Glyph UserIdentityAvatar::heroIcon(const QString& badge) {
    const QString b = badge.toLower();
    if (b == QLatin1String("legend")) return Glyph::trophy;
    if (b == QLatin1String("contributor")) return Glyph::bolt;
    return Glyph::flame;
}

QString UserIdentityAvatar::initialOf(const QString& displayName) {
    const QString trimmed = displayName.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    // A whole character, so a name that starts outside the basic plane keeps its first letter.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QColor UserIdentityAvatar::ringColor() const { return isBusiness_ ? QColor::fromRgba(kGold) : heroColor(badge_); }

Glyph UserIdentityAvatar::cornerGlyph() const {
    // A business ignores its badge: a verified or premium symbol on the gold ring, drawn dark by
    // cornerGlyphColor, where badge colours get white.
    if (isBusiness_) return isVerified_ ? Glyph::verified : Glyph::premium;
    return heroIcon(badge_);
}

QColor UserIdentityAvatar::cornerGlyphColor() const {
    return isBusiness_ ? withOpacity(Qt::black, 0.87) : QColor(Qt::white);
}

QRectF UserIdentityAvatar::avatarRect() const { return QRectF(kGlowMargin, kGlowMargin, size_, size_); }

// Equal states return early, so no signal or repaint repeats.
void UserIdentityAvatar::setPhotoState(PhotoState state) {
    if (photoState_ == state) return;
    photoState_ = state;
    update();
    emit photoStateChanged(state);
}

void UserIdentityAvatar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!requested_) startLoading();
}

int UserIdentityAvatar::photoPixels() const {
    // The photo circle is size - 8 points across (radius - 4 in paintEvent), in device pixels,
    // clamped to 1..1024. Worked: size 48 at ratio 2 asks for 80.
    return std::clamp(int(std::ceil((size_ - 8) * devicePixelRatioF())), 1, 1024);
}

void UserIdentityAvatar::startLoading() {
    if (!photoUrl_) return;
    const QUrl url(photoUrl_->trimmed());
    // Links come from other users' profiles: only web pictures are fetched, never local files.
    const QString scheme = url.scheme().toLower();
    // A rejected link counts as requested and fails at once, so later shows do not retry it.
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        requested_ = true;
        setPhotoState(PhotoState::failed);
        return;
    }
    if (!loader_) {
        if (platform::state::ProviderContainer* container = providerContainerOf(this)) {
            try {
                loader_ = container->read(avatarImageLoaderProvider);
            } catch (...) {
                // No loader in this tree: the initial stays.
            }
        }
    }
    if (!loader_) return;  // tried again once a loader is given
    requested_ = true;
    const int pixels = photoPixels();
    if (const std::optional<QImage> cached = loader_->cached(url.toString(), pixels)) {
        photo_ = *cached;
        setPhotoState(PhotoState::loaded);
        return;
    }
    setPhotoState(PhotoState::loading);
    // The coroutine keeps its own copy of the loader pointer, so a later setImageLoader does not
    // swap the loader in mid-load.
    loading_.launch(runLoad(loader_, url.toString(), pixels));
}

Task<void> UserIdentityAvatar::runLoad(std::shared_ptr<AvatarImageLoader> loader, QString url, int pixels) {
    const QImage image = co_await loader->load(std::move(url), pixels);
    // A null image is the only failure this checks.
    if (image.isNull()) {
        setPhotoState(PhotoState::failed);
        co_return;
    }
    photo_ = image;
    setPhotoState(PhotoState::loaded);
}

void UserIdentityAvatar::fallback(QPainter& painter, const QRectF& circle) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kTile));
    painter.drawEllipse(circle);
    QFont font(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    // Worked: size 48 gives 17-pixel text.
    font.setPixelSize(std::max(1, int(std::lround(0.36 * size_))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, initial());
}

void UserIdentityAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = avatarRect();
    const QPointF centre = box.center();
    const double radius = size_ / 2.0;
    const QColor ring = ringColor();

    // Glow: the ring colour at 28 %, spread by a point and fading out over the blur.
    const double glowOuter = radius + 1.0 + kGlowMargin;
    QRadialGradient glow(centre, glowOuter);
    glow.setColorAt(0.0, withOpacity(ring, 0.28));
    glow.setColorAt((radius + 1.0 - 3.0) / glowOuter, withOpacity(ring, 0.28));
    glow.setColorAt((radius + 1.0) / glowOuter, withOpacity(ring, 0.16));
    glow.setColorAt(1.0, withOpacity(ring, 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, glowOuter, glowOuter);

    // Ring: 2 points in the ring colour at 90 %, drawn inside the box.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(ring, 0.9), 2.0));
    // A 2-point pen is centred on its path, so radius - 1 keeps the stroke between radius - 2 and
    // radius, inside the box.
    painter.drawEllipse(centre, radius - 1.0, radius - 1.0);

    // Picture: inside the ring and 2 points of space.
    const double inner = std::max(0.5, radius - 4.0);
    const QRectF circle(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    if (isShowingPhoto()) {
        painter.save();
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        // drawImage stretches photo_ over the circle's square, and the clip cuts it round.
        painter.drawImage(circle, photo_);
        painter.restore();
    } else {
        fallback(painter, circle);
    }

    // Corner badge: overlaps the box's bottom-right edge by a point.
    const double d = 0.33 * size_;
    // d is a third of the size (about 15.8 at 48). The square ends a point past the box's
    // bottom-right, and the ellipse is inset by 1 so its 2-point border stays inside the square.
    const QRectF corner(box.right() + 1.0 - d, box.bottom() + 1.0 - d, d, d);
    painter.setPen(QPen(QColor::fromRgba(kCornerBorder), 2.0));
    painter.setBrush(ring);
    painter.drawEllipse(corner.adjusted(1.0, 1.0, -1.0, -1.0));
    // The glyph is 0.17 of the size, about half the badge, centred on it.
    const double g = 0.17 * size_;
    paintGlyph(painter, cornerGlyph(), QRectF(corner.center().x() - g / 2, corner.center().y() - g / 2, g, g),
               cornerGlyphColor());
}

}  // namespace korvanta
