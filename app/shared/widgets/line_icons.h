// LineIcon: the kit's outlined symbols (profile, settings, badges, fuel-hero pages), each a
// small vector drawing (24-unit grid, rounded strokes) rendered in any colour and at any size.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace korvanta {

enum class LineIcon {
    article, bookmark, trophy, bell, bellRinging, globe, gear, adminShield, copy, pencil, star, flame,
    cloudOff, person, atSign, info, camera, chat, forum, location, contacts, microphone, bluetooth, car,
    musicNote, radar, ruler, map, bin, send, play, pause, supportAgent, document, privacy, gavel, receipt,
    bank, exit, check, checkCircle, sparkle, distance, chevronRight, addLocation, share, timer, download,
    downloadOffline, openInNew, close, ribbon, medal, storefront, verified, chip, back,
};

// The drawing as SVG text in the colour.
QByteArray lineIconSvg(LineIcon icon, const QColor& color);
// The drawing as an icon that stays sharp at every size.
QIcon lineIcon(LineIcon icon, const QColor& color);
// The drawing at size x size logical pixels.
QPixmap lineIconPixmap(LineIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);

}  // namespace korvanta
