// CommentsSheetState: the comments sheet of one post, without widgets: the pending read of the
// comments, the input and the sending flag. A sent comment starts a fresh read and refreshes
// the feed's counts. It lives as long as its sheet.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace korvanta {

class CommentsSheetState : public QObject {
    Q_OBJECT
public:
    static constexpr int kInputMaxLength = 500;
    static constexpr int kMinimumLength = 2;

    // Starts the first read at once.
    CommentsSheetState(ProviderContainer& container, QString postId, QObject* parent = nullptr);
    ~CommentsSheetState() override;

    bool loading = true;
    std::optional<QString> errorMessage;  // the mapped text of a failed read
    QList<QJsonObject> comments;
    QString input;
    bool sending = false;
    // Grows whenever the list part (loading, error, comments) changes, so a view redraws the
    // list only then and not on every typed character.
    int listRevision = 0;

    void setInput(const QString& text);
    // Sends the trimmed input when it has at least two characters.
    void send();

    // "users" → "display_name" trimmed; "Driver" when missing or blank.
    static QString authorName(const QJsonObject& comment);

signals:
    void changed();
    void failed(const QString& message);

private:
    void startRead();
    Task<void> read();
    Task<void> runSend(QString text);

    ProviderContainer& container_;
    QString postId_;
    platform::async::TaskScope readScope_;
    platform::async::TaskScope sendScope_;  // last: destroyed first
};

}  // namespace korvanta
