// The wallet's few line icons (flash on and off, scanner frame, edit note, add card, add,
// check), drawn with vectors so they stay sharp at any size.
#pragma once

#include <QColor>
#include <QIcon>

namespace korvanta {

enum class LoyaltyIcon { flashOn, flashOff, qrScanner, editNote, addCard, add, check };

QIcon loyaltyIcon(LoyaltyIcon icon, const QColor& color = Qt::white);
// The icon's name (tests read it back from the widget's property "loyaltyIcon").
QString loyaltyIconName(LoyaltyIcon icon);

}  // namespace korvanta
