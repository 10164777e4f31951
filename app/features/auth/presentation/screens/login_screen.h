// LoginScreen: the plain e-mail form of the sign-in flow ("/login"): one field, one button, no
// terms checkbox. It requests a code like the welcome page and moves on to the code page. Its
// logic lives in LoginScreenState.
#pragma once

#include "features/auth/presentation/state/login_screen_state.h"
#include "platform/state/state.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace korvanta {

namespace auth_ui {
class BackButton;
class ErrorBox;
class PrimaryButton;
}  // namespace auth_ui

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~LoginScreen() override;

    LoginScreenState& state() { return *state_; }
    QLineEdit* emailField() const { return emailField_; }
    QLabel* fieldErrorLabel() const { return fieldError_; }
    auth_ui::ErrorBox* errorBox() const { return errorBox_; }
    auth_ui::PrimaryButton* submitButton() const { return submitButton_; }
    auth_ui::BackButton* backButton() const { return backButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void navigate(const QString& location);
    void goBack();

    LoginScreenState* state_;
    auth_ui::BackButton* backButton_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QLabel* fieldError_ = nullptr;
    auth_ui::ErrorBox* errorBox_ = nullptr;
    auth_ui::PrimaryButton* submitButton_ = nullptr;
};

}  // namespace korvanta
