// ModerationBackend: what the moderation page reads and writes, straight on the backend tables
// (no repository): the three lists of pending reports (chat messages, fuel reports, stations;
// at most 50 each, newest first, with their joined rows), and the two resolutions, a chat
// report (with an optional ban of the message's author) and a post or station report. The
// backend's row rules let only administrators do any of it.
#pragma once


#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/repositories/backend_repository.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace korvanta {

struct ModerationReports {
    QList<QJsonObject> chatReports;
    QList<QJsonObject> postReports;
    QList<QJsonObject> stationReports;
};

class ModerationBackend : public BackendRepository {
public:
    static constexpr int kListLimit = 50;
    static inline const QString kChatSelect = QStringLiteral(
        "*, chat_messages!inner(content, user_id, room_id, users!inner(display_name)), "
        "reporter:users!chat_reports_reporter_id_fkey(display_name)");
    static inline const QString kPostSelect = QStringLiteral(
        "*, reported_post:posts!reports_reported_post_id_fkey(id, description, user_id, fuel_status, station_name), "
        "reporter:users!reports_reporter_id_fkey(display_name)");
    static inline const QString kStationSelect = QStringLiteral(
        "*, reported_station:stations!reports_reported_station_id_fkey(id, name, brand, city, address, country_code), "
        "reporter:users!reports_reporter_id_fkey(display_name)");

    explicit ModerationBackend(BackendSession session);
    virtual ~ModerationBackend();

    // The three lists, read one after the other.
    virtual Task<ModerationReports> loadReports();
    // Sets the chat report's status and reviewer; with "resolved" and a user, bans that user
    // from the room for seven days (not attempted when the update failed).
    virtual Task<void> resolveChatReport(QString reportId, QString status, std::optional<QString> banUserId,
                                         std::optional<QString> roomId);
    // Sets a post or station report's status.
    virtual Task<void> resolvePostReport(QString reportId, QString status);

protected:
    // For test doubles that answer every call themselves.
    ModerationBackend() = default;
};

// The page's backend access, over the container's backend client.
extern const Provider<std::shared_ptr<ModerationBackend>> moderationBackendProvider;

}  // namespace korvanta
