/*
 * Builds one feed card from ready display values and wires its taps to the callbacks in
 * FuelPostCardData. Alongside it, RemotePhotoView downloads one picture itself and draws it in one
 * of two ways: as a rounded, cover-cropped thumbnail, or as a letterboxed preview that can be
 * zoomed. The card constructor lays out the header, station block, chips, optional text and photo,
 * then the action row. The avatar, author block and station block report taps through the card's
 * event filter. A tap on the thumbnail runs showImagePreview, which puts a second RemotePhotoView
 * for the same address into an overlay in contain mode. The menu is rebuilt from menuValues on
 * every open and routes the choice through chooseMenuValue.
 */
#include "features/feed/presentation/widgets/fuel_post_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "core/utils/time_ago.h"
#include "features/feed/presentation/utils/feed_format.h"
#include "features/feed/presentation/widgets/feed_icons.h"
#include "features/feed/presentation/widgets/feed_overlay.h"
#include "shared/widgets/flow_layout.h"
#include "platform/async/network_reply.h"
#include "platform/i18n/translator.h"
#include "shared/models/fuel_status_look.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvanta {

// Shorthand for the translator's tr with no arguments by default; every visible label of the card
// goes through it.
QString trText(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

namespace {

// The card and photo colours, built once from the shared palette values.
const QColor kCardBackground(palette::card);
const QColor kBorder(palette::outline);
const QColor kSecondary(palette::mutedText);
const QColor kPhotoFrame(palette::input);
const QColor kPrimary(palette::primary);

// A label that takes the whole width and wraps: a row of small items that wraps as one text.
QLabel* plain(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain text format keeps user-written names and texts from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    kit::setTextStyle(label, style);
    return label;
}

// One line of text that gives up width when the row is short: it is cut with an ellipsis (the
// whole text in its tooltip) instead of widening the card.
class ElidedLabel : public QLabel {
public:
    // Keeps the full text apart from the shown one, since text() holds the elided version after a
    // resize.
    ElidedLabel(QString text, const TextStyle& style, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        kit::setTextStyle(this, style);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setText(full_);
        setToolTip(full_);
    }
    const QString& fullText() const { return full_; }
    // Asks for the width of the whole text plus 2 pixels, so a row with room shows it uncut;
    // ensurePolished applies the style sheet's font before measuring.
    QSize sizeHint() const override {
        ensurePolished();
        return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
    }
    // The smallest width is that of "W…" plus 2, or the whole text's width if that is narrower, so
    // a layout can squeeze the label down to one letter and an ellipsis but not to nothing.
    QSize minimumSizeHint() const override {
        ensurePolished();
        return {std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("W…")) + 2),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Recomputes the elision from the full text each time, so widening the label again brings
        // back the cut characters; setText only runs on a change, which avoids needless relayouts.
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, width());
        if (shown != text()) setText(shown);
    }

private:
    QString full_;
};

// An icon and a text in one colour, `spacing` apart.
QWidget* iconText(FeedIcon icon, int iconSize, const QString& text, const QColor& color, int fontPx, QWidget* parent,
                  const QString& name = {}) {
    auto* item = new QWidget(parent);
    if (!name.isEmpty()) item->setObjectName(name);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new FeedIconView(icon, iconSize, color, item));
    auto* label = new ElidedLabel(text, TextStyle{fontPx, 500, color}, item);
    // With the name "postCity" the text label becomes "postCityText"; an unnamed item leaves its
    // label unnamed.
    label->setObjectName(name.isEmpty() ? QString() : name + QStringLiteral("Text"));
    // Stretch 1 gives the label the spare width and makes it the part that shrinks and elides.
    row->addWidget(label, 1);
    return item;
}

// The tinted chip: the colour at 12 % behind an icon and a label in the colour.
QWidget* chip(const QColor& color, const QString& label, FeedIcon icon, int iconSize, QWidget* parent,
              const QString& name) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    kit::setLook(box, Look::FeedStatusChip, color);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    row->addWidget(new FeedIconView(icon, iconSize, color, box));
    auto* text = plain(label, TextStyle{12, 500, color}, box);
    text->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(text);
    return box;
}

}  // namespace

// ---- photo -------------------------------------------------------------------------------

RemotePhotoView::RemotePhotoView(QNetworkAccessManager* network, const QUrl& url, bool contain, QWidget* parent)
    : QWidget(parent), contain_(contain) {
    setCursor(Qt::PointingHandCursor);
    // Only http and https addresses are fetched. Without a network manager the state stays
    // Loading, so the spinner remains as the placeholder; with a manager but an unusable address
    // the broken-image icon shows at once.
    if (!network || !url.isValid() || !(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        state_ = network ? State::Failed : State::Loading;
        return;
    }
    // The download runs in the view's own scope, which is declared last in the class and so is
    // torn down first when the view goes.
    scope_.launch(load(this, network, url));
}

// Both pointers are QPointers because the view or the manager may be destroyed while the request
// is pending; the manager is checked before the request, the view after the await.
Task<void> RemotePhotoView::load(QPointer<RemotePhotoView> self, QPointer<QNetworkAccessManager> network, QUrl url) {
    if (!network) co_return;
    QNetworkRequest request(url);
    // NoLessSafeRedirectPolicy follows redirects except those from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A photo larger than 15 MB is not shown.
    const platform::async::NetworkResult result = co_await platform::async::awaitReply(network->get(request), 15 << 20);
    if (!self) co_return;
    QPixmap pixmap;
    // A reply that arrives but does not decode as an image counts as a failure, the same as a
    // network error.
    if (result.ok() && pixmap.loadFromData(result.body)) {
        self->pixmap_ = pixmap;
        self->state_ = State::Loaded;
    } else {
        self->state_ = State::Failed;
    }
    // Repaints so that the spinner gives way to the picture or to the broken-image icon.
    self->update();
}

void RemotePhotoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The thumbnail (contain_ false) gets 12-pixel rounded corners on the input colour; the
    // preview is square-cornered on black.
    clip.addRoundedRect(rect(), contain_ ? 0 : 12, contain_ ? 0 : 12);
    p.setClipPath(clip);
    p.fillRect(rect(), contain_ ? QColor(Qt::black) : kPhotoFrame);
    if (state_ == State::Loaded) {
        // Contain mode fits the whole picture inside; the thumbnail covers the box and lets the
        // overflow be clipped. For example, a 400×300 picture in a 200×180 thumbnail scales to
        // 240×180 and starts at x = -20, so 20 pixels are cut on each side. The zoom then
        // multiplies that size.
        const QSizeF scaled =
            QSizeF(pixmap_.size().scaled(size(), contain_ ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding)) * zoom_;
        // Centres the scaled picture and shifts it by the drag offset; at zoom 1 the offset is
        // zero because zoomBy resets it.
        const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2) + pan_, scaled);
        p.drawPixmap(target, pixmap_, QRectF(pixmap_.rect()));
    } else if (state_ == State::Failed) {
        // The icon is 42 pixels in the preview and 34 on the card, centred in both.
        const int s = contain_ ? 42 : 34;
        QColor color = contain_ ? QColor(255, 255, 255, 178) : kSecondary;
        paintFeedIcon(p, FeedIcon::brokenImage, QRectF((width() - s) / 2.0, (height() - s) / 2.0, s, s), color);
    } else {
        p.setPen(QPen(kPrimary, 2));
        // Loading draws a fixed three-quarter ring 20 pixels across in the primary colour; Qt
        // measures arc angles in sixteenths of a degree, hence the factor 16.
        p.drawArc(QRectF(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20), 90 * 16, 270 * 16);
    }
}

void RemotePhotoView::zoomBy(double factor) {
    // Only the preview zooms; the card's thumbnail keeps zoom 1.
    if (!contain_) return;
    // For example, from 4.0 one wheel notch up gives 5.0, and the next stays at 5.0 rather than
    // 6.25.
    zoom_ = std::clamp(zoom_ * factor, 1.0, 5.0);
    // Back at 1 the picture fits again, so any pan is dropped and the picture recentres.
    if (zoom_ == 1.0) pan_ = {};
    update();
}

bool RemotePhotoView::event(QEvent* event) {
    // A trackpad pinch zooms the preview.
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the change since the last event, so 0.1 zooms by 1.1 and -0.1
            // by 0.9.
            zoomBy(1.0 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void RemotePhotoView::wheelEvent(QWheelEvent* event) {
    // On the card the wheel event is ignored so that it reaches the parent and the feed scrolls.
    if (!contain_) {
        event->ignore();
        return;
    }
    // Any wheel step that is not upward, a purely horizontal one included, zooms out by 0.8.
    zoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8);
}

void RemotePhotoView::mousePressEvent(QMouseEvent* event) {
    // Each press starts with no drag, so a plain click can be told apart from a pan at release.
    dragStart_ = event->position();
    dragged_ = false;
    QWidget::mousePressEvent(event);
}

void RemotePhotoView::mouseMoveEvent(QMouseEvent* event) {
    // Panning happens only in a zoomed preview with the left button held; each move adds the step
    // since the previous position.
    if (contain_ && zoom_ > 1.0 && (event->buttons() & Qt::LeftButton)) {
        pan_ += event->position() - dragStart_;
        dragStart_ = event->position();
        dragged_ = true;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void RemotePhotoView::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts as a click only if nothing was dragged and the pointer is still over the
    // view, so ending a pan does not also trigger a click.
    if (!dragged_ && rect().contains(event->position().toPoint())) emit clicked();
    dragged_ = false;
    QWidget::mouseReleaseEvent(event);
}

// ---- card --------------------------------------------------------------------------------

QColor FuelPostCard::badgeColor(const QString& badge) {
    if (badge == QLatin1String("legend")) return QColor(palette::gold);
    if (badge == QLatin1String("expert")) return QColor(palette::primary);
    if (badge == QLatin1String("contributor")) return QColor(palette::contributor);
    // Any other value, an empty badge included, gets the novice colour.
    return QColor(palette::novice);
}

FuelPostCard::FuelPostCard(FuelPostCardData data, QNetworkAccessManager* network, QWidget* parent)
    : QFrame(parent), data_(std::move(data)), network_(network) {
    setObjectName(QStringLiteral("fuelPostCard"));
    kit::setLook(this, Look::FeedPostCard);
    // Opaque but for its corners: the feed's animated backdrop need not repaint it as the cars
    // drive by underneath.
    AnimatedRuBackground::markOpaqueCard(this, 16);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 4);
    column->setSpacing(8);

    // Header: avatar, author block, more.
    const QColor badge = badgeColor(data_.authorBadge);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    avatar_ = new QLabel(this);
    avatar_->setObjectName(QStringLiteral("postAvatar"));
    avatar_->setFixedSize(36, 36);
    avatar_->setAlignment(Qt::AlignCenter);
    avatar_->setTextFormat(Qt::PlainText);
    // An empty name shows "?"; otherwise the avatar shows the first character, upper-cased.
    avatar_->setText(data_.authorName.isEmpty() ? QStringLiteral("?") : data_.authorName.left(1).toUpper());
    kit::setLook(avatar_, Look::FeedPostAvatar, badge);
    avatar_->setCursor(Qt::PointingHandCursor);
    // The avatar, the author block and the station block all send their events to this card's
    // eventFilter, which runs the tap callbacks.
    avatar_->installEventFilter(this);
    header->addWidget(avatar_, 0, Qt::AlignTop);

    authorBlock_ = new QWidget(this);
    authorBlock_->setObjectName(QStringLiteral("postAuthorBlock"));
    authorBlock_->setCursor(Qt::PointingHandCursor);
    authorBlock_->installEventFilter(this);
    auto* authorColumn = new QVBoxLayout(authorBlock_);
    authorColumn->setContentsMargins(0, 0, 0, 0);
    authorColumn->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    // A long name is cut with an ellipsis: the badge, the menu and the arrows stay on the card.
    auto* name = new ElidedLabel(data_.authorName, TextStyle{14, 600, Qt::white}, authorBlock_);
    name->setObjectName(QStringLiteral("postAuthorName"));
    nameRow->addWidget(name);
    if (data_.isVerified) {
        auto* tick = new FeedIconView(FeedIcon::verified, 16, QColor(palette::info), authorBlock_);
        tick->setObjectName(QStringLiteral("postVerified"));
        nameRow->addWidget(tick);
    }
    auto* pill = new QLabel(authorBlock_);
    pill->setTextFormat(Qt::PlainText);
    // The pill shows the raw badge value upper-cased; its colour comes from badgeColor on the same
    // value.
    pill->setText(data_.authorBadge.toUpper());
    kit::setLook(pill, Look::FeedAuthorBadge, badge);
    pill->setObjectName(QStringLiteral("postBadge"));
    nameRow->addWidget(pill);
    nameRow->addStretch(1);
    authorColumn->addLayout(nameRow);
    time_ = plain(timeAgoLine(data_.timeAgo), TextStyle{12, 0, kSecondary}, authorBlock_);
    time_->setObjectName(QStringLiteral("postTime"));
    authorColumn->addWidget(time_);
    header->addWidget(authorBlock_, 1);

    menu_ = new QToolButton(this);
    menu_->setObjectName(QStringLiteral("postMenu"));
    menu_->setIcon(feedIcon(FeedIcon::more, kSecondary));
    menu_->setIconSize(QSize(20, 20));
    menu_->setAutoRaise(true);
    menu_->setCursor(Qt::PointingHandCursor);
    kit::setLook(menu_, Look::FlatToolButton);
    connect(menu_, &QToolButton::clicked, this, &FuelPostCard::openMenu);
    header->addWidget(menu_, 0, Qt::AlignTop);
    column->addLayout(header);

    // Station block.
    const QColor statusFill = fuelStatusPostColor(data_.status);
    stationBlock_ = new QWidget(this);
    stationBlock_->setObjectName(QStringLiteral("postStationBlock"));
    stationBlock_->setCursor(Qt::PointingHandCursor);
    stationBlock_->installEventFilter(this);
    auto* stationColumn = new QVBoxLayout(stationBlock_);
    stationColumn->setContentsMargins(0, 0, 0, 0);
    stationColumn->setSpacing(4);
    auto* stationRow = new QHBoxLayout;
    stationRow->setSpacing(6);
    pump_ = new FeedIconView(FeedIcon::pump, 16, statusFill, stationBlock_);
    stationRow->addWidget(pump_);
    auto* station = plain(data_.stationLabel, TextStyle{15, 600, Qt::white}, stationBlock_);
    station->setObjectName(QStringLiteral("postStationLabel"));
    // The ignored horizontal policy stops a long station name from widening the card; the label
    // takes whatever width is left between the pump and the chevron.
    station->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stationRow->addWidget(station, 1);
    stationRow->addWidget(new FeedIconView(FeedIcon::chevron, 18, kSecondary, stationBlock_));
    stationColumn->addLayout(stationRow);
    // The place line wraps onto a second row when the card is narrow.
    auto* meta = new FlowLayout(nullptr, 12);
    // A missing or blank city adds no item.
    const QString city = data_.city.value_or(QString()).trimmed();
    if (!city.isEmpty()) {
        meta->addWidget(iconText(FeedIcon::city, 12, city, kSecondary, 11, stationBlock_, QStringLiteral("postCity")));
    }
    // Unlike city and distance, the country item is always added: the flag and code joined by a
    // space and trimmed, so a missing code leaves just the flag.
    const QString country = (data_.countryFlag + QLatin1Char(' ') + data_.countryCode.value_or(QString())).trimmed();
    meta->addWidget(iconText(FeedIcon::flag, 12, country, kSecondary, 11, stationBlock_, QStringLiteral("postCountry")));
    // The distance item needs a label that is present and not blank after trimming.
    if (data_.distanceLabel && !data_.distanceLabel->trimmed().isEmpty()) {
        meta->addWidget(
            iconText(FeedIcon::nearMe, 12, *data_.distanceLabel, kSecondary, 11, stationBlock_, QStringLiteral("postDistance")));
    }
    stationColumn->addLayout(meta);
    column->addWidget(stationBlock_);

    // Chips, in a row that wraps.
    auto* chips = new FlowLayout(nullptr, 8);
    chips->addWidget(chip(statusFill, trText(fuelStatusLabelKey(data_.status, FuelStatusPlace::post)), FeedIcon::dot, 8, this, QStringLiteral("postStatusChip")));
    chips->addWidget(chip(QColor(palette::secondaryText), trText(QStringLiteral("fuel_types.") + data_.fuelType), FeedIcon::drop, 12, this,
                          QStringLiteral("postFuelChip")));
    // A wait of 0 minutes still gets its chip; only an absent value hides it.
    if (data_.waitMinutes) {
        chips->addWidget(chip(kPrimary,
                              trText(QStringLiteral("post.wait_minutes"), {{QStringLiteral("minutes"), QString::number(*data_.waitMinutes)}}),
                              FeedIcon::clock, 12, this, QStringLiteral("postWaitChip")));
    }
    column->addLayout(chips);

    if (data_.description && !data_.description->isEmpty()) {
        // At most three lines of the description are shown.
        description_ = new ElidedLinesLabel(*data_.description, 3, this);
        kit::setTextStyle(description_, TextStyle{14, 0, QColor(palette::secondaryText)});
        description_->setObjectName(QStringLiteral("postDescription"));
        column->addWidget(description_);
    }

    // Only a present, non-empty address gets a photo; the card's network manager may be null,
    // which leaves the spinner placeholder.
    if (data_.imageUrl && !data_.imageUrl->isEmpty()) {
        auto* photo = new RemotePhotoView(network_, QUrl(*data_.imageUrl), false, this);
        photo->setObjectName(QStringLiteral("postPhoto"));
        photo->setFixedHeight(180);
        connect(photo, &RemotePhotoView::clicked, this, [this] { showImagePreview(); });
        photo_ = photo;
        column->addWidget(photo);
    }

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    kit::setLook(divider, Look::FeedPostDivider);
    column->addWidget(divider);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(0);
    // Each button holds a pointer to a callback inside data_, not a copy; data_ lives as long as
    // the card, and whether the callback is set is checked at each click.
    const auto action = [this, actions](FeedIcon icon, const QString& label, const QString& name,
                                        const std::function<void()>* callback) {
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        button->setIcon(feedIcon(icon, kSecondary));
        button->setIconSize(QSize(18, 18));
        button->setText(label);
        button->setCursor(Qt::PointingHandCursor);
        // Ignored width with stretch 1 splits the row into three equal buttons, whatever their
        // labels.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        kit::setLook(button, Look::FeedPostAction);
        connect(button, &QPushButton::clicked, this, [callback] {
            if (*callback) (*callback)();
        });
        actions->addWidget(button, 1);
    };
    // The helpful button shows the count, a space and then the translated word; the comments
    // button shows only the count.
    action(FeedIcon::thumbUp, QString::number(data_.helpfulCount) + QLatin1Char(' ') + trText(QStringLiteral("post.helpful")),
           QStringLiteral("postHelpful"), &data_.onHelpful);
    action(FeedIcon::thumbDown, trText(QStringLiteral("post.not_helpful")), QStringLiteral("postNotHelpful"), &data_.onNotHelpful);
    action(FeedIcon::bubble, QString::number(data_.commentsCount), QStringLiteral("postComments"), &data_.onComments);
    column->addLayout(actions);
}

QStringList FuelPostCard::menuValues() const {
    QStringList values{QStringLiteral("share"), QStringLiteral("report")};
    if (data_.onBlockUser) values.append(QStringLiteral("block_user"));
    if (data_.onDelete) values.append(QStringLiteral("delete"));
    return values;
}

void FuelPostCard::chooseMenuValue(const QString& value) {
    const std::function<void()>* callback = nullptr;
    // An unknown value leaves callback null and does nothing, the same as a value whose callback
    // is unset.
    if (value == QLatin1String("share")) callback = &data_.onShare;
    else if (value == QLatin1String("report")) callback = &data_.onReport;
    else if (value == QLatin1String("block_user")) callback = &data_.onBlockUser;
    else if (value == QLatin1String("delete")) callback = &data_.onDelete;
    if (callback && *callback) (*callback)();
}

void FuelPostCard::openMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("postMenuList"));
    // The menu deletes itself once closed, so each open builds a fresh one from menuValues.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    kit::setLook(menu, Look::FeedPostMenu);
    for (const QString& value : menuValues()) {
        // An entry's label is the translation of "common." plus the value, and the value itself is
        // kept as the action's data for chooseMenuValue.
        QAction* entry = menu->addAction(trText(QStringLiteral("common.") + value));
        entry->setData(value);
    }
    // The card may be destroyed while its menu is still showing; the QPointer keeps the handler
    // from calling into it then.
    QPointer<FuelPostCard> self(this);
    connect(menu, &QMenu::triggered, this, [self](QAction* chosen) {
        if (self) self->chooseMenuValue(chosen->data().toString());
    });
    // Opens under the button, its right edge on the button's, so it stays inside the window.
    menu->popup(menu_->mapToGlobal(QPoint(menu_->width() - menu->sizeHint().width(), menu_->height())));
}

bool FuelPostCard::showImagePreview() {
    if (!data_.imageUrl || data_.imageUrl->isEmpty()) return false;
    // The panel is created without a parent; OverlayLayer::show places it in the overlay.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("photoPreview"));
    panel->setAttribute(Qt::WA_StyledBackground);
    kit::setLook(panel, Look::BlackGround);
    // A second view for the same address, in contain mode: it loads the picture again and adds
    // zoom and pan.
    auto* photo = new RemotePhotoView(network_, QUrl(*data_.imageUrl), true, panel);
    auto* close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("photoPreviewClose"));
    close->setIcon(feedIcon(FeedIcon::close, Qt::white));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(photo);
    // Raised above the photo, because the button sits outside the layout and is positioned by hand
    // below.
    close->raise();
    OverlayLayer* layer = OverlayLayer::show(this, panel, OverlayLayer::Kind::Sheet, 1.0);
    if (!layer) return false;
    // An inset of 8 on every side.
    panel->setGeometry(layer->rect().adjusted(8, 8, -8, -8));
    // Placed only after the geometry is set, since its position depends on the panel's final
    // width: 8 pixels in from the top-right corner.
    close->move(panel->width() - close->sizeHint().width() - 8, 8);
    // The layer is the connection's context, so the handler goes away together with the layer.
    connect(close, &QToolButton::clicked, layer, [layer] { layer->close(); });
    return true;
}

bool FuelPostCard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Acts only on a left-button release that ends inside the watched widget, so dragging off
        // a block cancels its tap.
        if (mouse->button() == Qt::LeftButton && widget && widget->rect().contains(mouse->position().toPoint())) {
            // The event is consumed only when a callback is set; otherwise it continues to the
            // default handling.
            if ((watched == avatar_ || watched == authorBlock_) && data_.onAuthorTap) {
                data_.onAuthorTap();
                return true;
            }
            if (watched == stationBlock_ && data_.onStationTap) {
                data_.onStationTap();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace korvanta
