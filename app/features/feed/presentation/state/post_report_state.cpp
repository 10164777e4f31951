/*
 * Keeps the report dialog's reason and details and sends one report at a time. The setters change
 * the public fields only through their checks, and emit changed only when something really
 * changed. send snapshots both values, sets sending and launches run. run reports through the post
 * or station repository chosen by target_ and ends in sent, or in changed followed by failed.
 */
#include "features/feed/presentation/state/post_report_state.h"

#include "features/feed/presentation/utils/feed_format.h"
#include "shared/repositories/post_repository.h"
#include "shared/repositories/station_repository.h"

namespace korvanta {

const QStringList& PostReportState::reasons() {
    static const QStringList values{QStringLiteral("misleading"), QStringLiteral("spam"), QStringLiteral("abuse"),
                                    QStringLiteral("other")};
    return values;
}

QString PostReportState::reasonLabelKey(const QString& reason) {
    return QStringLiteral("feed.report_reason_") + reason;
}

PostReportState::PostReportState(ProviderContainer& container, Target target, QString id, QObject* parent)
    : QObject(parent), container_(container), target_(target), id_(std::move(id)) {}

PostReportState::~PostReportState() = default;

void PostReportState::setReason(const QString& value) {
    // Rejecting the current value as well avoids emitting changed for nothing.
    if (!reasons().contains(value) || value == reason) {
        return;
    }
    reason = value;
    emit changed();
}

void PostReportState::setDetails(const QString& text) {
    if (feed_format::setLimitedText(details, text, kDetailsMaxLength)) {
        emit changed();
    }
}

std::optional<QString> PostReportState::sentDetails() const {
    const QString trimmed = details.trimmed();
    // "  late  " gives "late"; whitespace only gives none rather than a blank string.
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

void PostReportState::send() {
    if (sending) {
        return;  // one report at a time
    }
    sending = true;
    emit changed();
    // The values are copied here, so edits made while the request runs do not alter what is sent.
    scope_.launch(run(reason, sentDetails()));
}

Task<void> PostReportState::run(QString reasonValue, std::optional<QString> detailsValue) {
    try {
        if (target_ == Target::post) {
            co_await container_.read(postRepositoryProvider)->reportPost(id_, reasonValue, detailsValue);
        } else {
            co_await container_.read(stationRepositoryProvider)->reportStation(id_, reasonValue, detailsValue);
        }
        sending = false;
        emit sent(detailsValue.value_or(QString()));
    } catch (...) {
        sending = false;
        emit changed();
        emit failed(feed_format::errorMessage(std::current_exception()));
    }
}

}  // namespace korvanta
