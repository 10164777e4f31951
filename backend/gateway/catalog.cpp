/*
 * Builds a snapshot of schema "public" from five catalogue queries run between begin and commit:
 * columns, primary keys, foreign keys, functions and the private-column list. Tables sit in a hash
 * by name, functions in a multihash so all overloads of one name come back together. Column rows
 * create the table entries; the key and private-column queries only attach to tables already
 * created, so entries for unknown tables are dropped. The result is handed out as a shared const
 * snapshot.
 */
#include "backend/gateway/catalog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "backend/gateway/db_connection.h"

namespace korvanta::gateway {

// A linear scan in column order; the pointer refers into this TableInfo and is valid while it is.
const ColumnInfo* TableInfo::column(const QString& n) const {
    for (const ColumnInfo& c : columns) {
        if (c.name == n) return &c;
    }
    return nullptr;
}

const TableInfo* Catalog::table(const QString& name) const {
    auto it = tables_.constFind(name);
    return it == tables_.constEnd() ? nullptr : &it.value();
}

QList<const FunctionInfo*> Catalog::functions(const QString& name) const {
    QList<const FunctionInfo*> out;
    // Equal keys sit together in a QMultiHash, so the walk from the first match covers every
    // overload of the name and stops at the first other key.
    for (auto it = functions_.constFind(name); it != functions_.constEnd() && it.key() == name; ++it) {
        out.append(&it.value());
    }
    return out;
}

namespace {

QStringList jsonTextArray(const QByteArray& json) {
    QStringList out;
    // Input that is not a JSON array gives an empty list; elements that are not strings become
    // empty texts.
    const QJsonArray a = QJsonDocument::fromJson(json).array();
    for (const QJsonValue& v : a) out.append(v.toString());
    return out;
}

}  // namespace

std::shared_ptr<const Catalog> Catalog::load(DbConnection& conn) {
    auto cat = std::make_shared<Catalog>();
    conn.begin();
    // relkind admits tables, views, materialized views, partitioned and foreign tables; attnum > 0
    // leaves out system columns, and the ordering keeps columns in declared order.
    DbResult cols = conn.exec(R"SQL(
        SELECT c.relname, a.attname, t.typname, format_type(a.atttypid, a.atttypmod)
        FROM pg_class c
        JOIN pg_namespace n ON n.oid = c.relnamespace
        JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
        JOIN pg_type t ON t.oid = a.atttypid
        WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'm', 'p', 'f')
        ORDER BY c.relname, a.attnum)SQL");
    for (int r = 0; r < cols.rows(); ++r) {
        const QString table = cols.text(r, 0);
        // operator[] creates the table entry on its first column row.
        TableInfo& info = cat->tables_[table];
        info.name = table;
        info.columns.append({cols.text(r, 1), cols.text(r, 2), cols.text(r, 3)});
    }
    // WITH ORDINALITY keeps a composite key's columns in index order, returned as a JSON array of
    // names.
    DbResult pks = conn.exec(R"SQL(
        SELECT c.relname, array_to_json(ARRAY(
            SELECT a.attname FROM unnest(i.indkey) WITH ORDINALITY k(attnum, ord)
            JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum ORDER BY k.ord))
        FROM pg_index i
        JOIN pg_class c ON c.oid = i.indrelid
        JOIN pg_namespace n ON n.oid = c.relnamespace
        WHERE i.indisprimary AND n.nspname = 'public')SQL");
    for (int r = 0; r < pks.rows(); ++r) {
        auto it = cat->tables_.find(pks.text(r, 0));
        if (it != cat->tables_.end()) it->primaryKey = jsonTextArray(pks.value(r, 1));
    }
    DbResult fks = conn.exec(R"SQL(
        SELECT con.conname, cf.relname, ct.relname,
          array_to_json(ARRAY(SELECT a.attname FROM unnest(con.conkey) WITH ORDINALITY k(attnum, ord)
            JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum ORDER BY k.ord)),
          array_to_json(ARRAY(SELECT a.attname FROM unnest(con.confkey) WITH ORDINALITY k(attnum, ord)
            JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.attnum ORDER BY k.ord))
        FROM pg_constraint con
        JOIN pg_class cf ON cf.oid = con.conrelid
        JOIN pg_namespace nf ON nf.oid = cf.relnamespace
        JOIN pg_class ct ON ct.oid = con.confrelid
        JOIN pg_namespace nt ON nt.oid = ct.relnamespace
        WHERE con.contype = 'f' AND nf.nspname = 'public' AND nt.nspname = 'public'
        ORDER BY con.conname)SQL");
    for (int r = 0; r < fks.rows(); ++r) {
        // Columns 3 and 4 hold the JSON name arrays, placed between the source table and the
        // target table.
        cat->foreignKeys_.append({fks.text(r, 0), fks.text(r, 1), jsonTextArray(fks.value(r, 3)),
                                  fks.text(r, 2), jsonTextArray(fks.value(r, 4))});
    }
    // prokind 'f' keeps plain functions only. Columns 4 to 7 are the default count, whether it
    // returns a set, whether it returns void, and whether it returns a composite type or record.
    DbResult fns = conn.exec(R"SQL(
        SELECT p.proname,
          coalesce(array_to_json(p.proargnames), '[]'),
          coalesce(array_to_json(p.proargmodes), '[]'),
          array_to_json(ARRAY(SELECT format_type(x.t, NULL)
            FROM unnest(p.proargtypes::oid[]) WITH ORDINALITY x(t, ord) ORDER BY x.ord)),
          p.pronargdefaults, p.proretset, p.prorettype = 'void'::regtype,
          rt.typtype = 'c' OR p.prorettype = 'record'::regtype
        FROM pg_proc p
        JOIN pg_namespace n ON n.oid = p.pronamespace
        JOIN pg_type rt ON rt.oid = p.prorettype
        WHERE n.nspname = 'public' AND p.prokind = 'f')SQL");
    for (int r = 0; r < fns.rows(); ++r) {
        FunctionInfo fn;
        fn.name = fns.text(r, 0);
        const QStringList names = jsonTextArray(fns.value(r, 1));
        const QStringList modes = jsonTextArray(fns.value(r, 2));
        fn.argTypes = jsonTextArray(fns.value(r, 3));
        // proargnames covers all arguments (OUT/TABLE ones too); keep the inputs in order.
        QStringList inputNames;
        for (int i = 0; i < names.size(); ++i) {
            // proargmodes is null when every argument is IN, giving an empty list here, so a
            // missing mode counts as "i"; "b" (INOUT) and "v" (VARIADIC) are inputs too.
            const QString mode = i < modes.size() ? modes[i] : QStringLiteral("i");
            if (mode == QLatin1String("i") || mode == QLatin1String("b") || mode == QLatin1String("v")) {
                inputNames.append(names[i]);
            }
        }
        if (names.isEmpty()) {
            // An unnamed function gets one empty name per input, so the count check below still
            // holds.
            for (int i = 0; i < fn.argTypes.size(); ++i) inputNames.append(QString());
        }
        // Example: names [a, b] with modes [i, o] give inputNames [a]; proargtypes lists only
        // inputs, one type, so the counts match and the function is kept.
        if (inputNames.size() != fn.argTypes.size()) continue;  // unnamed or odd: not callable by name
        fn.argNames = inputNames;
        fn.defaults = fns.value(r, 4).toInt();
        // Booleans arrive as the text "t" or "f".
        const bool set = fns.value(r, 5) == "t";
        const bool isVoid = fns.value(r, 6) == "t";
        const bool composite = fns.value(r, 7) == "t";
        // A set return wins over void, void over composite; a record return counts as composite.
        fn.returns = set ? FunctionInfo::Returns::Set
                         : isVoid ? FunctionInfo::Returns::Void
                                  : composite ? FunctionInfo::Returns::Composite
                                              : FunctionInfo::Returns::Scalar;
        cat->functions_.insert(fn.name, fn);
    }
    // Columns only a row's owner may read. The table lives in schema "internal" (not exposed);
    // when it is missing the load fails, so the gateway never serves with masking switched off.
    DbResult priv = conn.exec(R"SQL(
        SELECT table_name, column_name, owner_column FROM internal.private_columns)SQL");
    for (int r = 0; r < priv.rows(); ++r) {
        auto it = cat->tables_.find(priv.text(r, 0));
        // Rows naming an unknown table or column are skipped; the owner column itself is not
        // checked.
        if (it == cat->tables_.end() || !it->hasColumn(priv.text(r, 1))) continue;
        it->privateColumns.insert(priv.text(r, 1), priv.text(r, 2));
    }
    conn.commit();
    return cat;
}

}  // namespace korvanta::gateway
