// LoginScreen: the plain e-mail form of the sign-in flow ("/login"): one field, one button, no
// terms checkbox. It requests a code like the welcome page and moves on to the code page. Its
// logic lives in LoginScreenState.
#pragma once

#include "features/auth/presentation/state/login_screen_state.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace korvanta {

namespace kit {
class BackButton;
class ErrorBox;
class PrimaryButton;
}  // namespace kit

class LoginScreen : public StateScreen<LoginScreenState> {
    Q_OBJECT
public:
    explicit LoginScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return emailField_; }
    QLabel* fieldErrorLabel() const { return fieldError_; }
    kit::ErrorBox* errorBox() const { return errorBox_; }
    kit::PrimaryButton* submitButton() const { return submitButton_; }
    kit::BackButton* backButton() const { return backButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void navigate(const QString& location);
    void goBack();

    kit::BackButton* backButton_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QLabel* fieldError_ = nullptr;
    kit::ErrorBox* errorBox_ = nullptr;
    kit::PrimaryButton* submitButton_ = nullptr;
};

}  // namespace korvanta
