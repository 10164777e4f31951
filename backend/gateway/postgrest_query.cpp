/*
 * Turns PostgREST-style query parameters into a parsed QueryParams, then into parameterised SQL.
 * The pgrst functions parse select (with the recursive-descent SelectParser), filters, and/or
 * trees, order and column lists, bounding depth, list sizes and pattern cost, and throw ApiError
 * with PGRST100 on bad input. SqlBuilder then walks the select tree: each embed resolves one
 * foreign key, takes a fresh alias and becomes a correlated subquery, while every value is
 * appended to params_ and written as $n. Private columns are read through a CASE on their owner
 * column and may be filtered or ordered by only when the request pins that owner to the viewer.
 */
#include "backend/gateway/postgrest_query.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <utility>

#include "backend/gateway/api_error.h"

namespace korvanta::gateway {

namespace {

constexpr int kMaxDepth = 8;            // nested embeds / logic trees
constexpr int kMaxListItems = 1000;     // in.(...) values
constexpr int kMaxLikePatternLength = 200;  // like / ilike patterns
constexpr int kMaxLikeWildcards = 10;
constexpr int kMaxRegexLength = 100;    // match / imatch expressions
constexpr int kMaxRegexOperators = 6;   // repetitions and alternatives in one expression
constexpr int kMaxPatternFilters = 16;  // pattern filters in one request
// Largest value parseCount accepts for limit and offset.
constexpr qint64 kMaxLimit = 1000000000;

// Every parse failure goes out as a 400 PGRST100 reply; an empty details becomes JSON null.
[[noreturn]] void parseError(const QString& message, const QString& details = {}) {
    throw ApiError(replies::postgrest(400, QStringLiteral("PGRST100"), message,
                                      details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(details)));
}

// Strips one pair of surrounding double quotes and keeps the character after each backslash
// inside; text that is not wholly quoted comes back unchanged. Example: "a\"b" gives a"b. A
// backslash just before the closing quote is kept as it is.
QString unquote(const QString& v) {
    if (v.size() < 2 || !v.startsWith(u'"') || !v.endsWith(u'"')) return v;
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 1; i < v.size() - 1; ++i) {
        if (v[i] == u'\\' && i + 1 < v.size() - 1) {
            out.append(v[++i]);
        } else {
            out.append(v[i]);
        }
    }
    return out;
}

// Splits at commas outside parentheses and double quotes.
QStringList splitTopLevel(const QString& text) {
    QStringList parts;
    int depth = 0;
    bool quoted = false;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            current.append(ch);
            // Inside quotes a backslash carries the next character along, so an escaped quote does
            // not end the quoted run.
            if (ch == u'\\' && i + 1 < text.size()) {
                current.append(text[++i]);
            } else if (ch == u'"') {
                quoted = false;
            }
            continue;
        }
        if (ch == u'"') {
            quoted = true;
        } else if (ch == u'(') {
            ++depth;
        } else if (ch == u')') {
            // A closing parenthesis with nothing open fails at once; parentheses left open fail
            // after the loop.
            if (--depth < 0) parseError(QStringLiteral("unbalanced parentheses"), text);
        } else if (ch == u',' && depth == 0) {
            // The separating comma is not kept. Example: a,(b,c),"d,e" splits into a, (b,c) and
            // "d,e", quotes still in place.
            parts.append(current);
            current.clear();
            continue;
        }
        current.append(ch);
    }
    if (quoted || depth != 0) parseError(QStringLiteral("unbalanced quotes or parentheses"), text);
    // The last part is always appended, so empty text gives one empty part.
    parts.append(current);
    return parts;
}

// Operators leaf accepts; every name here is rendered either by binaryOperatorSql or by one branch
// of SqlBuilder::condition.
const QSet<QString>& knownOperators() {
    static const QSet<QString> ops = {
        QStringLiteral("eq"), QStringLiteral("neq"),   QStringLiteral("gt"),    QStringLiteral("gte"),
        QStringLiteral("lt"), QStringLiteral("lte"),   QStringLiteral("like"),  QStringLiteral("ilike"),
        QStringLiteral("match"), QStringLiteral("imatch"), QStringLiteral("is"), QStringLiteral("in"),
        QStringLiteral("cs"), QStringLiteral("cd"),    QStringLiteral("ov"),    QStringLiteral("isdistinct")};
    return ops;
}

// The SQL of the operators that compare a column with one bound value; null for the others.
const char* binaryOperatorSql(const QString& op) {
    static constexpr std::pair<const char*, const char*> kOperators[] = {
        {"eq", "="},  {"neq", "<>"}, {"gt", ">"},  {"gte", ">="}, {"lt", "<"},
        {"lte", "<="}, {"cs", "@>"}, {"cd", "<@"}, {"ov", "&&"}, {"isdistinct", "IS DISTINCT FROM"},
    };
    // Linear search over ten names; the operator must match exactly, case included.
    for (const auto& [name, sql] : kOperators) {
        if (op == QLatin1String(name)) return sql;
    }
    return nullptr;
}

// Pattern filters are matched against every candidate row: an unbounded pattern lets one
// request hold a database connection for long. Long patterns, many wildcards and regular
// expressions with many repetitions are refused.
void checkPatternCost(const Condition& c, const QString& expression) {
    const bool likeOp = c.op == QLatin1String("like") || c.op == QLatin1String("ilike");
    const bool regexOp = c.op == QLatin1String("match") || c.op == QLatin1String("imatch");
    if (!likeOp && !regexOp) return;
    const QString& v = c.value;
    const qsizetype maxLength = likeOp ? kMaxLikePatternLength : kMaxRegexLength;
    qsizetype costly = 0;
    // Counts what makes matching costly: for like and ilike the wildcards *, % and _ (* later
    // becomes %), for match and imatch the repetition marks and |. Example: like.a*b*c has length
    // 5 and two wildcards, well inside both limits.
    for (const QChar ch : v) {
        if (likeOp ? (ch == u'*' || ch == u'%' || ch == u'_') : (ch == u'*' || ch == u'+' || ch == u'?' || ch == u'{' || ch == u'|')) {
            ++costly;
        }
    }
    // Either limit being exceeded fails; the expression quoted in the message is cut to 200
    // characters.
    if (v.size() > maxLength || costly > (likeOp ? kMaxLikeWildcards : kMaxRegexOperators)) {
        parseError(QStringLiteral("failed to parse filter (%1)").arg(expression.left(200)),
                   QStringLiteral("the %1 pattern is too long or too complex (at most %2 characters and %3 %4)")
                       .arg(c.op)
                       .arg(maxLength)
                       .arg(likeOp ? kMaxLikeWildcards : kMaxRegexOperators)
                       .arg(likeOp ? QStringLiteral("wildcards") : QStringLiteral("repetitions or alternatives")));
    }
}

// Counts like, ilike, match and imatch leaves in a condition, recursing through and/or nodes, for
// the request-wide limit in parseQuery.
int countPatterns(const Condition& c) {
    if (c.kind != Condition::Kind::Leaf) {
        int n = 0;
        for (const Condition& child : c.children) n += countPatterns(child);
        return n;
    }
    return c.op == QLatin1String("like") || c.op == QLatin1String("ilike") || c.op == QLatin1String("match") ||
                   c.op == QLatin1String("imatch")
               ? 1
               : 0;
}

// Parses op.value, optionally prefixed by not., for one column. Only inside logic trees is a plain
// value unquoted, where quoting is how a value carries commas or parentheses; a top-level value is
// kept as it stands. Example: not.in.(1,"a,b") gives negate, op in, values 1 and a,b.
Condition leaf(const QString& column, const QString& expression, bool inLogicTree) {
    Condition c;
    c.kind = Condition::Kind::Leaf;
    c.column = column.trimmed();
    if (c.column.isEmpty()) parseError(QStringLiteral("failed to parse filter (%1)").arg(expression));
    QString e = expression;
    if (e.startsWith(QLatin1String("not."))) {
        c.negate = true;
        e = e.mid(4);
    }
    const qsizetype dot = e.indexOf(u'.');
    // A result of zero or less refuses both a missing dot and an empty operator such as .5.
    if (dot <= 0) parseError(QStringLiteral("failed to parse filter (%1)").arg(expression));
    c.op = e.left(dot);
    if (!knownOperators().contains(c.op)) {
        parseError(QStringLiteral("failed to parse filter (%1)").arg(expression),
                   QStringLiteral("unknown or unsupported operator \"%1\"").arg(c.op.left(32)));
    }
    QString value = e.mid(dot + 1);
    if (c.op == QLatin1String("in")) {
        if (!value.startsWith(u'(') || !value.endsWith(u')')) {
            parseError(QStringLiteral("failed to parse filter (%1)").arg(expression),
                       QStringLiteral("in needs a list in parentheses"));
        }
        // The parentheses are peeled here; a blank list leaves values empty, which SqlBuilder
        // renders as FALSE.
        const QString inner = value.mid(1, value.size() - 2);
        if (!inner.trimmed().isEmpty()) {
            const QStringList items = splitTopLevel(inner);
            if (items.size() > kMaxListItems) parseError(QStringLiteral("too many values in list"));
            for (const QString& item : items) c.values.append(unquote(item.trimmed()));
        }
    } else if (c.op == QLatin1String("is")) {
        // Lower-cased, so is.NULL is accepted too; only the four keywords pass.
        value = value.toLower();
        if (value != QLatin1String("null") && value != QLatin1String("true") &&
            value != QLatin1String("false") && value != QLatin1String("unknown")) {
            parseError(QStringLiteral("failed to parse filter (%1)").arg(expression),
                       QStringLiteral("is takes null, true, false or unknown"));
        }
        c.value = value;
    } else {
        c.value = inLogicTree ? unquote(value) : value;
    }
    // Run on every leaf, top-level or inside a tree; non-pattern operators return from it at once.
    checkPatternCost(c, expression);
    return c;
}

// Builds an and/or node from (item,item,...), where an item is a nested and(...) or or(...), or a
// column.op.value leaf, each optionally prefixed with not.. Depth starts at 0 from parseLogic and
// fails once past kMaxDepth. Example: (a.eq.1,not.or(b.gt.2,c.is.null)) gives an And holding a
// leaf and a negated Or of two leaves.
Condition logic(const QString& text, bool isOr, bool negate, int depth) {
    if (depth > kMaxDepth) parseError(QStringLiteral("logic tree too deep"));
    if (!text.startsWith(u'(') || !text.endsWith(u')')) {
        parseError(QStringLiteral("failed to parse logic tree (%1)").arg(text.left(200)));
    }
    Condition node;
    node.kind = isOr ? Condition::Kind::Or : Condition::Kind::And;
    node.negate = negate;
    const QString inner = text.mid(1, text.size() - 2);
    for (QString item : splitTopLevel(inner)) {
        item = item.trimmed();
        bool neg = false;
        if (item.startsWith(QLatin1String("not."))) {
            neg = true;
            item = item.mid(4);
        }
        if (item.startsWith(QLatin1String("and("))) {
            // mid(3) keeps the opening parenthesis, so the recursive call sees the (...) it
            // expects.
            node.children.append(logic(item.mid(3), false, neg, depth + 1));
        } else if (item.startsWith(QLatin1String("or("))) {
            node.children.append(logic(item.mid(2), true, neg, depth + 1));
        } else {
            const qsizetype dot = item.indexOf(u'.');
            // The column is the text before the first dot; the rest goes to leaf as op.value.
            if (dot <= 0) parseError(QStringLiteral("failed to parse logic tree (%1)").arg(text.left(200)));
            Condition c = leaf(item.left(dot), item.mid(dot + 1), true);
            // Toggled rather than set, so not.col.not.eq.1 cancels out to a plain col = 1.
            if (neg) c.negate = !c.negate;
            node.children.append(c);
        }
    }
    if (node.children.isEmpty()) parseError(QStringLiteral("empty logic tree"));
    return node;
}

// Recursive-descent parser over s_ with the cursor pos_; each method skips leading spaces,
// advances pos_ past what it consumed and fails with the current position on anything unexpected.
// It reads a list of items, each * or [alias:]name with any !hints, then either ( list ) for an
// embed or ::cast for a column.
class SelectParser {
public:
    explicit SelectParser(QString text) : s_(std::move(text)) {}

    QList<SelectItem> parse() {
        QList<SelectItem> items = list(false, 0);
        if (pos_ != s_.size()) fail();
        return items;
    }

private:
    [[noreturn]] void fail() const {
        parseError(QStringLiteral("failed to parse select parameter (%1)").arg(s_.left(500)),
                   QStringLiteral("unexpected text at position %1").arg(pos_));
    }
    void skipSpaces() {
        while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
    }
    bool peek(QChar c) {
        skipSpaces();
        return pos_ < s_.size() && s_[pos_] == c;
    }
    // Compares the two characters at the cursor after skipping spaces, so "a ::int" still reads as
    // a cast.
    bool peek2(const char* two) {
        skipSpaces();
        return pos_ + 1 < s_.size() && s_[pos_] == QLatin1Char(two[0]) && s_[pos_ + 1] == QLatin1Char(two[1]);
    }

    // A quoted name may hold any character, a backslash taking the next one literally; a bare name
    // stops at a comma, parenthesis, !, : or space. Either way an empty name fails, so "" is
    // refused.
    QString name() {
        skipSpaces();
        QString out;
        if (pos_ < s_.size() && s_[pos_] == u'"') {
            ++pos_;
            while (pos_ < s_.size() && s_[pos_] != u'"') {
                if (s_[pos_] == u'\\' && pos_ + 1 < s_.size()) ++pos_;
                out.append(s_[pos_++]);
            }
            if (pos_ >= s_.size()) fail();
            ++pos_;
        } else {
            while (pos_ < s_.size()) {
                const QChar c = s_[pos_];
                if (c == u',' || c == u'(' || c == u')' || c == u'!' || c == u':' || c.isSpace()) break;
                out.append(c);
                ++pos_;
            }
        }
        if (out.isEmpty()) fail();
        return out;
    }

    SelectItem item(int depth) {
        SelectItem it;
        if (peek(u'*')) {
            ++pos_;
            it.kind = SelectItem::Kind::Star;
            return it;
        }
        if (peek2("..")) {
            parseError(QStringLiteral("failed to parse select parameter (%1)").arg(s_.left(500)),
                       QStringLiteral("spread embeds are not supported"));
        }
        QString first = name();
        // A single colon marks alias:name; a double colon is a cast and is left for the column
        // branch.
        if (peek(u':') && !peek2("::")) {
            ++pos_;
            it.alias = first;
            first = name();
        }
        it.name = first;
        bool hinted = false;
        // Each !hint is inner, left or a relationship hint, and a later one of the same kind
        // replaces an earlier. Example: author!fk_author!inner(name) gives hint fk_author with
        // inner true.
        while (peek(u'!')) {
            ++pos_;
            const QString h = name();
            hinted = true;
            if (h == QLatin1String("inner")) {
                it.inner = true;
            } else if (h == QLatin1String("left")) {
                it.inner = false;
            } else {
                it.hint = h;
            }
        }
        if (peek(u'(')) {
            ++pos_;
            // Embeds nest at most kMaxDepth levels, counted from 0 at the top list.
            if (depth >= kMaxDepth) fail();
            it.kind = SelectItem::Kind::Embed;
            // Empty parentheses leave children empty, which selectList later reads as *.
            if (peek(u')')) {
                it.children = {};
            } else {
                it.children = list(true, depth + 1);
            }
            if (!peek(u')')) fail();
            ++pos_;
            return it;
        }
        // Hints apply only to embeds, so a hinted plain column fails.
        if (hinted) fail();
        it.kind = SelectItem::Kind::Column;
        if (peek2("::")) {
            pos_ += 2;
            // Cast names are lower-cased here and checked against castTypes only when SQL is
            // built.
            it.cast = name().toLower();
        }
        return it;
    }

    QList<SelectItem> list(bool nested, int depth) {
        QList<SelectItem> items;
        for (;;) {
            items.append(item(depth));
            // A list of more than 500 items fails; each nested list is counted on its own.
            if (items.size() > 500) fail();
            skipSpaces();
            if (pos_ < s_.size() && s_[pos_] == u',') {
                ++pos_;
                continue;
            }
            // A nested list ends at its closing parenthesis, which item then consumes; the top
            // list ends only at the end of the text.
            if (nested && pos_ < s_.size() && s_[pos_] == u')') return items;
            if (!nested && pos_ == s_.size()) return items;
            fail();
        }
    }

    QString s_;
    qsizetype pos_ = 0;
};

// Accepts whole numbers from 0 to kMaxLimit after trimming; anything else, an overflowing number
// included, fails with the key named in the message.
qint64 parseCount(const QString& key, const QString& value) {
    bool ok = false;
    const qint64 n = value.trimmed().toLongLong(&ok);
    if (!ok || n < 0 || n > kMaxLimit) {
        parseError(QStringLiteral("\"%1\" must be a non-negative whole number").arg(key),
                   QStringLiteral("got \"%1\"").arg(value.left(64)));
    }
    return n;
}

// Cast names accepted after :: in select, each mapped to the SQL type written into the query; any
// other name fails as an unsupported cast.
const QHash<QString, QByteArray>& castTypes() {
    static const QHash<QString, QByteArray> casts = {
        {QStringLiteral("text"), "text"},         {QStringLiteral("int"), "integer"},
        {QStringLiteral("integer"), "integer"},   {QStringLiteral("int4"), "integer"},
        {QStringLiteral("bigint"), "bigint"},     {QStringLiteral("int8"), "bigint"},
        {QStringLiteral("smallint"), "smallint"}, {QStringLiteral("int2"), "smallint"},
        {QStringLiteral("numeric"), "numeric"},   {QStringLiteral("real"), "real"},
        {QStringLiteral("float4"), "real"},       {QStringLiteral("float8"), "double precision"},
        {QStringLiteral("boolean"), "boolean"},   {QStringLiteral("bool"), "boolean"},
        {QStringLiteral("json"), "json"},         {QStringLiteral("jsonb"), "jsonb"},
        {QStringLiteral("uuid"), "uuid"},         {QStringLiteral("date"), "date"},
        {QStringLiteral("timestamp"), "timestamp"}, {QStringLiteral("timestamptz"), "timestamptz"}};
    return casts;
}

}  // namespace

namespace pgrst {

// A blank select gives an empty list, which parseQuery records as no select, so selectRows uses *.
QList<SelectItem> parseSelect(const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    return SelectParser(text).parse();
}

// A top-level filter, so its value is not unquoted.
Condition parseFilter(const QString& column, const QString& expression) { return leaf(column, expression, false); }

Condition parseLogic(const QString& text, bool isOr, bool negate) { return logic(text.trimmed(), isOr, negate, 0); }

// Each comma-separated term is column followed by dot-separated modifiers, which may repeat with
// the last of a kind winning. Example: name.desc.nullslast gives column name, descending, nulls
// last.
QList<OrderTerm> parseOrder(const QString& text) {
    QList<OrderTerm> terms;
    for (const QString& raw : splitTopLevel(text)) {
        const QString termText = raw.trimmed();
        if (termText.isEmpty()) parseError(QStringLiteral("failed to parse order (%1)").arg(text.left(200)));
        QStringList parts = termText.split(u'.');
        OrderTerm t;
        t.column = unquote(parts.takeFirst().trimmed());
        for (const QString& m : parts) {
            if (m == QLatin1String("asc")) {
                t.descending = false;
            } else if (m == QLatin1String("desc")) {
                t.descending = true;
            } else if (m == QLatin1String("nullsfirst")) {
                t.nulls = OrderTerm::Nulls::First;
            } else if (m == QLatin1String("nullslast")) {
                t.nulls = OrderTerm::Nulls::Last;
            } else {
                parseError(QStringLiteral("failed to parse order (%1)").arg(text.left(200)),
                           QStringLiteral("unknown modifier \"%1\"").arg(m.left(32)));
            }
        }
        if (t.column.isEmpty()) parseError(QStringLiteral("failed to parse order (%1)").arg(text.left(200)));
        terms.append(t);
    }
    return terms;
}

// Column names for on_conflict and columns; each item must be non-empty after unquoting.
QStringList parseColumnList(const QString& text) {
    QStringList out;
    for (const QString& item : splitTopLevel(text)) {
        const QString name = unquote(item.trimmed());
        if (name.isEmpty()) parseError(QStringLiteral("failed to parse columns parameter (%1)").arg(text.left(200)));
        out.append(name);
    }
    return out;
}

// select, on_conflict and columns apply to the whole request and apikey is skipped; any other key
// is a filter, order, limit, offset or logic tree on the resource named by the text before its
// last dot, empty for the top table. Example: author.books.limit=5 sets limit 5 on resource
// author.books.
QueryParams parseQuery(const QList<QPair<QString, QString>>& query) {
    QueryParams q;
    for (const auto& [key, value] : query) {
        if (key == QLatin1String("select")) {
            q.select = parseSelect(value);
            // A blank select leaves hasSelect false, so the default * applies.
            q.hasSelect = !q.select.isEmpty();
        } else if (key == QLatin1String("on_conflict")) {
            q.onConflict = parseColumnList(value);
        } else if (key == QLatin1String("columns")) {
            q.columns = parseColumnList(value);
        } else if (key == QLatin1String("apikey")) {
            continue;
        } else {
            const qsizetype dot = key.lastIndexOf(u'.');
            QString path = dot < 0 ? QString() : key.left(dot);
            const QString last = dot < 0 ? key : key.mid(dot + 1);
            if (last.isEmpty()) parseError(QStringLiteral("failed to parse filter key (%1)").arg(key.left(200)));
            if (last == QLatin1String("or") || last == QLatin1String("and")) {
                // not.or / x.not.and: the negation belongs to the tree, not to a resource "not".
                bool negate = false;
                if (path == QLatin1String("not") || path.endsWith(QLatin1String(".not"))) {
                    negate = true;
                    // Example: author.not.or drops .not and leaves resource author; not.or leaves
                    // the top resource.
                    path.chop(path == QLatin1String("not") ? 3 : 4);
                }
                q.resources[path].conditions.append(parseLogic(value, last == QLatin1String("or"), negate));
                continue;
            }
            // Creates the entry when absent; selectRows later refuses any non-empty path that is
            // not an embed of the select.
            ResourceParams& rp = q.resources[path];
            if (last == QLatin1String("order")) {
                // Repeated order keys add terms, while a repeated limit or offset replaces the
                // earlier value.
                rp.order += parseOrder(value);
            } else if (last == QLatin1String("limit")) {
                rp.limit = parseCount(key, value);
            } else if (last == QLatin1String("offset")) {
                rp.offset = parseCount(key, value);
            } else {
                rp.conditions.append(parseFilter(last, value));
            }
        }
    }
    // Counted over every resource, so pattern filters spread across embeds add up against the one
    // limit.
    int patterns = 0;
    for (const ResourceParams& rp : std::as_const(q.resources)) {
        for (const Condition& c : rp.conditions) patterns += countPatterns(c);
    }
    if (patterns > kMaxPatternFilters) {
        parseError(QStringLiteral("too many pattern filters"),
                   QStringLiteral("at most %1 like, ilike, match or imatch filters per request").arg(kMaxPatternFilters));
    }
    return q;
}

}  // namespace pgrst

// Appends the value to params_ and returns its placeholder, numbered from $1 in call order, so
// each placeholder names the value just appended.
QByteArray SqlBuilder::bind(const QString& value) {
    params_.append(value.toUtf8());
    return '$' + QByteArray::number(params_.size());
}

// Tables are always read from schema public.
QByteArray SqlBuilder::tableRef(const TableInfo& table) { return "\"public\"." + quoteIdent(table.name); }

// Aliases t1, t2 and so on for embedded tables; t0 is the top table, and the counter only grows
// within one builder.
QByteArray SqlBuilder::nextAlias() { return "\"t" + QByteArray::number(++aliasCounter_) + '"'; }

// An unknown column fails with 42703; its name is cut to 200 characters in the message.
const ColumnInfo& SqlBuilder::requireColumn(const TableInfo& table, const QString& column) const {
    const ColumnInfo* c = table.column(column);
    if (!c) {
        throw ApiError(replies::postgrest(400, QStringLiteral("42703"),
                                          QStringLiteral("column %1.%2 does not exist").arg(table.name, column.left(200))));
    }
    return *c;
}

// A private column is read as CASE WHEN owner = auth.uid() THEN value END, so rows of other users
// show NULL, and one without an owner column is NULL for all. A uuid owner column is compared
// directly, others as text. Example: private email owned by user_id becomes CASE WHEN
// "t0"."user_id" = (SELECT auth.uid()) THEN "t0"."email" END.
QByteArray SqlBuilder::columnExpr(const TableInfo& table, const QByteArray& alias, const ColumnInfo& column,
                                  bool seesEverything) {
    const QByteArray plain = alias + '.' + quoteIdent(column.name);
    if (seesEverything || !table.isPrivate(column.name)) return plain;
    const ColumnInfo* owner = table.column(table.ownerColumnOf(column.name));
    if (!owner) return "CASE WHEN FALSE THEN " + plain + " END";  // no owner column: nobody reads it
    const QByteArray ownerRef = alias + '.' + quoteIdent(owner->name);
    // "(SELECT auth.uid())" is evaluated once per statement, not once per row and column.
    const QByteArray test = owner->typeName == QLatin1String("uuid")
                                ? ownerRef + " = (SELECT auth.uid())"
                                : ownerRef + "::text = (SELECT auth.uid())::text";
    return "CASE WHEN " + test + " THEN " + plain + " END";
}

// Expands * into every column of the table, each masked as columnExpr decides and named after
// itself.
QByteArray SqlBuilder::allColumns(const TableInfo& table, const QByteArray& alias, bool seesEverything) {
    QList<QByteArray> parts;
    for (const ColumnInfo& c : table.columns) {
        parts.append(columnExpr(table, alias, c, seesEverything) + " AS " + quoteIdent(c.name));
    }
    return parts.join(", ");
}

// Finds the foreign key joining parent and the embedded table in either direction: toOne when the
// parent holds the key, otherwise one-to-many. A hint keeps only keys whose name, or single
// from-column, equals it. None found fails with PGRST200; more than one fails with a 300 PGRST201
// listing each candidate and its target!key spelling.
SqlBuilder::Relation SqlBuilder::resolve(const TableInfo& parent, const SelectItem& embed) const {
    const TableInfo* target = catalog_.table(embed.name);
    const QString searched = embed.hint.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" using the hint '%1'").arg(embed.hint.left(200));
    if (!target) {
        throw ApiError(replies::postgrest(
            400, QStringLiteral("PGRST200"),
            QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                .arg(parent.name, embed.name.left(200)),
            QStringLiteral("Searched for a foreign key relationship between '%1' and '%2'%3 in the schema "
                           "'public', but no matches were found.")
                .arg(parent.name, embed.name.left(200), searched)));
    }
    QList<Relation> found;
    for (const ForeignKey& fk : catalog_.foreignKeys()) {
        Relation r;
        if (fk.fromTable == parent.name && fk.toTable == target->name) {
            r = {&fk, target, true};
        } else if (fk.fromTable == target->name && fk.toTable == parent.name) {
            r = {&fk, target, false};
        } else {
            continue;
        }
        if (!embed.hint.isEmpty()) {
            const bool byName = fk.name == embed.hint;
            const bool byColumn = fk.fromColumns.size() == 1 && fk.fromColumns.first() == embed.hint;
            if (!byName && !byColumn) continue;
        }
        found.append(r);
    }
    if (found.isEmpty()) {
        throw ApiError(replies::postgrest(
            400, QStringLiteral("PGRST200"),
            QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                .arg(parent.name, target->name),
            QStringLiteral("Searched for a foreign key relationship between '%1' and '%2'%3 in the schema "
                           "'public', but no matches were found.")
                .arg(parent.name, target->name, searched)));
    }
    if (found.size() > 1) {
        QJsonArray details;
        QStringList options;
        for (const Relation& r : found) {
            details.append(QJsonObject{
                {QStringLiteral("cardinality"), r.toOne ? QStringLiteral("many-to-one") : QStringLiteral("one-to-many")},
                {QStringLiteral("embedding"), QStringLiteral("%1 with %2").arg(parent.name, target->name)},
                {QStringLiteral("relationship"),
                 QStringLiteral("%1 using %2(%3) and %4(%5)")
                     .arg(r.fk->name, r.fk->fromTable, r.fk->fromColumns.join(u','), r.fk->toTable,
                          r.fk->toColumns.join(u','))}});
            options.append(QStringLiteral("'%1!%2'").arg(target->name, r.fk->name));
        }
        throw ApiError(replies::postgrest(
            300, QStringLiteral("PGRST201"),
            QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'")
                .arg(parent.name, target->name),
            details,
            QStringLiteral("Try changing '%1' to one of the following: %2. Find the desired relationship in the "
                           "'details' key.")
                .arg(target->name, options.join(QStringLiteral(", ")))));
    }
    return found.first();
}

// Columns this resource fixes to the viewer through a plain, non-negated col=eq.<user id>,
// compared without case; leaves inside and/or trees do not count. An anonymous viewer pins
// nothing.
QSet<QString> SqlBuilder::pinnedColumns(const QString& path, const QueryParams& q) const {
    QSet<QString> pinned;
    if (viewer_.userId.isEmpty()) return pinned;
    const auto rp = q.resources.constFind(path);
    if (rp == q.resources.constEnd()) return pinned;
    for (const Condition& c : rp->conditions) {
        if (c.kind == Condition::Kind::Leaf && !c.negate && c.op == QLatin1String("eq") &&
            QString::compare(c.value, viewer_.userId, Qt::CaseInsensitive) == 0) {
            pinned.insert(c.column);
        }
    }
    return pinned;
}

// A private column may be filtered or ordered by only when its owner column is pinned; the
// expression returned is still the masked one.
QByteArray SqlBuilder::filterRef(const TableInfo& table, const QByteArray& alias, const ColumnInfo& col,
                                 const QSet<QString>& pinned) const {
    const QByteArray expr = columnExpr(table, alias, col, viewer_.seesEverything);
    if (viewer_.seesEverything || !table.isPrivate(col.name)) return expr;
    const QString owner = table.ownerColumnOf(col.name);
    if (!pinned.contains(owner)) {
        // Filtering or ordering other people's rows by a private value would tell its value
        // (or whether a row holding it exists) without ever selecting it.
        throw ApiError(replies::postgrest(
            400, QStringLiteral("42501"), QStringLiteral("column %1.%2 is private").arg(table.name, col.name),
            QStringLiteral("Only the owner of a row reads %1.%2; it cannot be filtered or ordered by.")
                .arg(table.name, col.name),
            QStringLiteral("Filter the owner's own row with %1=eq.<your user id> to use it.").arg(owner)));
    }
    return expr;  // still the mask: the pin narrows to the viewer's row, the mask guarantees it
}

// Renders a condition as SQL, binding every value; and/or nodes join their children inside
// parentheses, and negate wraps the result in NOT (...). Example: name=like.a*b becomes
// ("t0"."name")::text LIKE $1 with $1 bound to a%b.
QByteArray SqlBuilder::condition(const TableInfo& table, const QByteArray& alias, const Condition& c,
                                 const QSet<QString>& pinned) {
    QByteArray expr;
    if (c.kind != Condition::Kind::Leaf) {
        QList<QByteArray> parts;
        for (const Condition& child : c.children) parts.append(condition(table, alias, child, pinned));
        expr = '(' + parts.join(c.kind == Condition::Kind::Or ? " OR " : " AND ") + ')';
    } else {
        const ColumnInfo& col = requireColumn(table, c.column);
        const QByteArray ref = filterRef(table, alias, col, pinned);
        const QString& op = c.op;
        if (const char* sql = binaryOperatorSql(op)) {
            expr = ref + ' ' + sql + ' ' + bind(c.value);
        } else if (op == QLatin1String("like") || op == QLatin1String("ilike")) {
            QString pattern = c.value;
            pattern.replace(u'*', u'%');
            // Pattern operators compare the column's text form, so they apply to columns of any
            // type.
            expr = '(' + ref + ")::text " + (op == QLatin1String("like") ? "LIKE " : "ILIKE ") + bind(pattern);
        } else if (op == QLatin1String("match")) {
            expr = '(' + ref + ")::text ~ " + bind(c.value);
        } else if (op == QLatin1String("imatch")) {
            expr = '(' + ref + ")::text ~* " + bind(c.value);
        } else if (op == QLatin1String("is")) {
            expr = ref + (c.value == QLatin1String("null")    ? " IS NULL"
                          : c.value == QLatin1String("true")  ? " IS TRUE"
                          : c.value == QLatin1String("false") ? " IS FALSE"
                                                              : " IS UNKNOWN");
        } else if (op == QLatin1String("in")) {
            if (c.values.isEmpty()) {
                // An empty in-list matches no row.
                expr = "FALSE";
            } else {
                QList<QByteArray> binds;
                for (const QString& v : c.values) binds.append(bind(v));
                expr = ref + " IN (" + binds.join(", ") + ')';
            }
        } else {
            parseError(QStringLiteral("unsupported operator \"%1\"").arg(op.left(32)));
        }
    }
    return c.negate ? "NOT (" + expr + ')' : expr;
}

// WHERE text for one resource: its own conditions, each in parentheses, plus an EXISTS test for
// each !inner embed among items, so parent rows without a matching child drop out. Returns TRUE
// when there is nothing, which callers compare against to leave the clause out.
QByteArray SqlBuilder::conditions(const TableInfo& table, const QByteArray& alias, const QList<SelectItem>& items,
                                  const QString& path, const QueryParams& q) {
    QList<QByteArray> parts;
    const auto rp = q.resources.constFind(path);
    if (rp != q.resources.constEnd()) {
        const QSet<QString> pinned = pinnedColumns(path, q);
        for (const Condition& c : rp->conditions) parts.append('(' + condition(table, alias, c, pinned) + ')');
    }
    for (const SelectItem& item : items) {
        if (item.kind != SelectItem::Kind::Embed || !item.inner) continue;
        const Relation rel = resolve(table, item);
        // The EXISTS subquery takes its own alias, distinct from the one the same embed gets in
        // the select list.
        const QByteArray childAlias = nextAlias();
        const QString childPath = path.isEmpty() ? item.key() : path + u'.' + item.key();
        parts.append("EXISTS (SELECT 1 FROM " + tableRef(*rel.target) + " AS " + childAlias + " WHERE " +
                     embedWhere(rel, alias, childAlias, item, childPath, q) + ')');
    }
    return parts.isEmpty() ? QByteArray("TRUE") : parts.join(" AND ");
}

// Joins child to parent column by column: for toOne the child holds the referenced columns,
// otherwise it holds the key. The child's own filters and its nested inner embeds are appended
// after the join.
QByteArray SqlBuilder::embedWhere(const Relation& rel, const QByteArray& parentAlias, const QByteArray& childAlias,
                                  const SelectItem& embed, const QString& childPath, const QueryParams& q) {
    QList<QByteArray> join;
    const ForeignKey& fk = *rel.fk;
    // Pairs stop at the shorter of the two column lists.
    for (qsizetype i = 0; i < fk.fromColumns.size() && i < fk.toColumns.size(); ++i) {
        if (rel.toOne) {
            join.append(childAlias + '.' + quoteIdent(fk.toColumns[i]) + " = " + parentAlias + '.' +
                        quoteIdent(fk.fromColumns[i]));
        } else {
            join.append(childAlias + '.' + quoteIdent(fk.fromColumns[i]) + " = " + parentAlias + '.' +
                        quoteIdent(fk.toColumns[i]));
        }
    }
    const QByteArray rest = conditions(*rel.target, childAlias, embed.children, childPath, q);
    QByteArray where = join.join(" AND ");
    if (rest != "TRUE") where += " AND " + rest;
    return where;
}

// Each term goes through filterRef, so ordering by a private column also needs its owner pinned;
// an empty list adds nothing to the query.
QByteArray SqlBuilder::orderBy(const TableInfo& table, const QByteArray& alias, const QList<OrderTerm>& order,
                               const QSet<QString>& pinned) {
    if (order.isEmpty()) return {};
    QList<QByteArray> terms;
    for (const OrderTerm& t : order) {
        const ColumnInfo& col = requireColumn(table, t.column);
        QByteArray term = filterRef(table, alias, col, pinned) + (t.descending ? " DESC" : " ASC");
        if (t.nulls == OrderTerm::Nulls::First) term += " NULLS FIRST";
        if (t.nulls == OrderTerm::Nulls::Last) term += " NULLS LAST";
        terms.append(term);
    }
    return " ORDER BY " + terms.join(", ");
}

// Builds the select list for one level, recursing into embeds. Each embed records its path in
// embedPaths_ and becomes a correlated subquery: to-one gives row_to_json of at most one row,
// to-many a json_agg, [] when empty, honouring the embed's order, limit and offset.
QByteArray SqlBuilder::selectList(const TableInfo& table, const QByteArray& alias, const QList<SelectItem>& items,
                                  const QString& path, const QueryParams& q) {
    QList<QByteArray> parts;
    for (const SelectItem& item : items) {
        switch (item.kind) {
            case SelectItem::Kind::Star:
                if (!table.columns.isEmpty()) parts.append(allColumns(table, alias, viewer_.seesEverything));
                break;
            case SelectItem::Kind::Column:
            case SelectItem::Kind::Count: {
                const ColumnInfo& c = requireColumn(table, item.name);
                QByteArray expr = columnExpr(table, alias, c, viewer_.seesEverything);
                if (!item.cast.isEmpty()) {
                    const auto cast = castTypes().constFind(item.cast);
                    if (cast == castTypes().constEnd()) {
                        parseError(QStringLiteral("unsupported cast \"%1\"").arg(item.cast.left(32)));
                    }
                    expr = '(' + expr + ")::" + cast.value();
                }
                parts.append(expr + " AS " + quoteIdent(item.key()));
                break;
            }
            case SelectItem::Kind::Embed: {
                const Relation rel = resolve(table, item);
                const QByteArray childAlias = nextAlias();
                // Named after the counter nextAlias has just advanced, so every embed's row alias
                // differs too.
                const QByteArray rowAlias = "\"_e" + QByteArray::number(aliasCounter_) + '"';
                const QString childPath = path.isEmpty() ? item.key() : path + u'.' + item.key();
                embedPaths_.insert(childPath);
                const QByteArray where = embedWhere(rel, alias, childAlias, item, childPath, q);
                const QByteArray from = " FROM " + tableRef(*rel.target) + " AS " + childAlias + " WHERE " + where;
                // books(count) on a table with no count column gives [{"count": n}] instead of
                // rows.
                const bool countOnly = item.children.size() == 1 &&
                                       item.children.first().kind == SelectItem::Kind::Column &&
                                       item.children.first().name == QLatin1String("count") &&
                                       item.children.first().cast.isEmpty() &&
                                       !rel.target->hasColumn(QStringLiteral("count"));
                QByteArray expr;
                if (countOnly) {
                    expr = "(SELECT json_agg(" + rowAlias + ") FROM (SELECT count(*) AS \"count\"" + from + ") AS " +
                           rowAlias + ')';
                } else {
                    const QList<SelectItem> childItems =
                        item.children.isEmpty() ? QList<SelectItem>{SelectItem{SelectItem::Kind::Star, {}, {}, {}, {}, false, {}}}
                                                : item.children;
                    const QByteArray list = selectList(*rel.target, childAlias, childItems, childPath, q);
                    if (rel.toOne) {
                        expr = "(SELECT row_to_json(" + rowAlias + ") FROM (SELECT " + list + from + " LIMIT 1) AS " +
                               rowAlias + ')';
                    } else {
                        const ResourceParams rp = q.resources.value(childPath);
                        QByteArray tail = orderBy(*rel.target, childAlias, rp.order, pinnedColumns(childPath, q));
                        if (rp.limit) tail += " LIMIT " + QByteArray::number(*rp.limit);
                        if (rp.offset) tail += " OFFSET " + QByteArray::number(*rp.offset);
                        expr = "coalesce((SELECT json_agg(" + rowAlias + ") FROM (SELECT " + list + from + tail +
                               ") AS " + rowAlias + "), '[]'::json)";
                    }
                }
                parts.append(expr + " AS " + quoteIdent(item.key()));
                break;
            }
        }
    }
    // Reached only when * meets a table with no columns.
    if (parts.isEmpty()) parseError(QStringLiteral("empty select"));
    return parts.join(", ");
}

// Top-level SELECT over source aliased t0: the select list comes first because it fills
// embedPaths_, then every filtered resource path must be an embed of this select (else PGRST108),
// then WHERE, ORDER BY, LIMIT and OFFSET follow.
QByteArray SqlBuilder::selectRows(const TableInfo& table, const QByteArray& source, const QueryParams& q,
                                  std::optional<qint64> limit, std::optional<qint64> offset) {
    static const QList<SelectItem> star{SelectItem{SelectItem::Kind::Star, {}, {}, {}, {}, false, {}}};
    const QList<SelectItem>& items = q.hasSelect ? q.select : star;
    // Cleared on each call, since selectList only adds to it.
    embedPaths_.clear();
    const QByteArray list = selectList(table, "\"t0\"", items, QString(), q);
    for (auto it = q.resources.constBegin(); it != q.resources.constEnd(); ++it) {
        if (!it.key().isEmpty() && !embedPaths_.contains(it.key())) {
            throw ApiError(replies::postgrest(
                400, QStringLiteral("PGRST108"),
                QStringLiteral("'%1' is not an embedded resource in this request").arg(it.key().left(200)),
                QJsonValue::Null,
                QStringLiteral("Verify that '%1' is included in the 'select' query parameter.").arg(it.key().left(200))));
        }
    }
    const QByteArray where = conditions(table, "\"t0\"", items, QString(), q);
    QByteArray sql = "SELECT " + list + " FROM " + source + " AS \"t0\"";
    if (where != "TRUE") sql += " WHERE " + where;
    sql += orderBy(table, "\"t0\"", q.resources.value(QString()).order, pinnedColumns(QString(), q));
    if (limit) sql += " LIMIT " + QByteArray::number(*limit);
    // An offset of 0 is left out, while a limit is written whenever given, 0 included.
    if (offset && *offset > 0) sql += " OFFSET " + QByteArray::number(*offset);
    return sql;
}

// WHERE text for statements without a select list of their own; inner embeds in a given select
// still add their EXISTS tests.
QByteArray SqlBuilder::whereFor(const TableInfo& table, const QueryParams& q) {
    static const QList<SelectItem> none;
    return conditions(table, "\"t0\"", q.hasSelect ? q.select : none, QString(), q);
}

// Counts the table's matching rows under the same filters whereFor builds, ignoring order, limit
// and offset.
QByteArray SqlBuilder::countRows(const TableInfo& table, const QueryParams& q) {
    const QByteArray where = whereFor(table, q);
    QByteArray sql = "SELECT count(*) FROM " + tableRef(table) + " AS \"t0\"";
    if (where != "TRUE") sql += " WHERE " + where;
    return sql;
}

}  // namespace korvanta::gateway
