// PostReportState: the report dialog of one post, without widgets: the reason, the details and
// the running request. A second tap while a report is being sent is ignored. It lives as long
// as its dialog; each opening starts again at "misleading" with empty details. The same state
// serves the station report dialog, which sends through the station repository instead.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvanta {

class PostReportState : public QObject {
    Q_OBJECT
public:
    enum class Target { post, station };
    static constexpr int kDetailsMaxLength = 300;
    static const QStringList& reasons();  // "misleading", "spam", "abuse", "other"
    // "feed.report_reason_" + the reason.
    static QString reasonLabelKey(const QString& reason);

    PostReportState(ProviderContainer& container, Target target, QString id, QObject* parent = nullptr);
    ~PostReportState() override;

    QString reason = QStringLiteral("misleading");
    QString details;
    bool sending = false;

    // A reason outside the four changes nothing.
    void setReason(const QString& value);
    void setDetails(const QString& text);
    void send();
    // The details as sent: trimmed, none when blank.
    std::optional<QString> sentDetails() const;

signals:
    void changed();
    // The report went through; `details` is the trimmed text that was sent (empty for none).
    void sent(const QString& details);
    // The report failed; `message` is the feed's mapped text.
    void failed(const QString& message);

private:
    Task<void> run(QString reason, std::optional<QString> details);

    ProviderContainer& container_;
    Target target_;
    QString id_;
    platform::async::TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
