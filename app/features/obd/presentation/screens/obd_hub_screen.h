// ObdHubScreen: the OBD diagnostics hub ("/obd"): whether an adapter is connected, its live
// values while it is, the way to the adapter search and to the vehicles, and the recent
// trouble codes from the history, each with advice and a parts-price search. The connection
// part redraws on every reading and when the connection changes; the codes when they reload.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace korvanta {

class FeatureScaffold;

class ObdHubScreen : public QWidget {
    Q_OBJECT
public:
    explicit ObdHubScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ObdHubScreen() override;

    FeatureScaffold* frame() const { return frame_; }

private:
    void renderConnection();
    void renderCodes();
    void disconnectAdapter();
    void openPartsSearch(const QString& code);

    ProviderContainer& container_;
    QVBoxLayout* connection_ = nullptr;
    QVBoxLayout* codes_ = nullptr;
    FeatureScaffold* frame_ = nullptr;
    ConsumerScope connectionConsumer_;
    ConsumerScope codesConsumer_;
    TaskScope scope_;  // last: a running disconnect or page opening dies first
};

}  // namespace korvanta
