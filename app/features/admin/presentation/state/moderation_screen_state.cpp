/*
 * Decides who may use the moderation page, loads its three report lists from the moderation
 * backend, resolves reports, and turns report rows (JSON maps) into the text and colours that
 * cards and the details sheet show. The constructor subscribes to the access provider and also
 * queues one checkAccess; whichever call first sees a known answer settles access once, either
 * asking to navigate to the profile route or setting allowed and loading. Loads run in loadScope_,
 * which is cancelled before each new load so only the newest one writes the lists. Resolutions run
 * in actionScope_: on success they reload and then post a notice, and on failure they post only an
 * error notice. Each state change is announced through changed().
 */
#include "features/admin/presentation/state/moderation_screen_state.h"

#include "core/theme/palette.h"
#include "platform/core/date_time.h"
#include "platform/core/exception.h"
#include "platform/i18n/translator.h"
#include "shared/navigation/app_routes.h"
#include "shared/providers/current_user_provider.h"

#include <exception>

namespace korvanta {

namespace {

// Short alias for the translator lookup used by the notices.
QString t(const QString& key) { return platform::i18n::tr(key); }

// Zero-pads to at least two digits: 7 gives "07", 12 stays "12".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// Renders a JSON scalar as text; arrays, objects, null and missing values give an empty string.
// Numbers go through QString::number of a double, so 42 gives "42" and 1.5 gives "1.5".
QString textOf(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble());
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Text before the first '-', or the whole id when it has none: "ab12-cd34" gives "ab12"; an empty
// id stays empty.
QString firstGroup(const QString& id) { return id.section(u'-', 0, 0); }

}  // namespace

// Three-way answer: nullopt while the user is still loading, true only when the state holds data
// with a non-null user whose isAdmin is set, and false in every other case.
const Provider<std::optional<bool>> moderationAccessProvider([](Ref& ref) -> std::optional<bool> {
    const CurrentUserState user = ref.watch(currentUserProvider);
    if (user.isLoading()) {
        return std::nullopt;
    }
    const auto* value = user.valueOrNull();
    return user.kind() == CurrentUserState::Kind::Data && value && *value && (*value)->isAdmin;
});

ModerationScreenState::ModerationScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {
    // Re-checks whenever the access answer changes, so a profile that arrives after construction
    // still settles access.
    userSubscription_ = container_.listen(moderationAccessProvider, [this](const std::optional<bool>&) { checkAccess(); });
    // Decided on the next turn, once the page is in place to be moved away from.
    QMetaObject::invokeMethod(this, &ModerationScreenState::checkAccess, Qt::QueuedConnection);
}

ModerationScreenState::~ModerationScreenState() = default;

void ModerationScreenState::checkAccess() {
    // Access is settled only once; later user changes neither re-run the check nor reload.
    if (accessChecked_) {
        return;
    }
    const std::optional<bool> admin = container_.read(moderationAccessProvider);
    if (!admin) {
        return;  // decided once the profile is known
    }
    accessChecked_ = true;
    // isLoading is cleared so the page stops showing progress before it is navigated away.
    if (!*admin) {
        isLoading = false;
        emit changed();
        emit navigateRequested(AppRoutes::profile);
        return;
    }
    allowed = true;
    loadReports();
}

void ModerationScreenState::loadReports() {
    // Until access is granted nothing is fetched, so a refresh before then does nothing.
    if (!allowed) {
        return;
    }
    // Cancelling first keeps an older, slower load from overwriting newer lists.
    loadScope_.cancelAll();
    loadScope_.launch(runLoad());
}

Task<void> ModerationScreenState::runLoad() {
    isLoading = true;
    errorText.reset();
    emit changed();
    try {
        // The three lists are replaced only on success; on failure the previous lists stay and
        // errorText is set instead.
        ModerationReports reports = co_await container_.read(moderationBackendProvider)->loadReports();
        chatReports = std::move(reports.chatReports);
        postReports = std::move(reports.postReports);
        stationReports = std::move(reports.stationReports);
        isLoading = false;
    } catch (...) {
        errorText = korvanta::errorText(std::current_exception());
        isLoading = false;
    }
    emit changed();
}

void ModerationScreenState::resolveChatReport(const QString& reportId, const QString& status,
                                              std::optional<QString> banUserId, std::optional<QString> roomId) {
    // Nothing cancels actionScope_ here, so several resolutions may be in flight at once.
    actionScope_.launch(runResolveChat(reportId, status, std::move(banUserId), std::move(roomId)));
}

void ModerationScreenState::resolvePostReport(const QString& reportId, const QString& status) {
    actionScope_.launch(runResolvePost(reportId, status));
}

Task<void> ModerationScreenState::runResolveChat(QString reportId, QString status, std::optional<QString> banUserId,
                                                 std::optional<QString> roomId) {
    // A failed backend call ends with an error notice and no reload.
    try {
        co_await container_.read(moderationBackendProvider)->resolveChatReport(reportId, status, banUserId, roomId);
    } catch (...) {
        emit notice(t(QStringLiteral("common.error")) + QStringLiteral(": ") + korvanta::errorText(std::current_exception()));
        co_return;
    }
    co_await finishResolution();
}

Task<void> ModerationScreenState::runResolvePost(QString reportId, QString status) {
    try {
        co_await container_.read(moderationBackendProvider)->resolvePostReport(reportId, status);
    } catch (...) {
        emit notice(t(QStringLiteral("common.error")) + QStringLiteral(": ") + korvanta::errorText(std::current_exception()));
        co_return;
    }
    co_await finishResolution();
}

Task<void> ModerationScreenState::finishResolution() {
    // Cancels any load in flight and awaits a fresh one, so the success notice follows the
    // refreshed lists; runLoad catches its own errors, so the notice is emitted even when that
    // reload fails.
    loadScope_.cancelAll();
    co_await runLoad();
    emit notice(t(QStringLiteral("admin.report_updated")));
}

QString ModerationScreenState::reasonLabel(const QString& reason) {
    QString label = reason;
    // Only underscores are replaced; everything else is uppercased as it stands.
    label.replace(u'_', u' ');
    return label.toUpper();
}

QColor ModerationScreenState::reasonColor(const QString& reason) {
    // Exact, case-sensitive matches; any other reason, "unknown" included, gets the muted colour.
    if (reason == QLatin1String("spam")) return QColor::fromRgba(palette::warning);
    if (reason == QLatin1String("harassment") || reason == QLatin1String("abuse") || reason == QLatin1String("hate_speech")) {
        return QColor::fromRgba(palette::error);
    }
    if (reason == QLatin1String("misinformation") || reason == QLatin1String("misleading")) {
        return QColor::fromRgba(0xFFFF9800);
    }
    return QColor::fromRgba(palette::mutedText);
}

QString ModerationScreenState::formatReportTime(const QJsonValue& createdAt) {
    // Non-string values and text that does not parse both give an empty string; the year and
    // seconds are never shown.
    if (!createdAt.isString()) {
        return {};
    }
    const std::optional<DateTime> time = DateTime::tryParse(createdAt.toString());
    if (!time) {
        return {};
    }
    // Shown in the zone it was read in: UTC for a text with an offset, as written without one.
    return twoDigits(time->day()) + u'.' + twoDigits(time->month()) + u' ' + twoDigits(time->hour()) + u':' +
           twoDigits(time->minute());
}

QString ModerationScreenState::nestedText(const QJsonObject& row, const QString& object, const QString& key) {
    // A missing or non-object outer value becomes an empty map, so an absence at either level
    // yields an empty string.
    return textOf(row.value(object).toObject().value(key));
}

QString ModerationScreenState::stationPlaceLine(const QJsonObject& row) {
    QStringList parts;
    // Fixed order brand, city, address; empty parts are skipped so separators never double, e.g.
    // only a city and an address give "city · address".
    for (const char* key : {"brand", "city", "address"}) {
        const QString text = nestedText(row, QStringLiteral("reported_station"), QString::fromLatin1(key));
        if (!text.isEmpty()) {
            parts.append(text);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QString ModerationScreenState::postIdsLine(const QJsonObject& row) {
    const QString reporter = textOf(row.value(QLatin1String("reporter_id")));
    const QString author = nestedText(row, QStringLiteral("reported_post"), QStringLiteral("user_id"));
    // With only one id present the other side stays blank, e.g. "R: ab12 · A: ".
    if (reporter.isEmpty() && author.isEmpty()) {
        return {};
    }
    return QStringLiteral("R: ") + firstGroup(reporter) + QStringLiteral(" · A: ") + firstGroup(author);
}

std::optional<std::pair<QString, std::optional<QString>>> ModerationScreenState::banTarget(const QJsonObject& row) {
    const QJsonObject message = row.value(QLatin1String("chat_messages")).toObject();
    const QJsonValue user = message.value(QLatin1String("user_id"));
    // A missing, non-string or empty author id means there is nobody to ban.
    if (!user.isString() || user.toString().isEmpty()) {
        return std::nullopt;
    }
    const QJsonValue room = message.value(QLatin1String("room_id"));
    // A non-string room_id still yields the author, with no room.
    return std::make_pair(user.toString(), room.isString() ? std::optional<QString>(room.toString()) : std::nullopt);
}

// isChat wins when both flags are set. Station content puts the station name ahead of brand, city
// and address, and leaves authorId empty. The reason falls back to "unknown" only when it is not a
// string, while details go through textOf, so a number there becomes text.
ReportDetails ModerationScreenState::reportDetails(const QJsonObject& row, bool isChat, bool isStation) {
    ReportDetails details;
    details.reporterId = textOf(row.value(QLatin1String("reporter_id")));
    const QJsonValue reason = row.value(QLatin1String("reason"));
    details.reason = reason.isString() ? reason.toString() : QStringLiteral("unknown");
    details.details = textOf(row.value(QLatin1String("details")));
    QString content;
    if (isChat) {
        details.titleKey = QStringLiteral("admin.chat_reports");
        content = nestedText(row, QStringLiteral("chat_messages"), QStringLiteral("content"));
        details.authorId = nestedText(row, QStringLiteral("chat_messages"), QStringLiteral("user_id"));
    } else if (isStation) {
        details.titleKey = QStringLiteral("admin.station_reports");
        QStringList parts;
        for (const char* key : {"name", "brand", "city", "address"}) {
            const QString text = nestedText(row, QStringLiteral("reported_station"), QString::fromLatin1(key));
            if (!text.isEmpty()) parts.append(text);
        }
        content = parts.join(QStringLiteral(" · "));
    } else {
        details.titleKey = QStringLiteral("admin.post_reports");
        content = nestedText(row, QStringLiteral("reported_post"), QStringLiteral("description"));
        details.authorId = nestedText(row, QStringLiteral("reported_post"), QStringLiteral("user_id"));
    }
    details.content = content.isEmpty() ? QStringLiteral("(empty)") : content;
    return details;
}

}  // namespace korvanta
