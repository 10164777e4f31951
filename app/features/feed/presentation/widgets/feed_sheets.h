// The feed's dialogs and sheets over its own states: the post and station report dialogs, the
// comments sheet, the station picker sheet and the SOS request dialog. Each opens as an overlay
// inside the window, starts from its defaults and releases its inputs when it closes.
#pragma once

#include "platform/state/state.h"
#include "shared/models/chat_room.h"
#include "shared/models/fuel_post.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace korvanta {

class OverlayLayer;
struct StationPickerRow;

namespace feed_sheets {

// The post report dialog. After a report went through the dialog closes and `sent` gets the
// trimmed details; a failure keeps it open with the mapped notice.
OverlayLayer* openPostReportDialog(QWidget* anchor, ProviderContainer& container, const FuelPost& post,
                                   std::function<void(QString details)> sent);
// The station report dialog: success and failure both close it, with their notice.
OverlayLayer* openStationReportDialog(QWidget* anchor, ProviderContainer& container, const StationPickerRow& station);
// The comments sheet (72 % of the window's height).
OverlayLayer* openCommentsSheet(QWidget* anchor, ProviderContainer& container, const FuelPost& post);
// The station picker sheet (65 %).
OverlayLayer* openStationPicker(QWidget* anchor, ProviderContainer& container);
// The SOS dialog for the chosen room; `send` gets fuel, priority and note.
OverlayLayer* openSosDialog(QWidget* anchor, const ChatRoom& room,
                            std::function<void(QString fuel, QString priority, QString note)> send);

// The chat list's SOS dialog: a fuel (АИ-95, АИ-92, Дизель) and a note; `send` gets the fuel
// and the note as typed.
OverlayLayer* openFuelSosDialog(QWidget* anchor, std::function<void(QString fuel, QString note)> send);

// The support e-mail that follows a post report.
QUrl reportFollowUpMail(const QString& supportEmail, const QString& postId, const QString& details);

}  // namespace feed_sheets
}  // namespace korvanta
