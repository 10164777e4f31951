// FeatureScaffold: the page frame of the road, parts, loyalty, OBD and vehicle pages.
// The animated background (roads and cars, intensity 0.58) behind a translucent app bar with
// the page's title and actions, and a scroll view holding a frosted header card (icon, title,
// subtitle) and the page's body, both entering with a fade and slide. An optional refresh
// action runs on pull-to-refresh; an optional floating button sits in the bottom-right corner.
#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "shared/widgets/glyph_icons.h"

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace korvanta {

class AnimatedRuBackground;
class FadeSlideIn;
class RefreshIndicatorView;

// The pages built on the frame, with their title and subtitle keys and icons.
enum class FeaturePage { loyaltyCards, loyaltyHub, obdHub, vehicleHub, obdConnect, onTheRoad, partsStores };

struct FeaturePageInfo {
    QString titleKey;
    QString subtitleKey;
    Glyph icon;
};

FeaturePageInfo featurePageInfo(FeaturePage page);

class FeatureScaffold : public QWidget {
    Q_OBJECT
public:
    // Runs a refresh; the indicator spins until the task ends. The function object is kept for
    // the page's lifetime, so a lambda's captures stay valid while its task runs.
    using RefreshAction = std::function<Task<void>()>;

    static constexpr double kBackgroundIntensity = 0.58;
    static constexpr int kAppBarHeight = 56;
    // How far the content must be pulled down past its top to start a refresh.
    static constexpr int kPullToRefresh = 64;

    FeatureScaffold(const QString& titleKey, const QString& subtitleKey, const QIcon& icon, QWidget* body,
                    QList<QWidget*> actions = {}, QWidget* floatingButton = nullptr,
                    RefreshAction onRefresh = {}, QWidget* parent = nullptr);
    // The same with one of the drawn glyphs as the icon, in the primary colour.
    FeatureScaffold(const QString& titleKey, const QString& subtitleKey, Glyph icon, QWidget* body,
                    QList<QWidget*> actions = {}, QWidget* floatingButton = nullptr,
                    RefreshAction onRefresh = {}, QWidget* parent = nullptr);
    // One of the application's feature pages, with its keys and icon.
    FeatureScaffold(FeaturePage page, QWidget* body, QList<QWidget*> actions = {},
                    QWidget* floatingButton = nullptr, RefreshAction onRefresh = {}, QWidget* parent = nullptr);
    ~FeatureScaffold() override;

    const QString& titleKey() const { return titleKey_; }
    const QString& subtitleKey() const { return subtitleKey_; }
    QWidget* body() const { return body_; }
    QWidget* floatingButton() const { return floatingButton_; }
    const QList<QPointer<QWidget>>& actions() const { return actions_; }
    AnimatedRuBackground* background() const { return background_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The visible title texts (translations of the keys).
    QString titleText() const;
    QString subtitleText() const;

    // The back arrow at the start of the app bar (hidden unless asked for); a tap emits
    // backRequested().
    void setBackButtonVisible(bool visible);

    bool hasRefresh() const { return static_cast<bool>(onRefresh_); }
    bool isRefreshing() const { return refreshing_; }
    // Runs the refresh action as a pull would; ignored without one or while one runs.
    void refresh();
    // How far the content is pulled down now (0 at rest).
    double pullDistance() const { return pull_; }

signals:
    void backRequested();
    void refreshFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(const QIcon& icon);
    void setPull(double distance);
    void placeOverlays();
    Task<void> runRefresh();

    QString titleKey_;
    QString subtitleKey_;
    QPointer<QWidget> body_;
    QList<QPointer<QWidget>> actions_;
    QPointer<QWidget> floatingButton_;
    RefreshAction onRefresh_;

    AnimatedRuBackground* background_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* appBarTitle_ = nullptr;
    QLabel* cardTitle_ = nullptr;
    QLabel* cardSubtitle_ = nullptr;
    QToolButton* back_ = nullptr;
    RefreshIndicatorView* indicator_ = nullptr;

    double pull_ = 0;
    bool dragging_ = false;
    double dragStartY_ = 0;
    bool refreshing_ = false;
    QTimer wheelSettle_;

    TaskScope scope_;  // last: pending refresh work dies first
};

// Puts `frame` into `page` (no margins) with a back arrow that pops the page or, when the page
// was opened directly, goes to `fallback`.
FeatureScaffold* installFeatureFrame(QWidget* page, FeatureScaffold* frame, const QString& fallback);

// installFeatureFrame for the pages the profile tab's menu leads to: the fallback is that tab.
FeatureScaffold* installProfileMenuFrame(QWidget* screen, FeatureScaffold* frame);

}  // namespace korvanta
