// PostgrestQuery: the table query builder. A value type: every call answers a new query, and
// execute() sends it. Filter values are written so that no caller text can change the query:
// the whole query string is percent-encoded (no '&', '=', '+' or '#' survives), values inside
// in-lists and or-groups are double-quoted with '\' and '"' escaped, and a top-level filter
// value is taken by the server as the rest of its parameter, whatever it holds.
//
//   auto rows = (co_await client.from("posts")
//                    .select("*, users!inner(display_name), stations(name, city)")
//                    .eq("country_code", "RU")
//                    .order("created_at")            // descending, nulls last
//                    .range(0, 69)
//                    .execute()).rows();
#pragma once

#include "platform/async/task.h"
#include "platform/core/exception.h"
#include "platform/supabase/http_transport.h"
#include "platform/supabase/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <optional>

namespace korvanta::platform::supabase {

class SupabaseClient;

enum class CountOption { Exact, Planned, Estimated };

// One condition of an or-group: column, operator ("eq", "neq", "gt", "gte", "lt", "lte",
// "like", "ilike", "is", "in"), value (an array for "in"), optionally negated.
struct FilterCondition {
    QString column;
    QString op;
    QJsonValue value;
    bool negate = false;
};

struct PostgrestResponse {
    int status = 0;
    // A list for reads, an object after single()/maybeSingle(), null for an empty reply (a
    // 201/204 without representation, maybeSingle() without a row, a HEAD request).
    QJsonValue data;
    // With count(): the total the server reported, when it reported one.
    std::optional<qint64> count;

    // `data` as a list (null gives an empty list); FormatException for anything else.
    QJsonArray rows() const;
    // `data` as an object; FormatException for anything else.
    QJsonObject object() const;
    // `data` as an object or nothing; FormatException for anything else.
    std::optional<QJsonObject> maybeObject() const;
};

class PostgrestQuery {
public:
    PostgrestQuery(SupabaseClient* client, QString table);

    // Reads the columns ("*" by default; embeds such as "alias:table!fk(cols)" and "!inner"
    // are written as PostgREST reads them). After insert/upsert/update/remove it asks for the
    // written rows back.
    PostgrestQuery select(const QString& columns = QStringLiteral("*")) const;
    PostgrestQuery insert(const OrderedJsonObject& row) const;
    PostgrestQuery insert(const QList<OrderedJsonObject>& rows) const;
    // `onConflict`: comma-separated conflict columns ("user_id,post_id"), empty for the primary
    // key; duplicates are merged into the existing row, or kept as they are with
    // `ignoreDuplicates`.
    PostgrestQuery upsert(const OrderedJsonObject& row, const QString& onConflict = {},
                          bool ignoreDuplicates = false) const;
    PostgrestQuery upsert(const QList<OrderedJsonObject>& rows, const QString& onConflict = {},
                          bool ignoreDuplicates = false) const;
    PostgrestQuery update(const OrderedJsonObject& values) const;
    // DELETE of the rows the filters match.
    PostgrestQuery remove() const;

    // Filters; several are ANDed. Values: text, numbers and booleans as they are.
    PostgrestQuery eq(const QString& column, const QJsonValue& value) const;
    PostgrestQuery neq(const QString& column, const QJsonValue& value) const;
    PostgrestQuery gt(const QString& column, const QJsonValue& value) const;
    PostgrestQuery gte(const QString& column, const QJsonValue& value) const;
    PostgrestQuery lt(const QString& column, const QJsonValue& value) const;
    PostgrestQuery lte(const QString& column, const QJsonValue& value) const;
    PostgrestQuery like(const QString& column, const QString& pattern) const;
    PostgrestQuery ilike(const QString& column, const QString& pattern) const;
    // is.null / is.true / is.false (value null or a boolean; anything else throws
    // FormatException).
    PostgrestQuery is(const QString& column, const QJsonValue& value) const;
    PostgrestQuery isNull(const QString& column) const;
    PostgrestQuery notIsNull(const QString& column) const;
    PostgrestQuery in(const QString& column, const QJsonArray& values) const;
    // col=not.<op>.<value> for the operators above.
    PostgrestQuery notFilter(const QString& column, const QString& op,
                             const QJsonValue& value) const;
    // or=(a.eq."x",b.is.null); on an embedded table "<table>.or=".
    PostgrestQuery orFilter(const QList<FilterCondition>& conditions,
                            const QString& foreignTable = {}) const;

    // The callers' usual order is the default: descending, empty values last. With
    // `foreignTable` it orders an embedded table ("<table>.order=").
    PostgrestQuery order(const QString& column, bool ascending = false, bool nullsFirst = false,
                         const QString& foreignTable = {}) const;
    PostgrestQuery limit(qint64 count, const QString& foreignTable = {}) const;
    // Rows from..to, both inclusive, counted from 0.
    PostgrestQuery range(qint64 from, qint64 to, const QString& foreignTable = {}) const;
    // Exactly one row: 0 or several are a PostgrestException (PGRST116).
    PostgrestQuery single() const;
    // At most one row: none gives null data, several a PostgrestException (PGRST116).
    PostgrestQuery maybeSingle() const;
    // Asks for the total number of matching rows (response.count).
    PostgrestQuery count(CountOption option = CountOption::Exact) const;
    // Sends HEAD: only the count, no rows.
    PostgrestQuery head() const;

    Task<PostgrestResponse> execute() const;

    // The request execute() would send, without authorisation headers (for tests and logs).
    HttpRequest request() const;

private:
    enum class Kind { Select, Insert, Upsert, Update, Delete };
    enum class Shape { Many, Single, MaybeSingle };

    PostgrestQuery withParam(const QString& name, const QString& value) const;
    PostgrestQuery setParam(const QString& name, const QString& value) const;
    PostgrestQuery filter(const QString& column, const QString& op, const QJsonValue& value) const;
    PostgrestQuery write(Kind kind, QByteArray body, const QStringList& columns) const;
    static Task<PostgrestResponse> run(PostgrestQuery query);

    QPointer<SupabaseClient> client_;
    QString table_;
    Kind kind_ = Kind::Select;
    Shape shape_ = Shape::Many;
    bool returnRows_ = false;
    bool head_ = false;
    std::optional<CountOption> count_;
    bool ignoreDuplicates_ = false;
    QByteArray body_;
    QueryItems query_;
};

// The text of a filter value after "eq." and friends: text as it is, numbers in their
// shortest exact form, booleans "true"/"false", null "null". Arrays and objects as JSON.
QString filterValueText(const QJsonValue& value);
// The code field of an error reply as text: text as it is, a number in its shortest form;
// the HTTP status when the field holds neither.
QString errorCodeText(const QJsonValue& code, int status);
// The value double-quoted with '\' and '"' escaped, as in-lists and or-groups need it.
QString quotedFilterValue(const QJsonValue& value);
// The select text with whitespace outside double quotes removed.
QString cleanSelectColumns(const QString& columns);

// The error of a PostgREST reply: message, code, details and hint of its JSON body; a body
// that is not such JSON gives message = the body, code = the status, details = the reason.
korvanta::PostgrestException postgrestError(const NetworkResult& result);

// Decodes a reply body as any JSON value; an empty body is null. FormatException otherwise.
QJsonValue decodeJsonBody(const QByteArray& body, const QString& service);

} // namespace korvanta::platform::supabase
