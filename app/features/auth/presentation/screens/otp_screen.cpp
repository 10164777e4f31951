#include "features/auth/presentation/screens/otp_screen.h"

#include "core/theme/app_theme.h"
#include "features/auth/presentation/auth_flow.h"
#include "features/auth/presentation/widgets/auth_widgets.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/router/navigator.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

using namespace auth_ui;

namespace {

// The translation layer's lookup (QObject::tr would shadow a plain tr here).
QString trKey(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

}  // namespace

// ---- OtpCodeRow ----------------------------------------------------------------------------

OtpCodeRow::OtpCodeRow(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QSize OtpCodeRow::sizeHint() const {
    const int cells = OtpScreenState::kCodeLength;
    return {cells * kCellWidth + (cells - 1) * kSpacing, kCellHeight};
}

void OtpCodeRow::setCode(const QString& code) {
    code_ = code;
    update();
}

void OtpCodeRow::setFocused(bool focused) {
    focused_ = focused;
    update();
}

int OtpCodeRow::markedCell() const {
    if (!focused_) {
        return -1;
    }
    return std::min<int>(static_cast<int>(code_.size()), OtpScreenState::kCodeLength - 1);
}

void OtpCodeRow::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    emit clicked();
}

void OtpCodeRow::paintEvent(QPaintEvent*) {
    const ThemeData t = AppTheme::darkTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont digitFont = t.text.headlineLarge.font();
    digitFont.setPixelSize(24);
    digitFont.setWeight(QFont::Bold);
    p.setFont(digitFont);
    const int marked = markedCell();
    for (int i = 0; i < OtpScreenState::kCodeLength; ++i) {
        const QRectF cell(i * (kCellWidth + kSpacing), 0, kCellWidth, kCellHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(t.inputFill);
        p.drawRoundedRect(cell, 10, 10);
        if (i == marked) {
            p.setPen(QPen(t.colors.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 9, 9);
        }
        if (i < code_.size()) {
            p.setPen(Qt::white);
            p.drawText(cell, Qt::AlignCenter, QString(code_.at(i)));
        }
    }
}

// ---- OtpScreen -----------------------------------------------------------------------------

OtpScreenArgs OtpScreen::argsFromQuery(const QHash<QString, QString>& query) {
    OtpScreenArgs args;
    args.phone = query.value(QStringLiteral("phone"));
    args.email = query.value(QStringLiteral("email"));
    args.maskedEmail = query.value(QStringLiteral("maskedEmail"));
    args.method = query.value(QStringLiteral("method"), QStringLiteral("email"));
    args.verificationType = query.value(QStringLiteral("verificationType"), QStringLiteral("email"));
    return args;
}

OtpScreen::OtpScreen(ProviderContainer& container, OtpScreenArgs args, QWidget* parent)
    : QWidget(parent), state_(new OtpScreenState(container, std::move(args), this)) {
    const ThemeData t = AppTheme::darkTheme();
    setObjectName(QStringLiteral("otpScreen"));
    setAutoFillBackground(true);
    QPalette pagePalette = palette();
    pagePalette.setColor(QPalette::Window, QColor(0xFF0D0D0D));
    setPalette(pagePalette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout();
    backButton_ = new BackButton(this);
    connect(backButton_, &QToolButton::clicked, this, &OtpScreen::goBackToLogin);
    bar->addWidget(backButton_);
    bar->addStretch();
    outer->addLayout(bar);

    auto* content = addCentredScrollColumn(outer, 480);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(0);

    auto* title = new QLabel(trKey(QStringLiteral("auth.enter_otp")), content);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(t.text.displaySmall.css());
    layout->addWidget(title);
    layout->addSpacing(8);

    TextStyle sentStyle = t.text.bodyLarge;
    sentStyle.color = t.secondaryText;
    const QString target = state_->targetLabel();
    const QString sentText = state_->isPhone()
                                 ? trKey(QStringLiteral("auth.otp_sent"), {{QStringLiteral("phone"), target}})
                                 : trKey(QStringLiteral("auth.otp_sent_email"), {{QStringLiteral("email"), target}});
    sentTo_ = new QLabel(sentText, content);
    sentTo_->setTextFormat(Qt::PlainText);
    sentTo_->setWordWrap(true);
    sentTo_->setStyleSheet(sentStyle.css());
    layout->addWidget(sentTo_);
    layout->addSpacing(28);

    codeRow_ = new OtpCodeRow(content);
    layout->addWidget(codeRow_, 0, Qt::AlignHCenter);

    // The hidden field that takes the keyboard: 1 x 1 point at 1 % opacity.
    codeField_ = new QLineEdit(content);
    codeField_->setObjectName(QStringLiteral("otpCodeField"));
    codeField_->setFixedSize(1, 1);
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    codeField_->setContextMenuPolicy(Qt::NoContextMenu);
    codeField_->setStyleSheet(QStringLiteral("QLineEdit { border: none; padding: 0; background: transparent;"
                                             " color: transparent; selection-background-color: transparent; }"));
    auto* hidden = new QGraphicsOpacityEffect(codeField_);
    hidden->setOpacity(0.01);
    codeField_->setGraphicsEffect(hidden);
    codeField_->installEventFilter(this);
    connect(codeField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString kept = state_->setCode(text);
        if (codeField_ && codeField_->text() != kept) {
            const QSignalBlocker block(codeField_);
            codeField_->setText(kept);
        }
    });
    connect(codeRow_, &OtpCodeRow::clicked, this, [this] {
        codeField_->setFocus(Qt::MouseFocusReason);
        QGuiApplication::inputMethod()->show();
    });
    layout->addWidget(codeField_, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    errorBox_ = new ErrorBox(content);
    errorBox_->hide();
    layout->addWidget(errorBox_);
    layout->addSpacing(16);

    verifyButton_ = new PrimaryButton(content);
    verifyButton_->setObjectName(QStringLiteral("otpVerify"));
    verifyButton_->setLabel(trKey(QStringLiteral("auth.verify")));
    connect(verifyButton_, &QPushButton::clicked, state_, &OtpScreenState::verifyOtp);
    layout->addWidget(verifyButton_);
    layout->addSpacing(8);

    resendButton_ = makeTextButton(trKey(QStringLiteral("auth.resend_code")), content);
    resendButton_->setObjectName(QStringLiteral("otpResend"));
    connect(resendButton_, &QPushButton::clicked, state_, &OtpScreenState::resendOtp);
    layout->addWidget(resendButton_, 0, Qt::AlignHCenter);

    connect(state_, &OtpScreenState::changed, this, &OtpScreen::render);
    connect(state_, &OtpScreenState::navigateRequested, this, &OtpScreen::navigate);
    connect(state_, &OtpScreenState::noticeRequested, this, [this](const QString& text) { showNotice(this, text); });
    render();
}

OtpScreen::~OtpScreen() = default;

void OtpScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    codeField_->setFocus(Qt::OtherFocusReason);
}

bool OtpScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == codeField_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        codeRow_->setFocused(event->type() == QEvent::FocusIn);
    }
    return QWidget::eventFilter(watched, event);
}

void OtpScreen::render() {
    const OtpScreenState& s = *state_;
    codeRow_->setCode(s.code);
    if (codeField_->text() != s.code) {
        const QSignalBlocker block(codeField_);
        codeField_->setText(s.code);
    }
    errorBox_->setVisible(s.error.has_value());
    errorBox_->setText(s.error.value_or(QString()));
    verifyButton_->setBusy(s.loading);
}

void OtpScreen::navigate(const QString& location) {
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->go(location);
    } else {
        AppLogger::warning(QStringLiteral("OtpScreen: no router to go to ") + location);
    }
}

void OtpScreen::goBackToLogin() {
    auto* router = platform::router::Navigator::routerOf(this);
    if (!router) {
        return;
    }
    if (router->canPop()) {
        router->pop();
    } else {
        router->go(auth_flow::kLoginLocation);
    }
}

}  // namespace korvanta
