// EulaScreen: the terms-of-use page ("/eula"). It shows the community rules once, links to the
// terms and privacy pages, and records acceptance ("eula_accepted" in the box "settings")
// before it runs its callback (the route's: go to the map). Texts fall back to fixed English
// ones when a key has no translation. Its logic lives in EulaScreenState.
#pragma once

#include "features/auth/presentation/state/eula_screen_state.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace korvanta {

namespace kit {
class CheckBox;
class ClickableLabel;
class ErrorBox;
class PrimaryButton;
}  // namespace kit

class EulaScreen : public StateScreen<EulaScreenState> {
    Q_OBJECT
public:
    // The scrolling column's margin at each side.
    static constexpr int kPageMargin = 20;

    // `onAccepted` runs once the acceptance is stored. The container gives the links of the
    // terms and privacy pages.
    EulaScreen(ProviderContainer& container, std::function<void()> onAccepted, QWidget* parent = nullptr);

    kit::CheckBox* acceptCheckBox() const { return checkBox_; }
    // Why storing the acceptance failed; hidden until it does.
    kit::ErrorBox* failureBox() const { return failureBox_; }
    kit::ClickableLabel* acceptLabel() const { return acceptLabel_; }
    kit::PrimaryButton* continueButton() const { return continueButton_; }
    QPushButton* termsButton() const { return termsButton_; }
    QPushButton* privacyButton() const { return privacyButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* bulletPoint(const QString& text, const QColor& color, QWidget* parent);
    void render();

    kit::CheckBox* checkBox_ = nullptr;
    kit::ErrorBox* failureBox_ = nullptr;
    kit::ClickableLabel* acceptLabel_ = nullptr;
    kit::PrimaryButton* continueButton_ = nullptr;
    QPushButton* termsButton_ = nullptr;
    QPushButton* privacyButton_ = nullptr;
    // The two links: side by side where they fit, else one under the other.
    QBoxLayout* linksRow_ = nullptr;
};

}  // namespace korvanta
