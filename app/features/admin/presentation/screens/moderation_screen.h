// ModerationScreen: the administrators' page of pending reports ("/admin/moderation"): three
// tabs (chat messages, fuel reports, stations) of report cards; a card opens its details sheet,
// from which the report is dismissed or reviewed (dismiss, hide, or ban a chat message's author
// for seven days). Only administrators stay on the page. Logic: ModerationScreenState.
#pragma once

#include "features/admin/presentation/state/moderation_screen_state.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QJsonObject>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace korvanta {

class PullToRefreshArea;

class ModerationScreen : public StateScreen<ModerationScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "admin.moderation";
    explicit ModerationScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return tabs_; }
    // The cards of a tab (0 chat, 1 posts, 2 stations), for tests.
    QList<QWidget*> cards(int tab) const;

    void showReportDetails(const QJsonObject& row, bool isChat, bool isStation = false);
    void showActionSheet(const QJsonObject& row, bool isChat);

private:
    void render();
    void renderList(int tab);
    QWidget* chatCard(const QJsonObject& row, QWidget* parent);
    QWidget* postCard(const QJsonObject& row, QWidget* parent);
    QWidget* stationCard(const QJsonObject& row, QWidget* parent);
    void resolve(const QJsonObject& row, bool isChat, const QString& status);
    void goBack();

    QTabBar* tabs_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    PullToRefreshArea* lists_[3] = {};
    QVBoxLayout* listLayouts_[3] = {};
    QWidget* emptyLabels_[3] = {};
    QList<QWidget*> cards_[3];
};

}  // namespace korvanta
