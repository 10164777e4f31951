/*
 * Runs one realtime channel's postgres_changes subscriptions for RealtimeClient, which is a friend
 * and drives it. onPostgresChanges() collects bindings, subscribe() starts a join, and
 * joinPayload() lists the bindings in order. handleJoinReply() pairs the server's subscription
 * list with the bindings by position to learn server ids. handleChange() then sends each change to
 * the bindings it hits, after turning text column values into JSON types. Each state change goes
 * through setState(), which emits stateChanged. Join outcomes reach the single status callback
 * through report().
 */
#include "platform/supabase/realtime_channel.h"

#include "platform/core/exception.h"
#include "platform/supabase/postgrest_query.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_log.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace korvanta::platform::supabase {

namespace {

// Returns the wire name for the event; the return after the switch covers a value outside the
// enum.
QString eventName(PostgresChangeEvent event) {
    switch (event) {
    case PostgresChangeEvent::All:
        return QStringLiteral("*");
    case PostgresChangeEvent::Insert:
        return QStringLiteral("INSERT");
    case PostgresChangeEvent::Update:
        return QStringLiteral("UPDATE");
    case PostgresChangeEvent::Delete:
        return QStringLiteral("DELETE");
    }
    return QStringLiteral("*");
}

// Values the server sent as text are turned into the column's JSON type where that is
// unambiguous; anything that does not read cleanly stays as it came.
QJsonValue convertValue(const QJsonValue& value, const QString& type) {
    if (!value.isString()) {
        return value;
    }
    const QString text = value.toString();
    // Integers are turned into numbers only below 2^53 in magnitude, the range a double holds
    // exactly. For example, "42" becomes 42, while "9007199254740993" stays a string so no digits
    // are lost.
    if (type == QLatin1String("int2") || type == QLatin1String("int4") ||
        type == QLatin1String("int8") || type == QLatin1String("oid")) {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        return ok && std::llabs(number) < (qint64(1) << 53) ? QJsonValue(number) : value;
    }
    if (type == QLatin1String("float4") || type == QLatin1String("float8") ||
        type == QLatin1String("numeric")) {
        // A number that does not parse or is not finite keeps its text, since JSON has no form for
        // infinity or NaN.
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok && std::isfinite(number) ? QJsonValue(number) : value;
    }
    if (type == QLatin1String("bool")) {
        // Accepts Postgres's one-letter text form as well as the spelled-out words; any other text
        // is passed through unchanged.
        if (text == QLatin1String("t") || text == QLatin1String("true")) {
            return true;
        }
        if (text == QLatin1String("f") || text == QLatin1String("false")) {
            return false;
        }
        return value;
    }
    if (type == QLatin1String("json") || type == QLatin1String("jsonb")) {
        // A json or jsonb column holds a serialized document, which is parsed into a real JSON
        // value. A FormatException from decodeJsonBody keeps the raw text instead.
        try {
            return decodeJsonBody(text.toUtf8(), QStringLiteral("realtime"));
        } catch (const FormatException&) {
            return value;
        }
    }
    return value;
}

// Converts only the columns that are both described and present in the row. Columns missing from
// the row are not added, and row fields without a description stay as sent.
QJsonObject convertRecord(const QJsonValue& record, const QJsonArray& columns) {
    QJsonObject row = record.toObject();
    for (const QJsonValue& column : columns) {
        const QJsonObject description = column.toObject();
        const QString name = description.value(QLatin1String("name")).toString();
        const QString type = description.value(QLatin1String("type")).toString();
        if (!name.isEmpty() && row.contains(name)) {
            row.insert(name, convertValue(row.value(name), type));
        }
    }
    return row;
}

} // namespace

// The client is the QObject parent, so the client owns the channel's lifetime. Both timers are
// single-shot and started again only by the client: the join timer by sendJoin(), the rejoin timer
// by scheduleRejoin().
RealtimeChannel::RealtimeChannel(RealtimeClient* client, QString name)
    : QObject(client), client_(client), name_(std::move(name)) {
    joinTimer_.setSingleShot(true);
    rejoinTimer_.setSingleShot(true);
    connect(&joinTimer_, &QTimer::timeout, this, [this] {
        // A join reply stops this timer, but the state is checked again in case the timeout was
        // already queued after the state moved on.
        if (state_ != State::Joining) {
            return;
        }
        logWarning(QStringLiteral("Realtime join timed out: %1").arg(name_));
        setState(State::Errored);
        report(RealtimeSubscribeStatus::TimedOut, QStringLiteral("join timed out"));
        client_->scheduleRejoin(this);
    });
    connect(&rejoinTimer_, &QTimer::timeout, this, [this] {
        // The rejoin is skipped once the channel was removed (wantsJoin_ false) or has become
        // Joined or Leaving meanwhile.
        if (wantsJoin_ && (state_ == State::Errored || state_ == State::Joining)) {
            client_->sendJoin(this);
        }
    });
}

// Emits stateChanged only on a real transition, so setting the same state twice does not notify
// listeners twice.
void RealtimeChannel::setState(State state) {
    if (state_ != state) {
        state_ = state;
        emit stateChanged(state);
    }
}

RealtimeChannel& RealtimeChannel::onPostgresChanges(PostgresChangeEvent event,
                                                    const QString& schema, const QString& table,
                                                    std::optional<PostgresChangeFilter> filter,
                                                    ChangeCallback callback) {
    Binding binding;
    binding.event = eventName(event);
    binding.schema = schema;
    binding.table = table;
    // The service splits a filter at commas and at the first '='. A column with ',' or '=', an
    // empty column, or a value whose text has a comma would be misread, so they are refused before
    // anything is stored.
    if (filter) {
        const QString value = filterValueText(filter->value);
        if (filter->column.isEmpty() || filter->column.contains(QLatin1Char(',')) ||
            filter->column.contains(QLatin1Char('=')) || value.contains(QLatin1Char(','))) {
            throw FormatException(QStringLiteral("A realtime filter cannot hold a comma"));
        }
        // For example, column "room_id" with value text "abc" gives "room_id=eq.abc".
        // handleJoinReply later compares this same string with the server's echo.
        binding.filter = filter->column + QStringLiteral("=eq.") + value;
    }
    binding.callback = std::move(callback);
    // Bindings keep their order because the join reply is matched to them by index. Bindings added
    // after a join go out only with the next join.
    bindings_.append(std::move(binding));
    return *this;
}

RealtimeChannel& RealtimeChannel::subscribe(StatusCallback callback) {
    statusCallback_ = std::move(callback);
    wantsJoin_ = true;
    // From Joining or Joined, only the status callback and the wish to stay joined are updated; no
    // second join is sent. If the socket is down, the join goes out from the client's connect
    // handler, which joins every channel with wantsJoin_ set.
    if (state_ == State::Closed || state_ == State::Errored) {
        setState(State::Joining);
        if (client_->isConnected()) {
            client_->sendJoin(this);
        } else {
            client_->ensureConnected();
        }
    }
    return *this;
}

// Builds one postgres_changes entry per binding, in binding order, leaving out "filter" when a
// binding has none. Broadcast and presence are sent with fixed default settings.
QJsonObject RealtimeChannel::joinPayload(const QString& accessToken) const {
    QJsonArray changes;
    for (const Binding& binding : bindings_) {
        QJsonObject change{{QStringLiteral("event"), binding.event},
                           {QStringLiteral("schema"), binding.schema},
                           {QStringLiteral("table"), binding.table}};
        if (!binding.filter.isEmpty()) {
            change.insert(QStringLiteral("filter"), binding.filter);
        }
        changes.append(change);
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"),
         QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false},
    };
    return QJsonObject{{QStringLiteral("config"), config},
                       {QStringLiteral("access_token"), accessToken}};
}

void RealtimeChannel::handleJoinReply(const QJsonObject& payload) {
    joinTimer_.stop();
    const QJsonObject response = payload.value(QLatin1String("response")).toObject();
    // A refusal leaves the channel Errored with no rejoin timer started. It joins again on the
    // next subscribe() or after a reconnect.
    if (payload.value(QLatin1String("status")).toString() != QLatin1String("ok")) {
        const QString reason = response.value(QLatin1String("reason")).toString();
        logWarning(QStringLiteral("Realtime join refused for %1: %2").arg(name_, reason));
        setState(State::Errored);
        report(RealtimeSubscribeStatus::ChannelError, reason);
        return;
    }
    const QJsonArray serverChanges = response.value(QLatin1String("postgres_changes")).toArray();
    // The server's list must match ours in length and in event, schema, table and filter at each
    // index. Only then is each server id trusted.
    bool matches = serverChanges.size() == bindings_.size();
    for (qsizetype i = 0; matches && i < serverChanges.size(); ++i) {
        const QJsonObject server = serverChanges.at(i).toObject();
        Binding& binding = bindings_[i];
        if (server.value(QLatin1String("event")).toString() != binding.event ||
            server.value(QLatin1String("schema")).toString() != binding.schema ||
            server.value(QLatin1String("table")).toString() != binding.table ||
            server.value(QLatin1String("filter")).toString() != binding.filter) {
            matches = false;
            break;
        }
        const QJsonValue id = server.value(QLatin1String("id"));
        // Bindings whose server entry has no numeric id get no id and are routed by schema and
        // table.
        binding.serverId = id.isDouble() ? std::optional<qint64>(static_cast<qint64>(id.toDouble()))
                                         : std::nullopt;
    }
    // For example, two bindings against one server entry is a mismatch. All ids are cleared so
    // handleChange falls back to matching on schema and table.
    if (!matches && !serverChanges.isEmpty()) {
        for (Binding& binding : bindings_) {
            binding.serverId.reset();
        }
        logWarning(QStringLiteral("Realtime subscriptions of %1 differ from the server's; "
                                  "changes are matched by table")
                       .arg(name_));
    }
    // A successful join resets the per-channel back-off, so the next failure starts again from the
    // first delay.
    rejoinAttempt_ = 0;
    setState(State::Joined);
    report(RealtimeSubscribeStatus::Subscribed, {});
}

void RealtimeChannel::handleChange(const QJsonObject& payload) {
    const QJsonObject data = payload.value(QLatin1String("data")).toObject();
    const QString type = data.value(QLatin1String("type")).toString();
    const QString schema = data.value(QLatin1String("schema")).toString();
    const QString table = data.value(QLatin1String("table")).toString();
    // Server ids of the subscriptions this change satisfies; they are compared with each binding's
    // serverId.
    const QJsonArray ids = payload.value(QLatin1String("ids")).toArray();
    const QJsonArray columns = data.value(QLatin1String("columns")).toArray();

    // Reshapes the server's data into the object ChangeCallback documents. A missing record or
    // old_record becomes an empty object rather than null.
    QJsonObject change{
        {QStringLiteral("schema"), schema},
        {QStringLiteral("table"), table},
        {QStringLiteral("commit_timestamp"), data.value(QLatin1String("commit_timestamp"))},
        {QStringLiteral("eventType"), type},
        {QStringLiteral("new"), data.contains(QLatin1String("record"))
                                    ? QJsonValue(convertRecord(data.value(QLatin1String("record")), columns))
                                    : QJsonValue(QJsonObject())},
        {QStringLiteral("old"), data.contains(QLatin1String("old_record"))
                                    ? QJsonValue(convertRecord(data.value(QLatin1String("old_record")), columns))
                                    : QJsonValue(QJsonObject())},
        {QStringLiteral("errors"), data.value(QLatin1String("errors"))},
    };
    // Callbacks may remove this channel: walk a copy and stop when it is left.
    const QList<Binding> bindings = bindings_;
    for (const Binding& binding : bindings) {
        bool hit = false;
        // A binding with a server id is hit only when the change's ids list contains that id.
        // Without an id, the binding is hit when schema and table match.
        if (binding.serverId) {
            for (const QJsonValue& id : ids) {
                if (id.isDouble() && static_cast<qint64>(id.toDouble()) == *binding.serverId) {
                    hit = true;
                    break;
                }
            }
        } else {
            hit = binding.schema == schema && binding.table == table;
        }
        hit = hit && (binding.event == QLatin1String("*") || binding.event == type);
        // wantsJoin_ is read on every pass because removeChannel() clears it. Once a callback
        // removes the channel, the remaining bindings in the copy are skipped.
        if (!hit || !binding.callback || !wantsJoin_) {
            continue;
        }
        // An exception from one callback is logged so the other bindings still get the change.
        try {
            binding.callback(change);
        } catch (...) {
            logWarning(QStringLiteral("A realtime callback of %1 failed: %2")
                           .arg(name_, errorText(std::current_exception())));
        }
    }
}

void RealtimeChannel::report(RealtimeSubscribeStatus status, const QString& error) {
    if (!statusCallback_) {
        return;
    }
    // The callback is copied before the call so that the callback can replace or clear
    // statusCallback_ without destroying the function while it runs.
    const StatusCallback callback = statusCallback_;
    try {
        callback(status, error);
    } catch (...) {
        logWarning(QStringLiteral("A realtime status callback of %1 failed: %2")
                       .arg(name_, errorText(std::current_exception())));
    }
}

} // namespace korvanta::platform::supabase
