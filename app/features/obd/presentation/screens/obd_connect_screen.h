// ObdConnectScreen: the adapter search and connect page ("/obd/connect"). It renders its
// ObdConnectScreenState: the hint, the scan button, the error, the connected adapter with its
// reading (kept up to date with the live readings, in place), and the adapters found (each
// with a connect button).
#pragma once

#include "features/obd/presentation/state/obd_connect_screen_state.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace korvanta {

class FeatureScaffold;

class ObdConnectScreen : public StateScreen<ObdConnectScreenState> {
    Q_OBJECT
public:
    explicit ObdConnectScreen(ProviderContainer& container, QWidget* parent = nullptr);

    FeatureScaffold* frame() const { return frame_; }

private:
    void render();
    void refreshReading();

    ProviderContainer& container_;
    QWidget* content_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    FeatureScaffold* frame_ = nullptr;
    QList<QPointer<QLabel>> readingLines_;
    ConsumerScope consumer_;
};

}  // namespace korvanta
