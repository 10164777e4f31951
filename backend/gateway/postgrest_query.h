// The PostgREST query language subset the clients use (select with embeds, filters, logic trees,
// order, limit/offset) parsed from a query string, and the SQL built from it. Names are checked
// against the catalogue and quoted; every value becomes a bound parameter.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "backend/gateway/catalog.h"
#include "backend/gateway/db_connection.h"

namespace korvanta::gateway {

struct SelectItem {
    enum class Kind { Star, Column, Embed, Count };
    Kind kind = Kind::Column;
    QString name;   // column, or the embedded table
    QString alias;  // output key; empty: name
    QString cast;   // a whitelisted type name, or empty
    QString hint;   // embed: foreign-key or column name after "!"
    bool inner = false;
    QList<SelectItem> children;
    QString key() const { return alias.isEmpty() ? name : alias; }
};

struct Condition {
    enum class Kind { Leaf, And, Or };
    Kind kind = Kind::Leaf;
    bool negate = false;
    QString column;
    QString op;
    QString value;
    QStringList values;  // op "in"
    QList<Condition> children;
};

struct OrderTerm {
    enum class Nulls { Default, First, Last };
    QString column;
    bool descending = false;
    Nulls nulls = Nulls::Default;
};

// Filters, order and range of one resource: "" is the top table, "a.b" an embedded one.
struct ResourceParams {
    QList<Condition> conditions;
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

struct QueryParams {
    QList<SelectItem> select;  // empty: "*"
    bool hasSelect = false;
    QHash<QString, ResourceParams> resources;
    QStringList onConflict;
    QStringList columns;
};

// Parsing; every failure throws ApiError with a PGRST100 reply.
namespace pgrst {
QList<SelectItem> parseSelect(const QString& text);
Condition parseFilter(const QString& column, const QString& expression);
Condition parseLogic(const QString& text, bool isOr, bool negate);
QList<OrderTerm> parseOrder(const QString& text);
QStringList parseColumnList(const QString& text);
// Query keys that are not filters: select, order, limit, offset, on_conflict, columns, apikey.
QueryParams parseQuery(const QList<QPair<QString, QString>>& query);
}  // namespace pgrst

// Who reads: decides how private columns are answered. Everyone but service_role reads a
// private column through its mask "CASE WHEN <owner column> = auth.uid() THEN <column> END",
// so a row's owner reads the value and everyone else null; the database evaluates the mask.
struct Viewer {
    QString userId;             // the caller's user id; empty for anonymous callers
    bool seesEverything = false;  // service_role: trusted server code, no masks
};

// Builds statements against one catalogue snapshot; collects the bound parameters.
//
// Private columns (TableInfo::privateColumns) are masked wherever they are read: named
// columns, "*", embeds at any depth, the rows a write answers. A filter or an order on a
// private column is refused (400, code 42501) unless the same resource is pinned to the
// viewer's own row by a top-level filter "<owner column>=eq.<viewer's user id>"; even then the
// comparison uses the masked value.
class SqlBuilder {
public:
    SqlBuilder(const Catalog& catalog, Viewer viewer) : catalog_(catalog), viewer_(std::move(viewer)) {}

    const DbParams& params() const { return params_; }
    QByteArray bind(const QString& value);

    // "SELECT <list> FROM <source> AS "t0" WHERE ... ORDER BY ... LIMIT ... OFFSET ..."; source is
    // the quoted table, or a CTE name whose rows have the table's columns.
    QByteArray selectRows(const TableInfo& table, const QByteArray& source, const QueryParams& q,
                          std::optional<qint64> limit, std::optional<qint64> offset);
    // "SELECT count(*) FROM table AS t0 WHERE ..." with the same filters (inner embeds included).
    QByteArray countRows(const TableInfo& table, const QueryParams& q);
    // The WHERE text (without the keyword) for the top table under alias "t0"; "TRUE" if none.
    QByteArray whereFor(const TableInfo& table, const QueryParams& q);

    static QByteArray tableRef(const TableInfo& table);
    // The read expression of a column under a table alias: the plain reference, or the mask of a
    // private column (plain for a viewer who sees everything).
    static QByteArray columnExpr(const TableInfo& table, const QByteArray& alias, const ColumnInfo& column,
                                 bool seesEverything);
    // "<alias>.col AS col, ..." for every column of the table, private ones masked.
    static QByteArray allColumns(const TableInfo& table, const QByteArray& alias, bool seesEverything);

private:
    struct Relation {
        const ForeignKey* fk = nullptr;
        const TableInfo* target = nullptr;
        bool toOne = false;  // the parent holds the foreign key: one object, else a list
    };
    Relation resolve(const TableInfo& parent, const SelectItem& embed) const;
    QByteArray selectList(const TableInfo& table, const QByteArray& alias, const QList<SelectItem>& items,
                          const QString& path, const QueryParams& q);
    QByteArray conditions(const TableInfo& table, const QByteArray& alias, const QList<SelectItem>& items,
                          const QString& path, const QueryParams& q);
    QByteArray condition(const TableInfo& table, const QByteArray& alias, const Condition& c,
                         const QSet<QString>& pinned);
    QByteArray orderBy(const TableInfo& table, const QByteArray& alias, const QList<OrderTerm>& order,
                       const QSet<QString>& pinned);
    // The columns that the resource's top-level filters pin to the viewer's user id
    // ("col=eq.<id>", not negated, not inside a logic tree).
    QSet<QString> pinnedColumns(const QString& path, const QueryParams& q) const;
    // The reference a filter or an order uses; throws for a private column whose owner column
    // is not pinned to the viewer.
    QByteArray filterRef(const TableInfo& table, const QByteArray& alias, const ColumnInfo& col,
                         const QSet<QString>& pinned) const;
    QByteArray embedWhere(const Relation& rel, const QByteArray& parentAlias, const QByteArray& childAlias,
                          const SelectItem& embed, const QString& childPath, const QueryParams& q);
    QByteArray nextAlias();
    const ColumnInfo& requireColumn(const TableInfo& table, const QString& column) const;

    const Catalog& catalog_;
    Viewer viewer_;
    DbParams params_;
    QSet<QString> embedPaths_;
    int aliasCounter_ = 0;
};

}  // namespace korvanta::gateway
