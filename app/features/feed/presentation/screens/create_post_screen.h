// CreatePostScreen: the post form ("/feed/create") that publishes a fuel report about the
// place where the driver stands: the status (three StatusOption tiles), the fuel kind, the wait,
// an optional litre limit and a description, tied to the device position. Its logic lives in
// CreatePostScreenState; the page closes itself after a successful publication.
#pragma once

#include "features/feed/presentation/state/create_post_screen_state.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/state_screen.h"
#include "shared/widgets/tap_tile.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace korvanta {

// One selectable status tile of the post form.
class StatusOption : public kit::TapTile {
    Q_OBJECT
public:
    enum class Glyph { check, hourglass, cancel };
    StatusOption(QString label, QColor color, Glyph glyph, bool selected, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QString label() const { return label_; }
    QColor color() const { return color_; }
    // The border width: 2 when selected, else 1.
    int borderWidth() const { return selected_ ? 2 : 1; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QColor color_;
    Glyph glyph_;
    bool selected_;
};

class CreatePostScreen : public StateScreen<CreatePostScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "post.create";
    explicit CreatePostScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QPushButton* submitButton() const { return submit_; }
    QList<StatusOption*> statusOptions() const { return statusOptions_; }
    QList<QPushButton*> fuelChips() const { return fuelChips_; }
    QList<QPushButton*> limitChips() const { return limitChips_; }
    QLabel* coordinatesLabel() const { return coordinates_; }
    QPushButton* copyButton() const { return copy_; }
    QSlider* waitSlider() const { return slider_; }
    QPlainTextEdit* descriptionField() const { return description_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Escape leaves the form like its close button.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void showProfileDialog();
    Task<void> askToCompleteProfile(ConfirmFace face);
    void showLocationSettingsDialog();
    void showNotice(const QString& text, bool success, bool error);
    void close();

    QPushButton* submit_ = nullptr;
    QLabel* coordinates_ = nullptr;
    QPushButton* copy_ = nullptr;
    QList<StatusOption*> statusOptions_;
    QList<QPushButton*> fuelChips_;
    QList<QPushButton*> limitChips_;
    QSlider* slider_ = nullptr;
    QLabel* waitBadge_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QLabel* counter_ = nullptr;
    bool started_ = false;
    TaskScope questions_;  // last: an open question goes first
};

}  // namespace korvanta
