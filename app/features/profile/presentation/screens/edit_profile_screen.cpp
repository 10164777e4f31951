/*
 * Draws the profile editor: a round avatar that fetches its own picture, name, username and bio
 * fields, and a save action. The widgets forward edits to EditProfileScreenState and redraw from
 * it: an edit goes to a setter, the state emits changed, and render() copies the state back. A
 * widget is written only when its text differs. AvatarCircle aborts a running download before
 * starting another and shows a person glyph until a picture decodes.
 */
#include "features/profile/presentation/screens/edit_profile_screen.h"

#include "core/service_providers.h"
#include "core/theme/app_theme.h"
#include "core/localization/i18n_text.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_overlay.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/line_icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace korvanta {

using namespace kit;

namespace {

QLineEdit* field(const QString& name, LineIcon icon, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // The icon is a leading action inside the field rather than a separate label.
    edit->addAction(lineIcon(icon, AppTheme::darkTheme().secondaryText), QLineEdit::LeadingPosition);
    edit->setMinimumHeight(48);
    return edit;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    return plainText(text, TextStyle{13, 600, AppTheme::darkTheme().secondaryText}, parent);
}

}  // namespace

// ---- AvatarCircle ----------------------------------------------------------------------------

AvatarCircle::AvatarCircle(int diameter, QNetworkAccessManager* manager, QWidget* parent)
    : QWidget(parent), diameter_(diameter), manager_(manager) {
    setFixedSize(diameter, diameter);
}

void AvatarCircle::setUrl(const std::optional<QString>& url) {
    // render() calls this on every change, so an unchanged address must not refetch or clear the
    // picture.
    if (url == url_) {
        return;
    }
    url_ = url;
    picture_ = QImage();
    // The previous download is stopped; its finished handler then sees an aborted reply and drops
    // it.
    if (pending_) {
        pending_->abort();
        pending_->deleteLater();
    }
    update();
    const QUrl address(url.value_or(QString()));
    // A null address, a missing network manager, an invalid URL or a scheme other than http and
    // https leaves the placeholder glyph.
    if (!url || !manager_ || !address.isValid() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        return;
    }
    QNetworkRequest request(address);
    // A transfer that receives no data for 15 seconds is given up.
    request.setTransferTimeout(15000);
    QNetworkReply* reply = manager_->get(request);
    pending_ = reply;
    reply->setParent(this);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        // Stops a download as soon as it passes the size cap instead of waiting for it to end.
        if (received > kMaxPictureBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // A reply superseded by a later setUrl, or one that was aborted or failed, leaves the
        // current picture alone.
        if (reply != pending_ || reply->error() != QNetworkReply::NoError) {
            return;
        }
        // At most the cap is read, and data that does not decode keeps the placeholder.
        const QByteArray data = reply->read(kMaxPictureBytes);
        QImage image;
        if (image.loadFromData(data)) {
            picture_ = image;
            update();
        }
    });
}

void AvatarCircle::paintEvent(QPaintEvent*) {
    const ThemeData theme = AppTheme::darkTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by 2 px so the 2-px outline drawn at the end stays inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.fillPath(clip, QColor(0xFF2A2A2A));
    if (!picture_.isNull()) {
        painter.save();
        painter.setClipPath(clip);
        // Scaled to cover the circle, centred, then clipped. For diameter 108 the circle is 104 x
        // 104, so a 200 x 100 picture becomes 208 x 104 and starts at x = 54 - 104 = -50, cut
        // evenly on both sides.
        const QSizeF size = QSizeF(picture_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(circle.center().x() - size.width() / 2, circle.center().y() - size.height() / 2,
                                 size.width(), size.height()),
                          picture_);
        painter.restore();
    } else {
        // Half the diameter: 108 gives a 54-px glyph placed at (27, 27).
        const int glyph = diameter_ / 2;
        painter.drawPixmap(QPointF((width() - glyph) / 2.0, (height() - glyph) / 2.0),
                           lineIconPixmap(LineIcon::person, theme.secondaryText, glyph, devicePixelRatioF()));
    }
    painter.setPen(QPen(theme.colors.primary, 2));
    painter.drawEllipse(circle);
}

// ---- EditProfileScreen -----------------------------------------------------------------------

EditProfileScreen::EditProfileScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container) {
    setObjectName(QStringLiteral("EditProfileScreen"));
    const ThemeData theme = AppTheme::darkTheme();
    const auto [outer, page, column] = kit::buildPushedPage(this);

    save_ = new QPushButton(i18n(QStringLiteral("common.save")));
    save_->setObjectName(QStringLiteral("editProfileSave"));
    save_->setCursor(Qt::PointingHandCursor);
    kit::setLook(save_, Look::ProfileSaveAction);
    // The ring below takes this button's place while the state is saving; render() switches the
    // two.
    connect(save_, &QPushButton::clicked, state_, &EditProfileScreenState::save);
    // While saving, a small white ring takes the button's place.
    saving_ = new kit::ProgressRing(20, Qt::white);
    saving_->setObjectName(QStringLiteral("editProfileSaving"));
    saving_->hide();
    column->addWidget(new PageAppBar(i18n(QString::fromLatin1(kTitleKey)), {saving_, save_}));

    // Index 0 is the loading page and index 1 the form; render() chooses between them by these
    // positions, so their order must stay.
    stack_ = new QStackedLayout;
    auto* loadingPage = new QWidget;
    loadingPage->setObjectName(QStringLiteral("editProfileLoading"));
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(new kit::ProgressRing(36, theme.colors.primary, loadingPage), 0, Qt::AlignCenter);
    stack_->addWidget(loadingPage);

    QVBoxLayout* form = nullptr;
    QScrollArea* area = scrollColumn(&form, 20, 8);
    area->setObjectName(QStringLiteral("editProfileForm"));
    QWidget* content = area->widget();

    auto* avatarBox = new QWidget(content);
    avatarBox->setFixedSize(112, 112);
    avatar_ = new AvatarCircle(108, container.read(networkManagerProvider), avatarBox);
    avatar_->setObjectName(QStringLiteral("editProfileAvatar"));
    avatar_->move(0, 0);
    camera_ = iconButton(lineIcon(LineIcon::camera, Qt::white), 18, QStringLiteral("editProfileCamera"), avatarBox);
    kit::setLook(camera_, Look::ProfileCameraButton);
    camera_->setFixedSize(36, 36);
    // 112 - 38 = 74 puts the 36-px button over the avatar's lower right, with its edges 2 px
    // inside the box.
    camera_->move(112 - 38, 112 - 38);
    connect(camera_, &QToolButton::clicked, state_, &EditProfileScreenState::pickAvatar);
    form->addWidget(avatarBox, 0, Qt::AlignHCenter);
    form->addSpacing(12);

    form->addWidget(fieldLabel(i18n(QStringLiteral("profile.display_name")), content));
    displayName_ = field(QStringLiteral("editProfileDisplayName"), LineIcon::person, content);
    // textEdited fires only for user edits, so render()'s setText does not send the value back to
    // the state.
    connect(displayName_, &QLineEdit::textEdited, state_, &EditProfileScreenState::setDisplayName);
    form->addWidget(displayName_);
    form->addSpacing(8);
    form->addWidget(fieldLabel(i18n(QStringLiteral("profile.username")), content));
    username_ = field(QStringLiteral("editProfileUsername"), LineIcon::atSign, content);
    connect(username_, &QLineEdit::textEdited, state_, &EditProfileScreenState::setUsername);
    form->addWidget(username_);
    form->addSpacing(8);
    form->addWidget(fieldLabel(i18n(QStringLiteral("profile.bio")), content));
    bio_ = new QPlainTextEdit(content);
    bio_->setObjectName(QStringLiteral("editProfileBio"));
    bio_->setPlaceholderText(i18n(QStringLiteral("profile.bio")));
    bio_->setTabChangesFocus(true);
    const int line = bio_->fontMetrics().lineSpacing();
    // Room for three lines plus 28 px of frame and padding.
    bio_->setFixedHeight(line * 3 + 28);
    kit::setLook(bio_, Look::MultilineField);
    // textChanged also fires on programmatic changes, which is why each setPlainText on the bio is
    // wrapped in a signal blocker.
    connect(bio_, &QPlainTextEdit::textChanged, this, &EditProfileScreen::onBioEdited);
    form->addWidget(bio_);
    counter_ = plainText(QString(), TextStyle{12, 400, theme.secondaryText}, content, false);
    counter_->setObjectName(QStringLiteral("editProfileBioCounter"));
    counter_->setAlignment(Qt::AlignRight);
    form->addWidget(counter_);
    form->addStretch(1);
    stack_->addWidget(area);
    column->addLayout(stack_, 1);

    outer->addWidget(new AnimatedRuBackground(page, true, true, 0.36, this));
    // Every state change redraws the whole form from the state.
    connect(state_, &EditProfileScreenState::changed, this, &EditProfileScreen::render);
    connect(state_, &EditProfileScreenState::closeRequested, this,
            [this] { leavePage(this, QStringLiteral("/profile")); });
    connect(state_, &EditProfileScreenState::noticeRequested, this,
            [this](const QString& text) { kit::showNotice(this, text); });
    // Draws the state as it is at construction, before any change signal arrives.
    render();
}

void EditProfileScreen::onBioEdited() {
    const QString typed = bio_->toPlainText();
    // bioAfterEdit gets the previous bio and the typed text and returns the text to keep; the
    // widget is rewritten only when the two differ.
    const QString text = EditProfileScreenState::bioAfterEdit(state_->bio, typed);
    if (text != typed) {
        // The limit holds while typing and pasting alike; the cursor stays at the end.
        const QSignalBlocker block(bio_);
        bio_->setPlainText(text);
        bio_->moveCursor(QTextCursor::End);
    }
    state_->setBio(text);
    // QString length counts UTF-16 code units, so a character outside the basic plane, such as
    // many emoji, counts as two.
    counter_->setText(QStringLiteral("%1/%2").arg(text.size()).arg(EditProfileScreenState::kBioMaxLength));
}

void EditProfileScreen::render() {
    const EditProfileScreenState& s = *state_;
    stack_->setCurrentIndex(s.loading ? 0 : 1);
    // Comparing first keeps QLineEdit::setText from resetting the cursor when the state already
    // holds what the user typed.
    if (displayName_->text() != s.displayName) {
        displayName_->setText(s.displayName);
    }
    if (username_->text() != s.username) {
        username_->setText(s.username);
    }
    if (bio_->toPlainText() != s.bio) {
        const QSignalBlocker block(bio_);
        bio_->setPlainText(s.bio);
    }
    counter_->setText(QStringLiteral("%1/%2").arg(s.bio.size()).arg(EditProfileScreenState::kBioMaxLength));
    avatar_->setUrl(s.avatarUrl);
    // Saving is possible only when the state is neither loading nor saving; while saving, the ring
    // stands in for the button.
    save_->setEnabled(!s.saving && !s.loading);
    save_->setVisible(!s.saving);
    saving_->setVisible(s.saving);
}

}  // namespace korvanta
