// LoyaltyFlipCard: one loyalty card as a coloured card that turns over in 3-D when tapped
// (450 ms, perspective): the front names the programme and the card, the back shows the
// barcode for the cashier and the discount and cashback. A long press (or the context menu,
// or Delete) asks whether to delete the card.
//
// The list's throbbing badge hands its loop over (setPulse) instead of scaling the card's
// pixels: the card's frame swells and glows and a band sweeps over the coloured face, while
// the barcode stays exactly where it is, pixel for pixel, so a scanner reads it at any moment.
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QImage>
#include <QVariantAnimation>

#include "features/loyalty/domain/loyalty_models.h"
#include "features/loyalty/presentation/widgets/loyalty_barcode.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/tap_tile.h"

namespace korvanta {

class LoyaltyOverlay;

class LoyaltyFlipCard : public kit::TapTile {
    Q_OBJECT
public:
    static constexpr int kFlipMs = 450;
    static constexpr int kCardHeight = 210;
    static constexpr int kLongPressMs = 550;
    static constexpr double kPi = 3.14159;

    LoyaltyFlipCard(ProviderContainer& container, UserLoyaltyCard card, QWidget* parent = nullptr);
    ~LoyaltyFlipCard() override;

    const UserLoyaltyCard& card() const { return card_; }
    bool isShowingBack() const { return showingBack_; }
    // The turn: 0 front, 1 back.
    double animationValue() const { return value_; }
    bool isTurning() const { return animation_.state() == QAbstractAnimation::Running; }
    // The symbology the back draws the barcode in.
    LoyaltyBarcodeSymbology symbology() const { return loyaltyBarcodeSymbologyFor(card_.barcodeFormat); }
    // The back draws bars (true) or, for content its symbology cannot carry or that does not
    // fit the card at a readable size, the number as text; at the given width (default: the
    // card's own).
    bool backShowsBars(int width = 0) const;
    // Where the back's white panel and the barcode inside it lie, for a face of this box.
    static QRectF barcodePanel(const QRectF& face);
    static QRectF barcodeBox(const QRectF& face);
    // The pulse of the surrounding badge: scale 1..1.06 (the frame's swelling), sweep 0..1.
    void setPulse(double scale, double sweep);
    double pulseScale() const { return pulseScale_; }
    // Texts of the back's two rows ("3.0%").
    QString discountText() const;
    QString cashbackText() const;

    // One face, flat, at the given width (the gallery and tests look at them).
    QImage renderFace(bool back, int width) const;

    // What a tap does: turns towards the other face (from the current angle when turning).
    void flip();
    // Asks whether to delete the card (the long press), through ConfirmDialog.
    void confirmDelete();

    QSize sizeHint() const override { return {360, kCardHeight}; }
    QSize minimumSizeHint() const override { return {240, kCardHeight}; }

signals:
    void flipped(bool showingBack);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Delete asks as the long press does; the tile's own keys tap.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintFace(QPainter& painter, const QRectF& box, bool back) const;
    void paintPulse(QPainter& painter, const QRectF& shell, bool back) const;
    void paintFront(QPainter& painter, const QRectF& box) const;
    void paintBack(QPainter& painter, const QRectF& face) const;
    Task<void> askDelete(QString cardId, ConfirmFace face);
    Task<void> runDelete(QString cardId);

    ProviderContainer& container_;
    UserLoyaltyCard card_;
    bool showingBack_ = false;
    double value_ = 0;
    double pulseScale_ = 1.0;
    double pulseSweep_ = 0.0;
    QVariantAnimation animation_;
    TaskScope scope_;  // last: an open question and a delete still running die first
};

}  // namespace korvanta
