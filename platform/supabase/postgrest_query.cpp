/*
 * Builds PostgREST table requests from an immutable query value and turns the replies into
 * PostgrestResponse values or exceptions. Each builder method copies the query and changes one
 * thing: a query parameter, the kind, the shape, a Prefer flag or the body. Filter values become
 * text through operationText and conditionText, which both check the operator against one fixed
 * set. request() turns the collected state into an HttpRequest, and run() sends it through the
 * client's sendAuthorized, maps non-2xx replies to PostgrestException, reads Content-Range for
 * counts and enforces the single/maybeSingle shape.
 */
#include "platform/supabase/postgrest_query.h"

#include "platform/core/exception.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace korvanta::platform::supabase {

namespace {

// A function-local static, built on first use; top-level filters and or-group conditions both
// check against it, so any operator outside these ten throws FormatException before a request
// exists.
const QSet<QString>& knownOperators() {
    static const QSet<QString> operators = {
        QStringLiteral("eq"),   QStringLiteral("neq"),  QStringLiteral("gt"),
        QStringLiteral("gte"),  QStringLiteral("lt"),   QStringLiteral("lte"),
        QStringLiteral("like"), QStringLiteral("ilike"), QStringLiteral("is"),
        QStringLiteral("in")};
    return operators;
}

// Rejects only empty or whitespace-only names; any other name goes out unchanged, as the parameter
// name of a filter or the prefix of an or-group condition.
void checkColumn(const QString& column) {
    if (column.trimmed().isEmpty()) {
        throw FormatException(QStringLiteral("A filter needs a column name"));
    }
}

// Null and undefined both give "null", so a default QJsonValue passed to is() yields is.null; a
// string such as "true" throws, since only a real boolean is accepted.
QString isValueText(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) {
        return QStringLiteral("null");
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    throw FormatException(QStringLiteral("An \"is\" filter takes null, true or false"));
}

// Only doubles go bare. For example [1, "a", true] gives (1,"a","true"), because the boolean goes
// through quotedFilterValue; an empty array gives "()".
QString inListText(const QJsonArray& values) {
    QStringList items;
    items.reserve(values.size());
    for (const QJsonValue& value : values) {
        // Numbers bare, everything else quoted (a quoted number compares the same).
        items.append(value.isDouble() ? filterValueText(value) : quotedFilterValue(value));
    }
    return QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
}

// "<op>.<value>" for a top-level filter.
QString operationText(const QString& op, const QJsonValue& value) {
    // Shared by filter() and notFilter(); notFilter() puts "not." in front of this result, so both
    // check the operator the same way.
    if (!knownOperators().contains(op)) {
        throw FormatException(QStringLiteral("Unknown filter operator: %1").arg(op));
    }
    if (op == QLatin1String("is")) {
        return QStringLiteral("is.") + isValueText(value);
    }
    if (op == QLatin1String("in")) {
        if (!value.isArray()) {
            throw FormatException(QStringLiteral("An \"in\" filter takes a list"));
        }
        return QStringLiteral("in.") + inListText(value.toArray());
    }
    // Plain operators write the value unquoted after the dot, e.g. gt with 3.5 gives "gt.3.5" and
    // eq with "a,b" gives "eq.a,b".
    return op + QLatin1Char('.') + filterValueText(value);
}

// "<column>.<op>.<value>" inside an or-group, where ',' and ')' would end the value: it is
// always quoted there.
QString conditionText(const FilterCondition& condition) {
    // Differs from operationText only in the plain-operator branch, which quotes. For example
    // {title, eq, "a,b"} gives title.eq."a,b", and with negate set it gives title.not.eq."a,b".
    checkColumn(condition.column);
    if (!knownOperators().contains(condition.op)) {
        throw FormatException(QStringLiteral("Unknown filter operator: %1").arg(condition.op));
    }
    QString value;
    if (condition.op == QLatin1String("is")) {
        value = isValueText(condition.value);
    } else if (condition.op == QLatin1String("in")) {
        if (!condition.value.isArray()) {
            throw FormatException(QStringLiteral("An \"in\" filter takes a list"));
        }
        value = inListText(condition.value.toArray());
    } else {
        value = quotedFilterValue(condition.value);
    }
    return condition.column + (condition.negate ? QStringLiteral(".not.") : QStringLiteral("."))
           + condition.op + QLatin1Char('.') + value;
}

// The return after the switch covers a value outside the three enumerators and falls back to an
// exact count.
QString countText(CountOption option) {
    switch (option) {
    case CountOption::Exact:
        return QStringLiteral("count=exact");
    case CountOption::Planned:
        return QStringLiteral("count=planned");
    case CountOption::Estimated:
        return QStringLiteral("count=estimated");
    }
    return QStringLiteral("count=exact");
}

// For example "order" with foreignTable "stations" gives "stations.order"; an empty table name
// gives the bare name.
QString prefixed(const QString& foreignTable, const QString& name) {
    return foreignTable.isEmpty() ? name : foreignTable + QLatin1Char('.') + name;
}

// The total after '/' of a Content-Range header ("0-4/5", "*/0"); none for "*".
std::optional<qint64> contentRangeTotal(const QByteArray& header) {
    const qsizetype slash = header.lastIndexOf('/');
    if (slash < 0) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 total = header.mid(slash + 1).trimmed().toLongLong(&ok);
    if (!ok || total < 0) {
        return std::nullopt;
    }
    return total;
}

// Each row keeps its own key order from toJson(); an empty list gives "[]".
QByteArray rowsJson(const QList<OrderedJsonObject>& rows) {
    QByteArray text = "[";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += rows.at(i).toJson();
    }
    text += ']';
    return text;
}

// Keys come in first-seen order across the rows. For example rows {a,b} and {b,c} give a,b,c;
// multi-row writes send this list as the columns parameter.
QStringList unionOfKeys(const QList<OrderedJsonObject>& rows) {
    QStringList keys;
    for (const OrderedJsonObject& row : rows) {
        for (const QString& key : row.keys()) {
            if (!keys.contains(key)) {
                keys.append(key);
            }
        }
    }
    return keys;
}

} // namespace

// Delegates wholly to jsonText; the header lists the forms this produces for each JSON type.
QString filterValueText(const QJsonValue& value) {
    return jsonText(value);
}

QString quotedFilterValue(const QJsonValue& value) {
    QString text = filterValueText(value);
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Each double quote toggles the state, so whitespace inside a quoted name survives: `id, "full
// name"` becomes `id,"full name"`. After an unmatched quote, all later whitespace is kept.
QString cleanSelectColumns(const QString& columns) {
    QString result;
    result.reserve(columns.size());
    bool quoted = false;
    for (const QChar c : columns) {
        if (c.isSpace() && !quoted) {
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        }
        result.append(c);
    }
    return result;
}

// Null covers HEAD requests and bodiless write replies, and gives an empty list instead of an
// error.
QJsonArray PostgrestResponse::rows() const {
    if (data.isNull() || data.isUndefined()) {
        return {};
    }
    if (!data.isArray()) {
        throw FormatException(QStringLiteral("The table reply is not a list of rows"));
    }
    return data.toArray();
}

QJsonObject PostgrestResponse::object() const {
    if (!data.isObject()) {
        throw FormatException(QStringLiteral("The table reply is not one row"));
    }
    return data.toObject();
}

// Only null or undefined gives nothing; an array or a scalar still reaches object() and throws.
std::optional<QJsonObject> PostgrestResponse::maybeObject() const {
    if (data.isNull() || data.isUndefined()) {
        return std::nullopt;
    }
    return object();
}

PostgrestQuery::PostgrestQuery(SupabaseClient* client, QString table)
    : client_(client), table_(std::move(table)) {}

// Appends even when the name already exists, so two filters on one column become two parameters
// that the server ANDs.
PostgrestQuery PostgrestQuery::withParam(const QString& name, const QString& value) const {
    PostgrestQuery copy = *this;
    copy.query_.emplace_back(name, value);
    return copy;
}

// Replaces the first parameter with this name in place, keeping its position; otherwise it
// appends. A later call wins.
PostgrestQuery PostgrestQuery::setParam(const QString& name, const QString& value) const {
    PostgrestQuery copy = *this;
    for (auto& item : copy.query_) {
        if (item.first == name) {
            item.second = value;
            return copy;
        }
    }
    copy.query_.emplace_back(name, value);
    return copy;
}

// Order matters: select() called while the kind is still Select never sets returnRows_, so
// select() before insert() does not ask for the written rows back; only select() after the write
// does.
PostgrestQuery PostgrestQuery::select(const QString& columns) const {
    PostgrestQuery copy = setParam(QStringLiteral("select"), cleanSelectColumns(columns));
    if (kind_ != Kind::Select) {
        copy.returnRows_ = true;
    }
    return copy;
}

// Column names are quoted like in-list values and joined, e.g. ["id","name"] gives "id","name";
// setParam makes a second write replace the earlier columns parameter.
PostgrestQuery PostgrestQuery::write(Kind kind, QByteArray body, const QStringList& columns) const {
    PostgrestQuery copy = *this;
    copy.kind_ = kind;
    copy.body_ = std::move(body);
    if (!columns.isEmpty()) {
        QStringList quoted;
        for (const QString& column : columns) {
            quoted.append(quotedFilterValue(column));
        }
        copy = copy.setParam(QStringLiteral("columns"), quoted.join(QLatin1Char(',')));
    }
    return copy;
}

// A single row sends no columns parameter; the body's own keys decide.
PostgrestQuery PostgrestQuery::insert(const OrderedJsonObject& row) const {
    return write(Kind::Insert, row.toJson(), {});
}

PostgrestQuery PostgrestQuery::insert(const QList<OrderedJsonObject>& rows) const {
    return write(Kind::Insert, rowsJson(rows), unionOfKeys(rows));
}

PostgrestQuery PostgrestQuery::upsert(const OrderedJsonObject& row, const QString& onConflict,
                                      bool ignoreDuplicates) const {
    // on_conflict is cleaned like select text, so "user_id, post_id" goes out as user_id,post_id.
    PostgrestQuery copy = write(Kind::Upsert, row.toJson(), {});
    copy.ignoreDuplicates_ = ignoreDuplicates;
    if (!onConflict.isEmpty()) {
        copy = copy.setParam(QStringLiteral("on_conflict"), cleanSelectColumns(onConflict));
    }
    return copy;
}

PostgrestQuery PostgrestQuery::upsert(const QList<OrderedJsonObject>& rows,
                                      const QString& onConflict, bool ignoreDuplicates) const {
    // Builds the columns text itself after on_conflict, so on_conflict comes first in the query;
    // the quoting is the same as in write().
    PostgrestQuery copy = write(Kind::Upsert, rowsJson(rows), {});
    copy.ignoreDuplicates_ = ignoreDuplicates;
    if (!onConflict.isEmpty()) {
        copy = copy.setParam(QStringLiteral("on_conflict"), cleanSelectColumns(onConflict));
    }
    const QStringList keys = unionOfKeys(rows);
    if (!keys.isEmpty()) {
        QStringList quoted;
        for (const QString& column : keys) {
            quoted.append(quotedFilterValue(column));
        }
        copy = copy.setParam(QStringLiteral("columns"), quoted.join(QLatin1Char(',')));
    }
    return copy;
}

PostgrestQuery PostgrestQuery::update(const OrderedJsonObject& values) const {
    return write(Kind::Update, values.toJson(), {});
}

// Sends an empty body; the rows removed are decided only by the filters on the query.
PostgrestQuery PostgrestQuery::remove() const {
    return write(Kind::Delete, {}, {});
}

PostgrestQuery PostgrestQuery::filter(const QString& column, const QString& op,
                                      const QJsonValue& value) const {
    // The column becomes the parameter name, e.g. eq("country_code","RU") adds country_code=eq.RU.
    checkColumn(column);
    return withParam(column, operationText(op, value));
}

PostgrestQuery PostgrestQuery::eq(const QString& column, const QJsonValue& value) const {
    return filter(column, QStringLiteral("eq"), value);
}
PostgrestQuery PostgrestQuery::neq(const QString& column, const QJsonValue& value) const {
    return filter(column, QStringLiteral("neq"), value);
}
PostgrestQuery PostgrestQuery::gt(const QString& column, const QJsonValue& value) const {
    return filter(column, QStringLiteral("gt"), value);
}
PostgrestQuery PostgrestQuery::gte(const QString& column, const QJsonValue& value) const {
    return filter(column, QStringLiteral("gte"), value);
}
PostgrestQuery PostgrestQuery::lt(const QString& column, const QJsonValue& value) const {
    return filter(column, QStringLiteral("lt"), value);
}
PostgrestQuery PostgrestQuery::lte(const QString& column, const QJsonValue& value) const {
    return filter(column, QStringLiteral("lte"), value);
}
PostgrestQuery PostgrestQuery::like(const QString& column, const QString& pattern) const {
    return filter(column, QStringLiteral("like"), pattern);
}
PostgrestQuery PostgrestQuery::ilike(const QString& column, const QString& pattern) const {
    return filter(column, QStringLiteral("ilike"), pattern);
}
PostgrestQuery PostgrestQuery::is(const QString& column, const QJsonValue& value) const {
    return filter(column, QStringLiteral("is"), value);
}
// Gives col=is.null; notIsNull below gives col=not.is.null.
PostgrestQuery PostgrestQuery::isNull(const QString& column) const {
    return is(column, QJsonValue::Null);
}
PostgrestQuery PostgrestQuery::notIsNull(const QString& column) const {
    return notFilter(column, QStringLiteral("is"), QJsonValue::Null);
}
PostgrestQuery PostgrestQuery::in(const QString& column, const QJsonArray& values) const {
    return filter(column, QStringLiteral("in"), values);
}

PostgrestQuery PostgrestQuery::notFilter(const QString& column, const QString& op,
                                         const QJsonValue& value) const {
    checkColumn(column);
    // For example notFilter("status","in",["a","b"]) adds status=not.in.("a","b").
    return withParam(column, QStringLiteral("not.") + operationText(op, value));
}

PostgrestQuery PostgrestQuery::orFilter(const QList<FilterCondition>& conditions,
                                        const QString& foreignTable) const {
    // Each call adds its own parameter through withParam, so two orFilter calls give two or-groups
    // that the server ANDs.
    if (conditions.isEmpty()) {
        throw FormatException(QStringLiteral("An or-filter needs at least one condition"));
    }
    QStringList parts;
    for (const FilterCondition& condition : conditions) {
        parts.append(conditionText(condition));
    }
    return withParam(prefixed(foreignTable, QStringLiteral("or")),
                     QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')'));
}

PostgrestQuery PostgrestQuery::order(const QString& column, bool ascending, bool nullsFirst,
                                     const QString& foreignTable) const {
    checkColumn(column);
    // order("created_at") gives created_at.desc.nullslast. A later call appends
    // ",title.asc.nullslast" to the same parameter, so earlier calls sort first.
    const QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                         (nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast"));
    const QString name = prefixed(foreignTable, QStringLiteral("order"));
    PostgrestQuery copy = *this;
    for (auto& item : copy.query_) {
        if (item.first == name) {
            item.second += QLatin1Char(',') + term;
            return copy;
        }
    }
    copy.query_.emplace_back(name, term);
    return copy;
}

// Zero is allowed; setParam means the last limit wins, and range() overwrites it too.
PostgrestQuery PostgrestQuery::limit(qint64 count, const QString& foreignTable) const {
    if (count < 0) {
        throw FormatException(QStringLiteral("A limit cannot be negative"));
    }
    return setParam(prefixed(foreignTable, QStringLiteral("limit")), QString::number(count));
}

PostgrestQuery PostgrestQuery::range(qint64 from, qint64 to, const QString& foreignTable) const {
    // For example range(0, 69) sets offset=0 and limit=70, since both ends are inclusive.
    if (from < 0 || to < from) {
        throw FormatException(QStringLiteral("A row range needs 0 <= from <= to"));
    }
    return setParam(prefixed(foreignTable, QStringLiteral("offset")), QString::number(from))
        .setParam(prefixed(foreignTable, QStringLiteral("limit")), QString::number(to - from + 1));
}

// shape_ is one field, so the last of single() and maybeSingle() decides.
PostgrestQuery PostgrestQuery::single() const {
    PostgrestQuery copy = *this;
    copy.shape_ = Shape::Single;
    return copy;
}

PostgrestQuery PostgrestQuery::maybeSingle() const {
    PostgrestQuery copy = *this;
    copy.shape_ = Shape::MaybeSingle;
    return copy;
}

PostgrestQuery PostgrestQuery::count(CountOption option) const {
    PostgrestQuery copy = *this;
    copy.count_ = option;
    return copy;
}

PostgrestQuery PostgrestQuery::head() const {
    PostgrestQuery copy = *this;
    copy.head_ = true;
    return copy;
}

HttpRequest PostgrestQuery::request() const {
    // The table is encoded as one path segment; parameters keep the order in which they were
    // added.
    if (table_.trimmed().isEmpty()) {
        throw FormatException(QStringLiteral("A table query needs a table name"));
    }
    HttpRequest request;
    request.path = "/rest/v1/" + HttpTransport::encodePathSegment(table_);
    request.query = query_;
    switch (kind_) {
    case Kind::Select:
        // head_ only changes the method of a read; on a write it has no effect on the method.
        request.method = head_ ? "HEAD" : "GET";
        break;
    case Kind::Insert:
    case Kind::Upsert:
        request.method = "POST";
        break;
    case Kind::Update:
        request.method = "PATCH";
        break;
    case Kind::Delete:
        request.method = "DELETE";
        break;
    }
    // The schema profile is always "public": reads name it in Accept-Profile, writes in
    // Content-Profile.
    const bool read = kind_ == Kind::Select;
    if (read) {
        request.headers.emplace_back("Accept-Profile", "public");
    } else {
        request.headers.emplace_back("Content-Profile", "public");
        request.headers.emplace_back("Content-Type", "application/json");
    }
    // maybeSingle() on a read asks for a list and decides itself, so that "no row" is not an
    // error reply; writes ask for the object form.
    const bool objectAccept =
        shape_ == Shape::Single || (shape_ == Shape::MaybeSingle && !read);
    request.headers.emplace_back("Accept", objectAccept ? "application/vnd.pgrst.object+json" : "application/json");
    // Pieces are joined in a fixed order, e.g. upsert, then select, then count gives
    // resolution=merge-duplicates,return=representation,count=exact.
    QStringList prefer;
    if (kind_ == Kind::Upsert) {
        prefer.append(ignoreDuplicates_
                          ? QStringLiteral("resolution=ignore-duplicates")
                          : QStringLiteral("resolution=merge-duplicates"));
    }
    // returnRows_ is only set by select() after a write, and the !read check keeps it off GET and
    // HEAD.
    if (!read && returnRows_) {
        prefer.append(QStringLiteral("return=representation"));
    }
    if (count_) {
        prefer.append(countText(*count_));
    }
    if (!prefer.isEmpty()) {
        request.headers.emplace_back("Prefer", prefer.join(QLatin1Char(',')).toUtf8());
    }
    request.body = body_;
    return request;
}

// run() takes the query by value, so the coroutine frame holds its own copy across the co_await
// even if the caller's query goes away.
Task<PostgrestResponse> PostgrestQuery::execute() const {
    return run(*this);
}

Task<PostgrestResponse> PostgrestQuery::run(PostgrestQuery query) {
    // QPointer reads null once the client is destroyed, which turns into StateError instead of a
    // dangling call.
    SupabaseClient* client = query.client_.data();
    if (!client) {
        throw StateError(QStringLiteral("Supabase is not initialized"));
    }
    const HttpRequest request = query.request();
    const NetworkResult result = co_await client->sendAuthorized(request, QStringLiteral("rest"));
    // Every status outside 200–299 becomes a PostgrestException; the check below lets through only
    // a zero-row PGRST116, so several rows still throw.
    if (result.status < 200 || result.status >= 300) {
        PostgrestException error = postgrestError(result);
        // maybeSingle() on a write: "no row" is no error.
        if (query.shape_ == Shape::MaybeSingle && error.code() == QLatin1String("PGRST116") &&
            jsonText(error.details()).contains(QLatin1String(" 0 rows"))) {
            co_return PostgrestResponse{result.status, QJsonValue::Null, std::nullopt};
        }
        throw error;
    }
    PostgrestResponse response;
    response.status = result.status;
    if (query.count_) {
        // Read only when count() was asked for; a reply without the header has no slash and leaves
        // count empty.
        response.count = contentRangeTotal(result.header("Content-Range"));
    }
    // A HEAD reply has no body, so data is null; combined with single() this then fails the object
    // check below.
    response.data = request.method == "HEAD" ? QJsonValue(QJsonValue::Null)
                                              : decodeJsonBody(result.body, QStringLiteral("table"));
    if (query.shape_ == Shape::Single && !response.data.isObject()) {
        throw FormatException(QStringLiteral("The table reply is not one row"));
    }
    // maybeSingle() on a read asked for a list. Zero rows give null and one row gives that row;
    // two or more raise a PGRST116 built here in the server's wording.
    if (query.shape_ == Shape::MaybeSingle && response.data.isArray()) {
        const QJsonArray rows = response.data.toArray();
        if (rows.size() > 1) {
            throw PostgrestException(
                QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                QStringLiteral("PGRST116"),
                QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json "
                               "requires 1 row")
                    .arg(rows.size()));
        }
        response.data = rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first();
    }
    // What a write under maybeSingle() returned must be an object or null; a scalar reply still
    // throws.
    if (query.shape_ == Shape::MaybeSingle && !response.data.isNull() &&
        !response.data.isObject()) {
        throw FormatException(QStringLiteral("The table reply is not one row"));
    }
    co_return response;
}

// For example the body 42 becomes "[42]" and reads as 42; the body 1,2 reads as two elements and
// throws; a whitespace-only body is null.
QJsonValue decodeJsonBody(const QByteArray& body, const QString& service) {
    if (body.trimmed().isEmpty()) {
        return QJsonValue::Null;
    }
    // QJsonDocument reads only containers: wrap the body so a bare scalar reads too; exactly
    // one element must come out.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1) {
        throw FormatException(QStringLiteral("The %1 service sent a reply that is not JSON")
                                  .arg(service));
    }
    return document.array().first();
}

// A code of "23505" stays as it is, 42 becomes "42", and a missing code gives the status, such as
// "409".
QString errorCodeText(const QJsonValue& code, int status) {
    if (code.isString()) {
        return code.toString();
    }
    return code.isDouble() ? filterValueText(code) : QString::number(status);
}

// A JSON object reply supplies its fields; an empty message falls back to a body snippet, and a
// missing details field becomes null, so absent and null details look the same. Any other reply
// takes the snippet or reason, the status as code, and the reason phrase.
PostgrestException postgrestError(const NetworkResult& result) {
    if (const std::optional<QJsonObject> reply = jsonObjectBody(result.body)) {
        const QJsonObject& body = *reply;
        const QJsonValue message = body.value(QLatin1String("message"));
        const QJsonValue hint = body.value(QLatin1String("hint"));
        const QString codeText = errorCodeText(body.value(QLatin1String("code")), result.status);
        QString messageText = message.isString() ? message.toString() : QString();
        if (messageText.isEmpty()) {
            messageText = bodySnippet(result.body);
        }
        QJsonValue details = body.value(QLatin1String("details"));
        if (details.isUndefined()) {
            details = QJsonValue::Null;
        }
        return PostgrestException(messageText, codeText, details,
                                  hint.isString() ? hint.toString() : QString());
    }
    return PostgrestException(bodySnippetOrReason(result), QString::number(result.status),
                              reasonPhrase(result.status));
}

} // namespace korvanta::platform::supabase
