// OtpScreen: the one-time-code page ("/otp"). Eight cells show the code typed into a hidden
// field (digits only); the eighth digit verifies at once, and a correct code leads to the map.
// The page also resends the code and leads back to the login form. Its logic lives in
// OtpScreenState; its arguments come from the location's query.
#pragma once

#include "features/auth/presentation/state/otp_screen_state.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvanta {

namespace kit {
class BackButton;
class ErrorBox;
class PrimaryButton;
}  // namespace kit

// The row of eight code cells; the cell where the next digit goes is marked while the hidden
// field has focus. A click focuses the field.
class OtpCodeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellWidth = 38;
    static constexpr int kCellHeight = 56;
    static constexpr int kSpacing = 8;
    // On a window narrower than the row, cells and gaps shrink together down to this share.
    static constexpr double kMinimumScale = 0.7;

    explicit OtpCodeRow(QWidget* parent = nullptr);
    void setCode(const QString& code);
    void setFocused(bool focused);
    // The cell carrying the marker, or -1 when none does.
    int markedCell() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where cell `index` is drawn, centred in the row's width.
    QRectF cellRect(int index) const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString code_;
    bool focused_ = false;
};

class OtpScreen : public StateScreen<OtpScreenState> {
    Q_OBJECT
public:
    OtpScreen(ProviderContainer& container, OtpScreenArgs args, QWidget* parent = nullptr);

    // The arguments of a location's query parameters ("phone", "email", "maskedEmail",
    // "method", "verificationType"; absent ones take their defaults).
    static OtpScreenArgs argsFromQuery(const QHash<QString, QString>& query);

    QLineEdit* codeField() const { return codeField_; }
    OtpCodeRow* codeRow() const { return codeRow_; }
    QLabel* sentToLabel() const { return sentTo_; }
    kit::ErrorBox* errorBox() const { return errorBox_; }
    kit::PrimaryButton* verifyButton() const { return verifyButton_; }
    QPushButton* resendButton() const { return resendButton_; }
    kit::BackButton* backButton() const { return backButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void navigate(const QString& location);
    void goBackToLogin();

    kit::BackButton* backButton_ = nullptr;
    QLabel* sentTo_ = nullptr;
    OtpCodeRow* codeRow_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    kit::ErrorBox* errorBox_ = nullptr;
    kit::PrimaryButton* verifyButton_ = nullptr;
    QPushButton* resendButton_ = nullptr;
};

}  // namespace korvanta
