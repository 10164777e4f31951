/*
 * Answers PostgREST-style REST requests: table reads, inserts, updates, deletes and procedure
 * calls, each turned into SQL through SqlBuilder and run on a pooled DbConnection as the caller.
 * handle works on the HTTP thread: it refuses bad tokens, parses the query, plans a read of a
 * known table whole, takes an insert's rows from the user's rate, and queues a Job behind a
 * per-caller concurrency limit and, for pattern filters, the TurnGate. run hands perform to the
 * pool, whose work releases the caller's slot and pattern place before the reply is sent on the
 * request's own thread. guarded turns every failure into a reply and rolls back whatever
 * transaction was open.
 */
#include "backend/gateway/rest_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "backend/gateway/api_error.h"
#include "backend/gateway/catalog_store.h"
#include "backend/gateway/db_pool.h"
#include "backend/gateway/postgrest_query.h"

namespace korvanta::gateway {

// The Prefer header's settings this service knows.
struct Prefer {
    // Each of these three stays empty unless the header carried one of the values listed beside
    // it.
    QString ret;         // representation | minimal | headers-only
    QString count;       // exact | planned | estimated
    QString resolution;  // merge-duplicates | ignore-duplicates
    // The accepted tokens, trimmed but otherwise as sent; finishWithPrefs echoes them in
    // Preference-Applied.
    QList<QByteArray> applied;
};

namespace {

const QByteArray kJson = "application/json; charset=utf-8";
const QByteArray kObjectJson = "application/vnd.pgrst.object+json; charset=utf-8";

// Splits every header named exactly "prefer" on commas and keeps only known key=value pairs:
// "return=minimal, count=exact, foo=bar" sets ret and count and applies both tokens, while foo is
// ignored. A later accepted token for the same key overwrites the value and is appended to applied
// as well.
Prefer parsePrefer(const HttpRequest& request) {
    Prefer p;
    for (const auto& h : request.headers) {
        if (h.first != "prefer") continue;
        for (const QByteArray& raw : h.second.split(',')) {
            const QByteArray token = raw.trimmed();
            const qsizetype eq = token.indexOf('=');
            // No '=' (-1) or a leading '=' (0) leaves no key, so the token is skipped.
            if (eq <= 0) continue;
            const QByteArray key = token.left(eq).trimmed();
            const QString value = QString::fromUtf8(token.mid(eq + 1).trimmed());
            if (key == "return" && (value == QLatin1String("representation") || value == QLatin1String("minimal") ||
                                    value == QLatin1String("headers-only"))) {
                p.ret = value;
                p.applied.append(token);
            } else if (key == "count" && (value == QLatin1String("exact") || value == QLatin1String("planned") ||
                                          value == QLatin1String("estimated"))) {
                p.count = value;
                p.applied.append(token);
            } else if (key == "resolution" &&
                       (value == QLatin1String("merge-duplicates") || value == QLatin1String("ignore-duplicates"))) {
                p.resolution = value;
                p.applied.append(token);
            }
        }
    }
    return p;
}

// How the caller reads private columns (see SqlBuilder).
Viewer viewerOf(const Caller& caller) {
    // Only a signed-in user gets an id; a service caller is flagged instead, and an anonymous one
    // gets neither.
    return Viewer{caller.isUser() ? caller.userId : QString(), caller.isService()};
}

bool wantsObject(const HttpRequest& request) {
    // A substring match, so the object media type is found even among several types in Accept.
    return request.header("accept").contains("application/vnd.pgrst.object+json");
}

// The 406 reply for an object-media-type request whose result is not exactly one row; the count
// goes in the details.
HttpReply singularError(qint64 rows) {
    return replies::postgrest(406, QStringLiteral("PGRST116"),
                              QStringLiteral("Cannot coerce the result to a single JSON object"),
                              QStringLiteral("The result contains %1 rows").arg(rows));
}

const TableInfo* requireTable(const QString& name, std::shared_ptr<const Catalog>& cat, CatalogStore& store,
                              DbConnection& conn) {
    // A name the current catalogue lacks triggers one refreshIfStale; cat is taken by reference,
    // so the caller keeps using the refreshed catalogue afterwards.
    const TableInfo* t = cat->table(name);
    if (!t) {
        cat = store.refreshIfStale(conn);
        t = cat->table(name);
    }
    if (!t) {
        throw ApiError(replies::postgrest(
            404, QStringLiteral("PGRST205"),
            QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name.left(200))));
    }
    return t;
}

QJsonDocument parseBody(const QByteArray& body, bool allowEmpty) {
    // A whitespace-only body counts as empty: procedure calls (allowEmpty) get an empty object,
    // everything else a 400.
    if (body.trimmed().isEmpty()) {
        if (allowEmpty) return QJsonDocument(QJsonObject());
        throw ApiError(replies::postgrest(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")));
    }
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || doc.isNull()) {
        throw ApiError(replies::postgrest(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                                          err.errorString()));
    }
    return doc;
}

// Each written column is checked against the catalogue before it is quoted into SQL, so an unknown
// name becomes 400 PGRST204 rather than a database error.
void requireWriteColumn(const TableInfo& table, const QString& column) {
    if (!table.hasColumn(column)) {
        throw ApiError(replies::postgrest(
            400, QStringLiteral("PGRST204"),
            QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column.left(200), table.name)));
    }
}

bool profileAccepted(const HttpRequest& request) {
    // Each profile header, when present and not blank, must be exactly "public"; a request without
    // them passes.
    for (const char* name : {"accept-profile", "content-profile"}) {
        const QByteArray v = request.header(name).trimmed();
        if (!v.isEmpty() && v != "public") return false;
    }
    return true;
}

void checkProfile(const HttpRequest& request) {
    if (!profileAccepted(request)) {
        throw ApiError(replies::postgrest(406, QStringLiteral("PGRST106"),
                                          QStringLiteral("The schema must be one of the following: public")));
    }
}

// What follows "/rest/v1/" in the path, without a trailing slash.
QString restPath(const QString& path) {
    // Drops the first eight characters and one slash on each side: "/rest/v1/items/" gives
    // "items", "/rest/v1/rpc/f" gives "rpc/f", and "/rest/v1" gives "".
    QString rest = path.mid(QStringLiteral("/rest/v1").size());
    if (rest.startsWith(u'/')) rest = rest.mid(1);
    if (rest.endsWith(u'/')) rest.chop(1);
    return rest;
}

// Runs a request's work; a failure becomes its reply, and no transaction is left open.
template <class Work>
HttpReply guarded(DbConnection& conn, const Caller& caller, Work work) {
    // The ApiError and DbError clauses come before std::exception so each keeps its own reply;
    // every clause rolls back first, so a pooled connection is never returned mid-transaction.
    try {
        return work();
    } catch (const ApiError& e) {
        conn.rollbackQuietly();
        return e.reply;
    } catch (const DbError& e) {
        conn.rollbackQuietly();
        return replies::postgrestFromDb(e, caller);
    } catch (const std::exception& e) {
        conn.rollbackQuietly();
        return replies::internal(QString::fromUtf8(e.what()));
    }
}

struct Range {
    std::optional<qint64> offset;
    std::optional<qint64> limit;
};

// Reads Range, with Range-Unit absent or "items": "items=10-19" gives offset 10 and limit 10, "5-"
// offset 5 and no limit. At most twelve digits per bound, so toLongLong cannot overflow.
Range parseRangeHeader(const HttpRequest& request) {
    Range r;
    const QByteArray unit = request.header("range-unit").trimmed();
    const QByteArray value = request.header("range").trimmed();
    if (value.isEmpty() || (!unit.isEmpty() && unit != "items")) return r;
    static const QRegularExpression re(QStringLiteral("^(?:items=)?(\\d{1,12})-(\\d{0,12})$"));
    const auto m = re.match(QString::fromLatin1(value));
    if (!m.hasMatch()) return r;  // ignored like an unknown range, as PostgREST does
    const qint64 lower = m.captured(1).toLongLong();
    r.offset = lower;
    if (!m.captured(2).isEmpty()) {
        const qint64 upper = m.captured(2).toLongLong();
        // A reversed range such as "20-10" is refused with 416 instead of being ignored.
        if (upper < lower) {
            throw ApiError(replies::postgrest(416, QStringLiteral("PGRST103"),
                                              QStringLiteral("Requested range not satisfiable")));
        }
        r.limit = upper - lower + 1;
    }
    return r;
}

QByteArray contentRange(qint64 offset, qint64 rows, std::optional<qint64> total) {
    const QByteArray t = total ? QByteArray::number(*total) : QByteArray("*");
    if (rows <= 0) return "*/" + t;
    return QByteArray::number(offset) + '-' + QByteArray::number(offset + rows - 1) + '/' + t;
}

HttpReply finishWithPrefs(HttpReply r, const Prefer& p) {
    if (!p.applied.isEmpty()) r.addHeader("Preference-Applied", p.applied.join(", "));
    return r;
}

// A request of an anonymous caller, and any table read, gets the short time-out.
int timeoutFor(const Caller& caller, bool read, const RestLimits& limits) {
    // A service caller always gets 0. Otherwise a read, or any request of a caller who is not a
    // user, gets readTimeoutMs, and only a user's write gets 0.
    return (read || !caller.isUser()) && !caller.isService() ? limits.readTimeoutMs : 0;
}

// The rows an insert's body holds (an object is one, an array its elements); 0 for a body that
// is not JSON (refused by the work).
qint64 rowsIn(const QByteArray& body) {
    // "[{},{},{}]" counts 3 and "{}" counts 1; a scalar or unparsable body counts 0, so nothing is
    // taken from the rate.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isArray()) return doc.array().size();
    return doc.isObject() ? 1 : 0;
}

// The answer to a write whose rows its user's rate did not take (`wait` as RowRate::take
// answers it): more rows than a minute allows never fit (413), else the seconds to wait (429).
HttpReply rowsRefused(qint64 rows, int wait, qint64 perMinute) {
    // kNever means the rows exceed a whole minute's allowance, so waiting cannot help: 413 with a
    // hint naming the limit.
    if (wait == RowRate::kNever) {
        return replies::postgrest(
            413, QStringLiteral("PGRST413"),
            QStringLiteral("A write of %1 rows is more than the %2 rows a user may write in a minute").arg(rows).arg(perMinute),
            QJsonValue::Null, QStringLiteral("Write at most %1 rows at once").arg(perMinute));
    }
    HttpReply r = replies::postgrest(429, QStringLiteral("PGRST000"),
                                     QStringLiteral("Too many rows written by this user: try again in %1 s").arg(wait));
    // The same number of seconds goes in the message and in Retry-After.
    r.addHeader("Retry-After", QByteArray::number(wait));
    return r;
}

// The rows the session has inserted, in any table (those of triggers and of procedures called in
// turn too), since it last reported them to the statistics: that holds earlier transactions of
// the pooled connection as well, so what a statement inserted is the difference before and after
// it within one transaction (a session reports only between transactions).
const QByteArray kRowsInserted = "SELECT coalesce(sum(n_tup_ins), 0) FROM pg_catalog.pg_stat_xact_user_tables";

}  // namespace

// A table read worked out before it reaches the database: its statements and what its reply needs.
struct ReadPlan {
    QList<DbConnection::Statement> statements;
    TxOptions options;
    Prefer prefer;
    qint64 offset = 0;
    bool singular = false;
};

namespace {

// Throws ApiError for a request the read cannot answer (range, columns, filters).
ReadPlan planRead(const HttpRequest& req, const QueryParams& q, const Caller& caller, const Catalog& cat,
                  const TableInfo& table, const RestLimits& limits) {
    // Offset comes from the query's top-level resource (empty key), else the Range header, else 0.
    // Limit is the smallest of maxRows, the query's limit and the range's: maxRows 1000, limit=50
    // and Range 0-9 give 10.
    ReadPlan plan;
    plan.prefer = parsePrefer(req);
    plan.singular = wantsObject(req);
    const Range range = parseRangeHeader(req);
    const auto top = q.resources.constFind(QString());
    const bool hasTop = top != q.resources.cend();
    plan.offset = (hasTop ? top->offset : std::nullopt).value_or(range.offset.value_or(0));
    qint64 limit = limits.maxRows;
    if (hasTop && top->limit) limit = std::min<qint64>(limit, *top->limit);
    if (range.limit) limit = std::min<qint64>(limit, *range.limit);

    SqlBuilder rows(cat, viewerOf(caller));
    const QByteArray rowsSql = rows.selectRows(table, SqlBuilder::tableRef(table), q, limit, plan.offset);
    QByteArray sql;
    sql.reserve(rowsSql.size() + 128);
    // Wraps the rows in one aggregate row whose positions finishRead relies on: column 0 the JSON
    // array text ('[]' when empty), column 1 the row count, column 2 the first element, added only
    // for singular reads.
    sql += "SELECT coalesce(json_agg(_s), '[]'::json)::text, count(*)";
    if (plan.singular) sql += ", (json_agg(_s)->0)::text";
    sql += " FROM (";
    sql += rowsSql;
    sql += ") AS _s";
    plan.statements.append({sql, rows.params()});
    // Any count preference adds a second statement whose first value is the total; finishRead
    // knows a total was asked for by there being more than one result.
    if (!plan.prefer.count.isEmpty()) {
        SqlBuilder counter(cat, viewerOf(caller));
        const QByteArray countSql = counter.countRows(table, q);
        plan.statements.append({countSql, counter.params()});
    }
    // Reads run read-only with the read time-out chosen by timeoutFor.
    plan.options = {true, timeoutFor(caller, true, limits)};
    return plan;
}

HttpReply finishRead(const ReadPlan& plan, const QList<DbResult>& results) {
    const DbResult& result = results.at(0);
    std::optional<qint64> total;
    if (results.size() > 1) total = results.at(1).value(0, 0).toLongLong();
    const qint64 offset = plan.offset;
    const qint64 n = result.value(0, 1).toLongLong();
    if (total && offset > 0 && offset >= *total && n == 0 && *total > 0) {
        return replies::postgrest(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
                                  QStringLiteral("An offset of %1 was requested, but there are only %2 rows.")
                                      .arg(offset)
                                      .arg(*total));
    }
    if (plan.singular && n != 1) return singularError(n);
    HttpReply reply = HttpReply::jsonBytes(200, result.value(0, plan.singular ? 2 : 0));
    if (plan.singular) reply.contentType = kObjectJson;
    // 206 when some but not all rows were returned, e.g. 10 of a total of 42.
    if (total && n > 0 && n < *total) reply.status = 206;
    reply.addHeader("Content-Range", contentRange(offset, n, total));
    return finishWithPrefs(std::move(reply), plan.prefer);
}

HttpReply readTable(const HttpRequest& req, const QueryParams& q, const Caller& caller, DbConnection& conn,
                    CatalogStore& store, const QString& name, const RestLimits& limits) {
    // A snapshot of the catalogue; requireTable may swap it for a refreshed one.
    auto cat = store.current();
    const TableInfo* table = requireTable(name, cat, store, conn);
    const ReadPlan plan = planRead(req, q, caller, *cat, *table, limits);
    return finishRead(plan, conn.transactAs(caller, plan.statements, plan.options));
}

// Shared tail of every write: the CTE "pgrst_source" holds the changed rows.
struct WriteOutcome {
    QByteArray json;     // array text, when representation was asked
    QByteArray first;    // first element, for the object media type
    qint64 rows = 0;
    bool inserted = false;
};

WriteOutcome runWrite(DbConnection& conn, const Caller& caller, const Catalog& cat, const TableInfo& table,
                      SqlBuilder& b, const QByteArray& cte, const QueryParams& q, bool representation,
                      bool singular, bool trackInserted, int timeoutMs) {
    // One statement with four columns runWrite reads by position: the array text, its first
    // element, the changed-row count, and whether any row was newly inserted (constant false
    // unless trackInserted).
    QByteArray sql = "WITH \"pgrst_source\" AS (" + cte + ") SELECT _w.j::text, (_w.j->0)::text";
    sql += ", (SELECT count(*) FROM \"pgrst_source\")";
    sql += trackInserted ? ", (SELECT coalesce(bool_or(\"pgrst_inserted\"), false) FROM \"pgrst_source\")" : ", false";
    if (representation) {
        QueryParams repr;
        repr.select = q.select;
        repr.hasSelect = q.hasSelect;
        // The representation re-selects from the CTE with only the select list, no filters, order,
        // limit or offset, since the CTE already holds exactly the changed rows.
        const QByteArray rowsSql = b.selectRows(table, "\"pgrst_source\"", repr, std::nullopt, std::nullopt);
        sql += " FROM (SELECT coalesce(json_agg(_s), '[]'::json) AS j FROM (" + rowsSql + ") AS _s) AS _w";
    } else {
        sql += " FROM (SELECT NULL::json AS j) AS _w";
    }
    Q_UNUSED(cat);
    // The caller's role and time-out are set inside the transaction before the statement runs;
    // nothing is committed until the single-row check below has passed.
    conn.begin();
    conn.actAs(caller, timeoutMs);
    const DbResult r = conn.exec(sql, b.params());
    WriteOutcome out;
    out.json = r.value(0, 0);
    out.first = r.value(0, 1);
    out.rows = r.value(0, 2).toLongLong();
    // PostgreSQL's text form of a true boolean is "t".
    out.inserted = r.value(0, 3) == "t";
    if (singular && out.rows != 1) {
        conn.rollbackQuietly();  // a single-object write that did not touch exactly one row is undone
        throw ApiError(singularError(out.rows));
    }
    conn.commit();
    return out;
}

HttpReply writeReply(int status, const WriteOutcome& w, const Prefer& prefer, bool singular) {
    HttpReply r;
    if (prefer.ret == QLatin1String("representation")) {
        r = HttpReply::jsonBytes(status, singular ? w.first : w.json);
        if (singular) r.contentType = kObjectJson;
    } else {
        r = HttpReply::empty(status == 200 ? 204 : status);
    }
    r.addHeader("Content-Range", contentRange(0, w.rows, std::nullopt));
    return finishWithPrefs(r, prefer);
}

HttpReply insertRows(const HttpRequest& req, const QueryParams& q, const Caller& caller, DbConnection& conn,
                     CatalogStore& store, const QString& name, const RestLimits& limits) {
    auto cat = store.current();
    const TableInfo* table = requireTable(name, cat, store, conn);
    const Prefer prefer = parsePrefer(req);
    const bool singular = wantsObject(req);
    const QJsonDocument doc = parseBody(req.body, false);
    // A single object becomes a one-element array so both shapes follow one path.
    QJsonArray rows;
    if (doc.isObject()) {
        rows.append(doc.object());
    } else {
        rows = doc.array();
        for (const QJsonValue& v : rows) {
            if (!v.isObject()) {
                throw ApiError(replies::postgrest(400, QStringLiteral("PGRST102"),
                                                  QStringLiteral("All object keys must match"),
                                                  QStringLiteral("Every element of the array must be an object")));
            }
        }
    }
    // Without ?columns= the columns are the union of all rows' keys in first-seen order:
    // [{"a":1},{"b":2}] gives a, b, and json_populate_recordset leaves a row's missing keys NULL.
    QStringList columns = q.columns;
    if (columns.isEmpty()) {
        for (const QJsonValue& v : rows) {
            for (const QString& key : v.toObject().keys()) {
                if (!columns.contains(key)) columns.append(key);
            }
        }
    }
    for (const QString& c : columns) requireWriteColumn(*table, c);
    // An empty array answers 201 with "[]" and never touches the database.
    if (rows.isEmpty()) {
        WriteOutcome none;
        none.json = "[]";
        return writeReply(201, none, prefer, false);
    }
    SqlBuilder b(*cat, viewerOf(caller));
    const QByteArray ref = SqlBuilder::tableRef(*table);
    QByteArray cte;
    // Only empty objects: one inserts a row of defaults, several are refused.
    if (columns.isEmpty()) {
        if (rows.size() != 1) {
            throw ApiError(replies::postgrest(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                                              QStringLiteral("Several empty objects cannot be inserted")));
        }
        cte = "INSERT INTO " + ref + " AS \"t0\" DEFAULT VALUES";
    } else {
        QList<QByteArray> quoted;
        for (const QString& c : columns) quoted.append(quoteIdent(c));
        const QByteArray list = quoted.join(", ");
        // The whole body is bound as one parameter; json_populate_recordset types it as rows of
        // the table, and the column list keeps only the named columns.
        const QByteArray body = b.bind(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
        cte = "INSERT INTO " + ref + " AS \"t0\" (" + list + ") SELECT " + list + " FROM json_populate_recordset(NULL::" +
              ref + ", " + body + "::json)";
        if (!prefer.resolution.isEmpty()) {
            // The conflict target is on_conflict when given, else the primary key; each target
            // column is checked like the written ones.
            QStringList conflict = q.onConflict.isEmpty() ? table->primaryKey : q.onConflict;
            if (conflict.isEmpty()) {
                throw ApiError(replies::postgrest(400, QStringLiteral("PGRST100"),
                                                  QStringLiteral("on_conflict is needed for a table without a primary key")));
            }
            QList<QByteArray> target;
            for (const QString& c : conflict) {
                requireWriteColumn(*table, c);
                target.append(quoteIdent(c));
            }
            cte += " ON CONFLICT (" + target.join(", ") + ')';
            if (prefer.resolution == QLatin1String("ignore-duplicates")) {
                cte += " DO NOTHING";
            } else {
                QList<QByteArray> sets;
                // merge-duplicates overwrites every inserted column with the incoming value from
                // EXCLUDED.
                for (const QByteArray& c : quoted) sets.append(c + " = EXCLUDED." + c);
                cte += " DO UPDATE SET " + sets.join(", ");
            }
        }
    }
    // xmax is 0 for a row this statement inserted and non-zero for one ON CONFLICT DO UPDATE
    // changed, which is how an upsert tells new rows from merged ones.
    cte += " RETURNING \"t0\".*, (\"t0\".xmax = 0) AS \"pgrst_inserted\"";
    const WriteOutcome w = runWrite(conn, caller, *cat, *table, b, cte, q,
                                    prefer.ret == QLatin1String("representation"), singular, true,
                                    timeoutFor(caller, false, limits));
    // 201 unless a resolution was asked and only existing rows changed: a merge that updated 2
    // rows and inserted none gives 200.
    const int status = prefer.resolution.isEmpty() || w.inserted || w.rows == 0 ? 201 : 200;
    HttpReply r = writeReply(status, w, prefer, singular);
    // writeReply turned 200 into 204 for a bodiless reply; the upsert's own status is put back
    // here.
    if (prefer.ret != QLatin1String("representation")) r.status = status;
    return r;
}

HttpReply updateOrDelete(const HttpRequest& req, const QueryParams& q, const Caller& caller, DbConnection& conn,
                         CatalogStore& store, const QString& name, bool isDelete, const RestLimits& limits) {
    auto cat = store.current();
    const TableInfo* table = requireTable(name, cat, store, conn);
    const Prefer prefer = parsePrefer(req);
    const bool singular = wantsObject(req);
    SqlBuilder b(*cat, viewerOf(caller));
    const QByteArray ref = SqlBuilder::tableRef(*table);
    QByteArray cte;
    if (isDelete) {
        const QByteArray where = b.whereFor(*table, q);
        // whereFor yields "TRUE" when the request has no filters, so a delete or update of the
        // whole table is refused.
        if (where == "TRUE") {
            throw ApiError(replies::postgrest(400, QStringLiteral("21000"), QStringLiteral("DELETE requires a WHERE clause")));
        }
        cte = "DELETE FROM " + ref + " AS \"t0\" WHERE " + where + " RETURNING \"t0\".*";
    } else {
        const QJsonDocument doc = parseBody(req.body, false);
        if (!doc.isObject()) {
            throw ApiError(replies::postgrest(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                                              QStringLiteral("An update takes one JSON object")));
        }
        const QJsonObject changes = doc.object();
        for (const QString& key : changes.keys()) requireWriteColumn(*table, key);
        const QByteArray body = b.bind(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
        const QByteArray where = b.whereFor(*table, q);
        if (where == "TRUE") {
            throw ApiError(replies::postgrest(400, QStringLiteral("21000"), QStringLiteral("UPDATE requires a WHERE clause")));
        }
        if (changes.isEmpty()) {
            // Nothing to change: answer the matching rows unchanged, as a no-op update would.
            cte = "SELECT \"t0\".* FROM " + ref + " AS \"t0\" WHERE " + where + " AND " + body + "::json IS NOT NULL";
        } else {
            QList<QByteArray> sets;
            // Each changed column takes its value from the record json_populate_record builds from
            // the body, so values arrive typed as the table's columns.
            for (const QString& key : changes.keys()) sets.append(quoteIdent(key) + " = \"pgrst_body\"." + quoteIdent(key));
            cte = "UPDATE " + ref + " AS \"t0\" SET " + sets.join(", ") +
                  " FROM (SELECT * FROM json_populate_record(NULL::" + ref + ", " + body + "::json)) AS \"pgrst_body\" WHERE " +
                  where + " RETURNING \"t0\".*";
        }
    }
    const WriteOutcome w = runWrite(conn, caller, *cat, *table, b, cte, q,
                                    prefer.ret == QLatin1String("representation"), singular, false,
                                    timeoutFor(caller, false, limits));
    return writeReply(200, w, prefer, singular);
}

// The reply to a procedure's result (its first statement's).
HttpReply callReply(const HttpRequest& req, const FunctionInfo& fn, const DbResult& r) {
    // Void gives 204; a set asked for as one object needs exactly one row; otherwise column 0 is
    // the body, and SQL NULL becomes JSON null.
    if (fn.returns == FunctionInfo::Returns::Void) return HttpReply::empty(204);
    if (fn.returns == FunctionInfo::Returns::Set && wantsObject(req)) {
        const qint64 n = r.value(0, 1).toLongLong();
        if (n != 1) return singularError(n);
        HttpReply one = HttpReply::jsonBytes(200, r.value(0, 2));
        one.contentType = kObjectJson;
        return one;
    }
    const QByteArray json = r.isNull(0, 0) ? QByteArray("null") : r.value(0, 0);
    return HttpReply::jsonBytes(200, json);
}

HttpReply callFunction(const HttpRequest& req, const Caller& caller, DbConnection& conn, CatalogStore& store,
                       const QString& name, const RestLimits& limits, const RestService::RowCharge& charge) {
    auto cat = store.current();
    QJsonObject args;
    // For GET and HEAD every query parameter except the reserved ones becomes a named argument, so
    // the values arrive as JSON strings.
    if (req.method == "GET" || req.method == "HEAD") {
        for (const auto& [key, value] : req.query) {
            if (key == QLatin1String("select") || key == QLatin1String("order") || key == QLatin1String("limit") ||
                key == QLatin1String("offset") || key == QLatin1String("apikey")) {
                continue;
            }
            args.insert(key, value);
        }
    } else {
        const QJsonDocument doc = parseBody(req.body, true);
        if (!doc.isObject()) {
            throw ApiError(replies::postgrest(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                                              QStringLiteral("A function call takes one JSON object of named arguments")));
        }
        args = doc.object();
    }
    // As with tables, a name the catalogue lacks triggers one refresh before giving up.
    QList<const FunctionInfo*> candidates = cat->functions(name);
    if (candidates.isEmpty()) {
        cat = store.refreshIfStale(conn);
        candidates = cat->functions(name);
    }
    const QStringList keys = args.keys();
    const FunctionInfo* chosen = nullptr;
    // A candidate fits when every given key is one of its arguments and every argument before its
    // trailing defaults is given; the fit with fewest arguments wins, the first among equals.
    // Given {a}, f(a, b with a default) and f(a) both fit, and f(a) is chosen.
    for (const FunctionInfo* fn : candidates) {
        bool fits = std::all_of(keys.begin(), keys.end(), [fn](const QString& k) { return fn->argNames.contains(k); });
        for (qsizetype i = 0; fits && i < fn->argNames.size() - fn->defaults; ++i) {
            if (!args.contains(fn->argNames[i])) fits = false;
        }
        if (fits && (!chosen || fn->argNames.size() < chosen->argNames.size())) chosen = fn;
    }
    if (!chosen) {
        QStringList sorted = keys;
        sorted.sort();
        for (QString& k : sorted) k = k.left(100);
        const QString signature = sorted.join(QStringLiteral(", "));
        return replies::postgrest(
            404, QStringLiteral("PGRST202"),
            QStringLiteral("Could not find the function public.%1(%2) in the schema cache").arg(name.left(200), signature),
            QStringLiteral("Searched for the function public.%1 with parameters %2 or with a single unnamed json/jsonb "
                           "parameter, but no matches were found in the schema cache.")
                .arg(name.left(200), signature.isEmpty() ? QStringLiteral("without parameters") : signature));
    }
    SqlBuilder b(*cat, viewerOf(caller));
    QList<QByteArray> callArgs, defs;
    for (qsizetype i = 0; i < chosen->argNames.size(); ++i) {
        const QString& arg = chosen->argNames[i];
        // Only given arguments are passed, by name, so omitted ones take their defaults;
        // json_to_record types each value with the chosen function's own argument type.
        if (!args.contains(arg)) continue;
        callArgs.append(quoteIdent(arg) + " => \"pgrst_args\"." + quoteIdent(arg));
        defs.append(quoteIdent(arg) + ' ' + chosen->argTypes[i].toUtf8());
    }
    QByteArray from;
    if (!callArgs.isEmpty()) {
        const QByteArray p = b.bind(QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)));
        from = " FROM json_to_record(" + p + "::json) AS \"pgrst_args\"(" + defs.join(", ") + ')';
    }
    const QByteArray call = "\"public\"." + quoteIdent(chosen->name) + '(' + callArgs.join(", ") + ')';
    QByteArray sql;
    // Set results are aggregated like table reads, with count and first element so callReply can
    // serve the object type; composites go through row_to_json and scalars through to_json.
    switch (chosen->returns) {
        case FunctionInfo::Returns::Set:
            sql = "SELECT coalesce(json_agg(\"pgrst_r\"), '[]'::json)::text, count(*), (json_agg(\"pgrst_r\")->0)::text" +
                  (from.isEmpty() ? " FROM " + call + " AS \"pgrst_r\"" : from + ", LATERAL " + call + " AS \"pgrst_r\"");
            break;
        case FunctionInfo::Returns::Composite:
            sql = "SELECT row_to_json(\"pgrst_r\")::text" +
                  (from.isEmpty() ? " FROM " + call + " AS \"pgrst_r\"" : from + ", LATERAL " + call + " AS \"pgrst_r\"");
            break;
        case FunctionInfo::Returns::Scalar:
            sql = "SELECT to_json(" + call + ")::text" + from;
            break;
        case FunctionInfo::Returns::Void:
            sql = "SELECT " + call + from;
            break;
    }
    // GET and HEAD call a procedure read-only, as the hosted service does: a writing procedure
    // then fails with the read-only transaction error.
    const bool readOnly = req.method == "GET" || req.method == "HEAD";
    const int timeoutMs = timeoutFor(caller, false, limits);
    // Read-only calls, and callers with no charge (anyone but a signed-in user), run in one
    // transactAs without counting rows.
    if (readOnly || !charge) {
        return callReply(req, *chosen, conn.transactAs(caller, {{sql, b.params()}}, {readOnly, timeoutMs}).at(0));
    }
    // Whatever the call inserted, whichever procedure it was, counts against the caller's rows
    // before it is committed: past the rate none of it is kept. A call that answers an error
    // keeps nothing either.
    conn.begin();
    conn.actAs(caller, timeoutMs);
    // The session's insert counter includes earlier transactions, so only the difference measured
    // within this transaction is the call's own.
    const qint64 before = conn.exec(kRowsInserted).value(0, 0).toLongLong();
    const HttpReply reply = callReply(req, *chosen, conn.exec(sql, b.params()));
    // A failing reply keeps nothing, so the transaction is rolled back before any rows are
    // counted.
    if (reply.status < 200 || reply.status >= 300) {
        conn.rollbackQuietly();
        return reply;
    }
    const qint64 inserted = conn.exec(kRowsInserted).value(0, 0).toLongLong() - before;
    // A non-zero wait means the rate refused the rows: everything the call did is rolled back and
    // answered with 413 or 429.
    if (const int wait = charge(inserted); wait != 0) {
        conn.rollbackQuietly();
        return rowsRefused(inserted, wait, limits.rowsPerUserPerMinute);
    }
    conn.commit();
    return reply;
}

}  // namespace

// patterns_ is the TurnGate for pattern reads, with overall and per-caller limits on running and
// waiting requests; rows_ is the per-user row rate.
RestService::RestService(DbPool& pool, CatalogStore& catalog, RestLimits limits, QObject* parent)
    : QObject(parent),
      pool_(pool),
      catalog_(catalog),
      limits_(limits),
      patterns_(limits.patternConcurrency, limits.patternConcurrencyPerCaller, limits.patternWaiting,
                limits.patternWaitingPerCaller),
      rows_(limits.rowsPerUserPerMinute) {}

bool RestService::usesPatterns(const QueryParams& q) {
    // The lambda is held in std::function so it can recurse into itself: a non-leaf condition
    // counts if any child does, a leaf if its operator is like, ilike, match or imatch. Every
    // resource is checked, embedded ones included.
    std::function<bool(const Condition&)> pattern = [&pattern](const Condition& c) {
        if (c.kind != Condition::Kind::Leaf) return std::any_of(c.children.begin(), c.children.end(), pattern);
        return c.op == QLatin1String("like") || c.op == QLatin1String("ilike") || c.op == QLatin1String("match") ||
               c.op == QLatin1String("imatch");
    };
    for (const ResourceParams& rp : q.resources) {
        if (std::any_of(rp.conditions.begin(), rp.conditions.end(), pattern)) return true;
    }
    return false;
}

QString RestService::callerKey(const HttpRequest& request, const Caller& caller) {
    // An empty key exempts service callers from every limit; anonymous callers are keyed by peer,
    // so those sharing an address share their limits.
    if (caller.isService()) return {};
    if (caller.isUser()) return QStringLiteral("user:") + caller.userId;
    return QStringLiteral("client:") + request.peer;
}

void RestService::start(const QString& key, std::function<void()> job) {
    if (key.isEmpty()) {
        job();
        return;
    }
    {
        // Requests of one caller come in on several HTTP threads: the counts are shared.
        QMutexLocker lock(&mutex_);
        // operator[] creates a zero count for a new key.
        int& running = running_[key];
        // At the limit the job waits; finished runs it later, on whichever thread ends that
        // caller's current work.
        if (running >= limits_.callerConcurrency) {
            waiting_[key].enqueue(std::move(job));
            return;
        }
        // The slot is counted under the lock, but the job runs after it is released, since the job
        // may itself reach finished.
        ++running;
    }
    job();
}

void RestService::finished(const QString& key) {
    if (key.isEmpty()) return;
    std::function<void()> next;
    {
        QMutexLocker lock(&mutex_);
        auto w = waiting_.find(key);
        // The running count is left as it is: the freed slot passes straight to the dequeued job.
        if (w != waiting_.end() && !w->isEmpty()) {
            // The slot passes straight to the caller's next waiting request.
            next = w->dequeue();
            if (w->isEmpty()) waiting_.erase(w);
        } else {
            auto r = running_.find(key);
            // The entry is erased once its last request ends, so running_ holds only callers with
            // work in progress.
            if (r != running_.end() && --(*r) <= 0) running_.erase(r);
            return;
        }
    }
    // Outside the lock: it only queues the waiting request's statement (its reply goes to its
    // own connection's thread).
    next();
}

// A request's state, shared by pointer among handle, the TurnGate callbacks, the pool's work and
// the reply callback, so it lives until the last of them has run.
struct RestService::Job {
    HttpRequest request;
    Caller caller;
    ReplyHandle reply;
    QString key;
    bool patterned = false;
    // The query as parsed on the HTTP thread (null for procedure calls and for queries that do
    // not parse: the work parses those itself, and refuses them in order).
    std::shared_ptr<const QueryParams> query;
    // A table read the HTTP thread worked out whole: the pooled connection only runs it.
    std::optional<ReadPlan> read;
    // Reads (read-only transactions) end when their client goes away; writes run to their end.
    std::shared_ptr<StatementCancel> cancel;
    // Rows taken from a signed-in user's rate: an insert's before any work, or what a procedure
    // inserted, before it was committed.
    qint64 rows = 0;
};

void RestService::handle(const HttpRequest& request, const CallerCheck& check, const ReplyHandle& reply) {
    if (!check.ok()) {
        // An expired token and any other invalid token get different codes and WWW-Authenticate
        // details, both with status 401.
        const bool expired = check.problem == CallerCheck::Problem::ExpiredToken;
        HttpReply r = replies::postgrest(401, expired ? QStringLiteral("PGRST303") : QStringLiteral("PGRST301"),
                                         expired ? QStringLiteral("JWT expired") : QStringLiteral("JWT is invalid: ") + check.detail);
        r.addHeader("WWW-Authenticate", expired ? QByteArray("Bearer error=\"invalid_token\", error_description=\"JWT expired\"")
                                                : QByteArray("Bearer error=\"invalid_token\""));
        reply.send(r);
        return;
    }
    auto job = std::make_shared<Job>();
    job->request = request;
    job->caller = check.caller;
    job->reply = reply;
    job->key = callerKey(request, job->caller);
    // The query is parsed once, here: for the pattern limit and for the work. A read of a table
    // the catalogue knows is worked out whole as well, so that the database connection, a scarce
    // thing, waits for nothing but the database.
    const QString resource = restPath(request.path);
    // rpc paths are not parsed here; a query that fails to parse is left null, so execute parses
    // it again and refuses it only after the profile, path and method checks.
    if (!resource.startsWith(QLatin1String("rpc/"))) {
        try {
            job->query = std::make_shared<const QueryParams>(pgrst::parseQuery(request.query));
        } catch (const ApiError&) {
            // Refused by the work, after the checks that come before it.
        }
    }
    // Only a GET or HEAD of one path segment with an accepted profile and a table already in the
    // catalogue is planned here; anything else, an unknown table included, is left to execute,
    // which may refresh the catalogue.
    if (job->query && (request.method == "GET" || request.method == "HEAD") && !resource.isEmpty() &&
        !resource.contains(u'/') && profileAccepted(request)) {
        const std::shared_ptr<const Catalog> cat = catalog_.current();
        if (const TableInfo* table = cat->table(resource)) {
            try {
                job->read = planRead(request, *job->query, job->caller, *cat, *table, limits_);
            } catch (const ApiError& e) {
                reply.send(e.reply);
                return;
            }
        }
    }
    // A signed-in user's inserts count their rows against the user's rate, before any work.
    if (request.method == "POST" && job->caller.isUser() && !resource.isEmpty() && !resource.contains(u'/')) {
        const qint64 rows = rowsIn(request.body);
        if (const int wait = rows_.take(job->caller.userId, rows); wait != 0) {
            reply.send(rowsRefused(rows, wait, rows_.perMinute()));
            return;
        }
        job->rows = rows;
    }
    // Pattern reads of trusted server code are not held back.
    job->patterned = !job->key.isEmpty() && job->query && usesPatterns(*job->query);
    if (request.method == "GET" || request.method == "HEAD") {
        // Only GET and HEAD get a cancel, triggered when the client abandons the request.
        job->cancel = std::make_shared<StatementCancel>();
        reply.onAbandoned([cancel = job->cancel] { cancel->cancel(); });
    }
    // start runs this now or later once a caller slot is free. Entry Taken means the gate will
    // call run (or its refusal callback) itself; any other entry is refused here, with 429 for
    // OverShare and 503 otherwise, and no pattern place to leave.
    start(job->key, [this, job] {
        if (!job->patterned) {
            run(job);
            return;
        }
        const TurnGate::Entry entry =
            patterns_.enter(job->key, [this, job] { run(job); }, [this, job] { refuse(job, false, true); });
        if (entry != TurnGate::Entry::Taken) refuse(job, false, entry == TurnGate::Entry::OverShare);
    });
}

// Rows taken before the work, or by a procedure during it, go back when the reply is not 2xx.
void RestService::settleRows(const Job& job, const HttpReply& reply) {
    // A write is one transaction: a reply other than success wrote no row.
    if (job.rows > 0 && (reply.status < 200 || reply.status >= 300)) rows_.giveBack(job.caller.userId, job.rows);
}

void RestService::refuse(const std::shared_ptr<Job>& job, bool leavePatterns, bool overShare) {
    // The rows go back at once; the reply, pattern place and caller slot are handled on the
    // reply's context thread.
    if (job->rows > 0) rows_.giveBack(job->caller.userId, job->rows);
    // A waiting request may be started from another thread: its refusal is written on its
    // connection's own.
    QMetaObject::invokeMethod(
        job->reply.context(),
        [this, job, leavePatterns, overShare] {
            job->reply.send(overShare ? replies::postgrest(429, QStringLiteral("PGRST000"),
                                                           QStringLiteral("Too many costly requests from this client at once"))
                                      : replies::postgrest(503, QStringLiteral("PGRST000"), QStringLiteral("The server is busy")));
            // leavePatterns is true only where a pattern place was taken before the refusal.
            if (job->patterned && leavePatterns) patterns_.leave(job->key);
            finished(job->key);
        },
        Qt::AutoConnection);
}

// The pool runs the first callback on one of its connections and delivers its reply to the second
// on the request's context.
void RestService::run(const std::shared_ptr<Job>& job) {
    // The caller's slot (and the pattern place) is passed on as soon as the database work is
    // done, on the pool's thread (the next request then starts without a detour); the reply is
    // written on the connection's thread, where the request was read.
    const bool queued = pool_.submit<HttpReply>(
        job->reply.context(),
        [this, job](DbConnection& conn) {
            // Rows are settled and the slot and pattern place released before the reply returns,
            // so the caller's next job can start on this thread.
            HttpReply r = perform(*job, conn);
            settleRows(*job, r);
            if (job->patterned) patterns_.leave(job->key);
            finished(job->key);
            return r;
        },
        [job](HttpReply r) { job->reply.send(r); });
    // A job the pool would not queue is refused with 503, leaving the pattern place it already
    // held.
    if (!queued) refuse(job, true);
}

HttpReply RestService::perform(Job& job, DbConnection& conn) {
    if (job.cancel) {
        // The work of a client that has gone does not start; the work of one that goes while it
        // runs is stopped in the database.
        try {
            // attach answers false when the client has already gone: the work is skipped and
            // answered as a cancelled statement (57014); a failure to attach becomes its own
            // reply.
            if (!job.cancel->attach(conn)) {
                return replies::postgrestFromDb(DbError("57014", QStringLiteral("canceling statement due to user request")),
                                                job.caller);
            }
        } catch (const DbError& e) {
            return replies::postgrestFromDb(e, job.caller);
        }
    }
    // What a signed-in user's procedure inserted is taken from the user's rate (and given back
    // with the rest when the reply is a failure).
    RowCharge charge;
    if (job.caller.isUser()) {
        // A procedure's rows that the rate accepts are added to job.rows, so settleRows gives them
        // back if the final reply is a failure.
        charge = [this, &job](qint64 rows) {
            const int wait = rows_.take(job.caller.userId, rows);
            if (wait == 0) job.rows += rows;
            return wait;
        };
    }
    // A read planned in handle only runs; everything else goes through execute.
    HttpReply r = job.read ? runRead(*job.read, job.caller, conn)
                           : execute(job.request, job.caller, conn, catalog_, limits_, job.query.get(), charge);
    // Detached once the work is done, so abandonment no longer cancels anything on this
    // connection.
    if (job.cancel) job.cancel->detach();
    return r;
}

// Runs a planned read inside guarded, so database failures become replies and the connection is
// rolled back.
HttpReply RestService::runRead(const ReadPlan& plan, const Caller& caller, DbConnection& conn) {
    return guarded(conn, caller, [&] { return finishRead(plan, conn.transactAs(caller, plan.statements, plan.options)); });
}

HttpReply RestService::execute(const HttpRequest& req, const Caller& caller, DbConnection& conn, CatalogStore& store,
                               const RestLimits& limits, const QueryParams* parsed, const RowCharge& charge) {
    return guarded(conn, caller, [&]() -> HttpReply {
        // Checks run in a fixed order: profile, empty path, procedure paths, nested paths, method,
        // and only then the query is parsed.
        checkProfile(req);
        const QString rest = restPath(req.path);
        if (rest.isEmpty()) {
            return replies::postgrest(404, QStringLiteral("PGRST125"),
                                      QStringLiteral("Invalid path specified in request URL"));
        }
        if (rest.startsWith(QLatin1String("rpc/"))) {
            // Four characters is the length of "rpc/"; what remains must be a single non-empty
            // name.
            const QString fn = rest.mid(4);
            if (fn.isEmpty() || fn.contains(u'/')) {
                return replies::postgrest(404, QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL"));
            }
            if (req.method != "POST" && req.method != "GET" && req.method != "HEAD") {
                return replies::postgrest(405, QStringLiteral("PGRST117"),
                                          QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(req.method)));
            }
            return callFunction(req, caller, conn, store, fn, limits, charge);
        }
        if (rest.contains(u'/')) {
            return replies::postgrest(404, QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL"));
        }
        const bool known = req.method == "GET" || req.method == "HEAD" || req.method == "POST" ||
                           req.method == "PATCH" || req.method == "DELETE";
        if (!known) {
            return replies::postgrest(405, QStringLiteral("PGRST117"),
                                      QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(req.method)));
        }
        std::optional<QueryParams> own;
        // Uses the query parsed in handle, or parses it now; a parse failure throws ApiError,
        // which guarded turns into the reply.
        const QueryParams& q = parsed ? *parsed : own.emplace(pgrst::parseQuery(req.query));
        if (req.method == "GET" || req.method == "HEAD") return readTable(req, q, caller, conn, store, rest, limits);
        if (req.method == "POST") return insertRows(req, q, caller, conn, store, rest, limits);
        // The remaining methods are PATCH and DELETE.
        return updateOrDelete(req, q, caller, conn, store, rest, req.method == "DELETE", limits);
    });
}

}  // namespace korvanta::gateway
