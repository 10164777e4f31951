// ModerationScreenState: the moderation page's logic without widgets: who may see it (only an
// administrator; anyone else is sent to the profile tab), the three lists of pending reports,
// loading them, resolving a report, and the pure rules of the cards and the details sheet.
#pragma once

#include "features/admin/data/moderation_backend.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace korvanta {

// What the details sheet shows of one report.
struct ReportDetails {
    QString titleKey;   // "admin.chat_reports", "admin.station_reports" or "admin.post_reports"
    QString reporterId;
    QString authorId;
    QString reason;     // "unknown" when absent
    QString details;
    QString content;    // "(empty)" when empty

    bool operator==(const ReportDetails&) const = default;
};

class ModerationScreenState : public QObject {
    Q_OBJECT
public:
    explicit ModerationScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~ModerationScreenState() override;

    QList<QJsonObject> chatReports;
    QList<QJsonObject> postReports;
    QList<QJsonObject> stationReports;
    bool isLoading = true;
    std::optional<QString> errorText;
    // Set once the signed-in user is known to be an administrator.
    bool allowed = false;

    void loadReports();
    // Starts a resolution; its outcome arrives as notice().
    void resolveChatReport(const QString& reportId, const QString& status,
                           std::optional<QString> banUserId = std::nullopt, std::optional<QString> roomId = std::nullopt);
    void resolvePostReport(const QString& reportId, const QString& status);

    // ---- pure rules ----
    // "spam" -> "SPAM", "hate_speech" -> "HATE SPEECH".
    static QString reasonLabel(const QString& reason);
    static QColor reasonColor(const QString& reason);
    // "dd.MM HH:mm" without conversion to local time (UTC for a time with an offset); empty
    // when the text does not parse.
    static QString formatReportTime(const QJsonValue& createdAt);
    static ReportDetails reportDetails(const QJsonObject& row, bool isChat, bool isStation);
    // The joined station's brand, city and address that are not empty, joined by " · ".
    static QString stationPlaceLine(const QJsonObject& row);
    // "R: <reporter id up to its first '-'> · A: <author id up to its first '-'>", empty when
    // both ids are empty.
    static QString postIdsLine(const QJsonObject& row);
    // The chat report's ban target (the message's author and room), none when unknown.
    static std::optional<std::pair<QString, std::optional<QString>>> banTarget(const QJsonObject& row);
    // A nested map's text (empty when absent).
    static QString nestedText(const QJsonObject& row, const QString& object, const QString& key);

signals:
    void changed();
    void notice(const QString& text);
    void navigateRequested(const QString& location);

private:
    void checkAccess();
    Task<void> runLoad();
    Task<void> runResolveChat(QString reportId, QString status, std::optional<QString> banUserId,
                              std::optional<QString> roomId);
    Task<void> runResolvePost(QString reportId, QString status);
    Task<void> finishResolution();

    ProviderContainer& container_;
    platform::state::ProviderSubscription userSubscription_;
    bool accessChecked_ = false;
    TaskScope loadScope_;
    TaskScope actionScope_;  // last: destroyed first
};

}  // namespace korvanta
