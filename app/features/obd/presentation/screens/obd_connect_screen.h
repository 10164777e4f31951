// ObdConnectScreen: the adapter search and connect page ("/obd/connect"). It renders its
// ObdConnectScreenState: the hint, the scan button, the error, the connected adapter with its
// reading (kept up to date with the live readings, in place), and the adapters found (each
// with a connect button).
#pragma once

#include "platform/state/state.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace korvanta {

class ObdConnectScreenState;
class FeatureScaffold;

class ObdConnectScreen : public QWidget {
    Q_OBJECT
public:
    explicit ObdConnectScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ObdConnectScreen() override;

    ObdConnectScreenState* state() const { return state_; }
    FeatureScaffold* frame() const { return frame_; }

private:
    void render();
    void refreshReading();

    ProviderContainer& container_;
    ObdConnectScreenState* state_;
    QWidget* content_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    FeatureScaffold* frame_ = nullptr;
    QList<QPointer<QLabel>> readingLines_;
    ConsumerScope consumer_;
};

}  // namespace korvanta
