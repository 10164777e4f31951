// The schema cache: tables, columns, keys, foreign keys and functions of schema "public", read
// from pg_catalog. Every table, column and function name in a request is looked up here before
// it may appear (quoted) in SQL text.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvanta::gateway {

class DbConnection;

struct ColumnInfo {
    QString name;
    QString typeName;    // pg_type.typname: "int4", "uuid", "_text", ...
    QString formatType;  // format_type(): "integer", "text[]", ...
};

struct TableInfo {
    QString name;
    QList<ColumnInfo> columns;
    QStringList primaryKey;
    // Private columns (from internal.private_columns) and the column naming each row's owner:
    // only the owner reads their values; everyone else reads null.
    QHash<QString, QString> privateColumns;
    const ColumnInfo* column(const QString& name) const;
    bool hasColumn(const QString& name) const { return column(name) != nullptr; }
    // The owner column of a private column, or an empty text for a public one.
    QString ownerColumnOf(const QString& column) const { return privateColumns.value(column); }
    bool isPrivate(const QString& column) const { return privateColumns.contains(column); }
};

struct ForeignKey {
    QString name;
    QString fromTable;
    QStringList fromColumns;
    QString toTable;
    QStringList toColumns;
};

struct FunctionInfo {
    enum class Returns { Void, Scalar, Composite, Set };
    QString name;
    QStringList argNames;  // input arguments only, in order
    QStringList argTypes;  // format_type of each input argument
    int defaults = 0;      // the last `defaults` input arguments have defaults
    Returns returns = Returns::Scalar;
};

class Catalog {
public:
    // Reads the catalogue (throws DbError).
    static std::shared_ptr<const Catalog> load(DbConnection& conn);

    const TableInfo* table(const QString& name) const;
    QList<const FunctionInfo*> functions(const QString& name) const;
    const QList<ForeignKey>& foreignKeys() const { return foreignKeys_; }
    int tableCount() const { return int(tables_.size()); }

    // Test seam: builds a catalogue from parts.
    void addTable(TableInfo table) { tables_.insert(table.name, std::move(table)); }
    void addForeignKey(ForeignKey fk) { foreignKeys_.append(std::move(fk)); }
    void addFunction(FunctionInfo fn) { functions_.insert(fn.name, std::move(fn)); }

private:
    QHash<QString, TableInfo> tables_;
    QList<ForeignKey> foreignKeys_;
    QMultiHash<QString, FunctionInfo> functions_;
};

}  // namespace korvanta::gateway
