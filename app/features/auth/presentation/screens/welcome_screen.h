// WelcomeScreen: the first page a signed-out user sees ("/welcome"). Over the animated map
// background it shows the logo, the title and slogan, the live platform counts, the e-mail
// form with the terms checkbox, the support address, the legal links and the social channels;
// a code request leads to the one-time-code page. Its logic lives in WelcomeScreenState.
#pragma once

#include "features/auth/presentation/state/welcome_screen_state.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

class QBoxLayout;
class QResizeEvent;

namespace korvanta {

class AnimatedRuBackground;
namespace kit {
class CheckBox;
class ErrorBox;
class PrimaryButton;
}  // namespace kit

class WelcomeScreen : public StateScreen<WelcomeScreenState> {
    Q_OBJECT
public:
    // The container must outlive the page.
    explicit WelcomeScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Named parts, for tests and screenshots.
    QLineEdit* emailField() const { return emailField_; }
    kit::PrimaryButton* submitButton() const { return submitButton_; }
    kit::ErrorBox* errorBox() const { return errorBox_; }
    QPushButton* enterCodeButton() const { return enterCodeButton_; }
    kit::CheckBox* termsCheckBox() const { return termsCheckBox_; }
    QWidget* statsRow() const { return statsRow_; }
    AnimatedRuBackground* background() const { return background_; }

    // How strongly the backdrop shows (start-up scales its picture ahead for it).
    static constexpr double kBackdropIntensity = 0.35;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The column's usual height (counts row included, no error): a taller page centres that
    // much, so the top margin depends on the page's height alone, never on the rows shown.
    static constexpr int kUsualColumnHeight = 660;
    static constexpr int kMinimumTopMargin = 28;

    void buildStatsChip(QWidget* parent, int iconKind, QLabel*& text);
    void render();
    void renderStats();
    void navigate(const QString& location);

    AnimatedRuBackground* background_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QBoxLayout* centre_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    kit::PrimaryButton* submitButton_ = nullptr;
    kit::ErrorBox* errorBox_ = nullptr;
    QPushButton* enterCodeButton_ = nullptr;
    kit::CheckBox* termsCheckBox_ = nullptr;
    QWidget* statsRow_ = nullptr;
    QLabel* totalUsersText_ = nullptr;
    QLabel* onlineUsersText_ = nullptr;
    ConsumerScope consumer_;
};

}  // namespace korvanta
