// FuelPostCard: the card of one fuel report in the feed: author and time, the station block,
// chips for status, fuel and wait, the text, the first photo and three actions with a menu of
// further ones. It holds no state and reaches no data: the feed hands it ready display values
// and the actions' callbacks. User-written texts are shown as plain text.
#pragma once

#include "platform/async/task_scope.h"
#include "shared/models/fuel_status.h"

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QNetworkAccessManager;
class QToolButton;

namespace korvanta {

class ElidedLinesLabel;
class FeedIconView;

// What the card shows and does, in the card's field order.
struct FuelPostCardData {
    QString authorName;
    QString authorBadge;
    QString timeAgo;
    QString stationLabel;
    std::optional<QString> city;
    std::optional<QString> countryCode;
    QString countryFlag;
    std::optional<QString> distanceLabel;
    QString fuelType;
    FuelStatus status = FuelStatus::unknown;
    std::optional<qint64> waitMinutes;
    std::optional<QString> description;
    qint64 helpfulCount = 0;
    qint64 commentsCount = 0;
    bool isVerified = false;
    std::optional<QString> imageUrl;
    std::function<void()> onHelpful;
    std::function<void()> onNotHelpful;
    std::function<void()> onComments;
    std::function<void()> onShare;
    std::function<void()> onDelete;  // own posts only
    std::function<void()> onReport;
    std::function<void()> onBlockUser;  // other authors' posts only
    std::function<void()> onAuthorTap;
    std::function<void()> onStationTap;
};

// A photo loaded from its address: a spinner while it loads, a broken-image icon when it fails.
class RemotePhotoView : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Loaded, Failed };
    RemotePhotoView(QNetworkAccessManager* network, const QUrl& url, bool contain, QWidget* parent = nullptr);
    State state() const { return state_; }

signals:
    void clicked();

public:
    // The preview's zoom (1 to 5) and pan, changed by the wheel or a pinch and by dragging.
    double zoom() const { return zoom_; }
    QPointF pan() const { return pan_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static Task<void> load(QPointer<RemotePhotoView> self, QPointer<QNetworkAccessManager> network, QUrl url);
    void zoomBy(double factor);

    State state_ = State::Loading;
    QPixmap pixmap_;
    bool contain_;
    double zoom_ = 1.0;
    QPointF pan_;
    QPointF dragStart_;
    bool dragged_ = false;
    platform::async::TaskScope scope_;  // last: destroyed first
};

class FuelPostCard : public QFrame {
    Q_OBJECT
public:
    // `network` loads the photo (none: the photo stays a placeholder).
    explicit FuelPostCard(FuelPostCardData data, QNetworkAccessManager* network = nullptr, QWidget* parent = nullptr);

    const FuelPostCardData& data() const { return data_; }

    // The badge's colour; it compares exactly ("Legend" is a novice green).
    static QColor badgeColor(const QString& badge);
    // The menu's entries as values: "share", "report", then "block_user" and "delete" when set.
    QStringList menuValues() const;
    // Runs the callback of a menu value; an unset one does nothing.
    void chooseMenuValue(const QString& value);
    // Opens the photo preview when there is a photo; answers whether it opened.
    bool showImagePreview();

    // Named parts, for tests and the screen.
    QLabel* avatarLabel() const { return avatar_; }
    QLabel* timeLabel() const { return time_; }
    ElidedLinesLabel* descriptionLabel() const { return description_; }
    QToolButton* menuButton() const { return menu_; }
    FeedIconView* pumpIcon() const { return pump_; }
    QWidget* photoView() const { return photo_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openMenu();

    FuelPostCardData data_;
    QLabel* avatar_ = nullptr;
    QWidget* authorBlock_ = nullptr;
    QLabel* time_ = nullptr;
    QWidget* stationBlock_ = nullptr;
    FeedIconView* pump_ = nullptr;
    ElidedLinesLabel* description_ = nullptr;
    QToolButton* menu_ = nullptr;
    QWidget* photo_ = nullptr;
    QNetworkAccessManager* network_;
};

}  // namespace korvanta
