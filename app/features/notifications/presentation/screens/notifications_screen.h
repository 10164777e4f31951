// NotificationsScreen: the signed-in user's notifications ("/notifications"): the 50 newest,
// unread ones tinted and marked with a dot, over the animated background; the app bar marks
// all as read. Tapping a notification does nothing. Logic: NotificationsScreenState.
#pragma once

#include "features/notifications/presentation/state/notifications_screen_state.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QWidget>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace korvanta {

class PullToRefreshArea;

class NotificationsScreen : public StateScreen<NotificationsScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "notifications.title";
    explicit NotificationsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The item rows shown now (tests).
    QList<QWidget*> items() const { return items_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();
    void goBack();

    QWidget* staleHolder_ = nullptr;
    QLabel* staleText_ = nullptr;
    QStackedWidget* body_ = nullptr;
    PullToRefreshArea* scroll_ = nullptr;
    QWidget* empty_ = nullptr;  // in the list area, so a pull reloads it too
    QVBoxLayout* listLayout_ = nullptr;
    QList<QWidget*> items_;
};

}  // namespace korvanta
