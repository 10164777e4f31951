// The PostgREST subset: parsing of select/filters/order and the SQL built from them. The point
// of the SQL checks is that request text reaches SQL only as quoted, catalogue-checked names and
// as bound parameters.
#include <gtest/gtest.h>

#include "backend/gateway/api_error.h"
#include "backend/gateway/postgrest_query.h"

using namespace korvanta::gateway;

namespace {

// Builds a catalogue of four tables. Each column has a name and two spellings of its type, and
// each table's primary key is id. Only users lists pairs marking email and trusted_contacts
// against id, and later tests show exactly those two columns masked by a CASE on id. The foreign
// keys give posts one path each to users and stations, while reports reaches users twice.
Catalog sampleCatalog() {
    Catalog c;
    TableInfo posts{QStringLiteral("posts"),
                    {{QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                     {QStringLiteral("user_id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                     {QStringLiteral("station_id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                     {QStringLiteral("created_at"), QStringLiteral("timestamptz"), QStringLiteral("timestamp with time zone")},
                     {QStringLiteral("country_code"), QStringLiteral("text"), QStringLiteral("text")}},
                    {QStringLiteral("id")},
                    {}};
    TableInfo users{QStringLiteral("users"),
                    {{QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                     {QStringLiteral("display_name"), QStringLiteral("text"), QStringLiteral("text")},
                     {QStringLiteral("email"), QStringLiteral("text"), QStringLiteral("text")},
                     {QStringLiteral("trusted_contacts"), QStringLiteral("jsonb"), QStringLiteral("jsonb")}},
                    {QStringLiteral("id")},
                    {{QStringLiteral("email"), QStringLiteral("id")}, {QStringLiteral("trusted_contacts"), QStringLiteral("id")}}};
    TableInfo stations{QStringLiteral("stations"),
                       {{QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                        {QStringLiteral("name"), QStringLiteral("text"), QStringLiteral("text")}},
                       {QStringLiteral("id")},
                       {}};
    TableInfo reports{QStringLiteral("reports"),
                      {{QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                       {QStringLiteral("reporter_id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                       {QStringLiteral("reviewed_by"), QStringLiteral("uuid"), QStringLiteral("uuid")}},
                      {QStringLiteral("id")},
                      {}};
    c.addTable(posts);
    c.addTable(users);
    c.addTable(stations);
    c.addTable(reports);
    // posts has exactly one key to users and one to stations, so embeds from posts resolve without
    // a hint.
    c.addForeignKey({QStringLiteral("posts_user_id_fkey"), QStringLiteral("posts"), {QStringLiteral("user_id")}, QStringLiteral("users"), {QStringLiteral("id")}});
    c.addForeignKey({QStringLiteral("posts_station_id_fkey"), QStringLiteral("posts"), {QStringLiteral("station_id")}, QStringLiteral("stations"), {QStringLiteral("id")}});
    // reports has two keys to users, so embedding users from reports needs a hint: the constraint
    // name or the column reviewed_by.
    c.addForeignKey({QStringLiteral("reports_reporter_id_fkey"), QStringLiteral("reports"), {QStringLiteral("reporter_id")}, QStringLiteral("users"), {QStringLiteral("id")}});
    c.addForeignKey({QStringLiteral("reports_reviewed_by_fkey"), QStringLiteral("reports"), {QStringLiteral("reviewed_by")}, QStringLiteral("users"), {QStringLiteral("id")}});
    return c;
}

// Runs f and returns the HTTP status of the ApiError it throws, or 0 when it returns normally, so
// 0 in these tests means accepted. Any other exception passes through and fails the test.
int statusOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ApiError& e) {
        return e.reply.status;
    }
    return 0;
}

TEST(PostgrestParse, SelectWithAliasesHintsInnerAndWhitespace) {
    // Covers a star; an inner embed nested two deep; an alias with a !hint naming a constraint;
    // and an alias with a ::cast. The newline and spaces after commas must be skipped.
    const auto items = pgrst::parseSelect(QStringLiteral(
        "*, chat_messages!inner(content, user_id, users!inner(display_name)),\n reporter:users!chat_reports_reporter_id_fkey(display_name), n:name::text"));
    // Four top-level items: nested children belong to their embed, not to this list.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].kind, SelectItem::Kind::Star);
    EXPECT_EQ(items[1].kind, SelectItem::Kind::Embed);
    EXPECT_TRUE(items[1].inner);
    // The chat_messages embed holds content, user_id and the nested users embed, whose own !inner
    // flag is kept.
    ASSERT_EQ(items[1].children.size(), 3);
    EXPECT_TRUE(items[1].children[2].inner);
    EXPECT_EQ(items[2].alias, QStringLiteral("reporter"));
    EXPECT_EQ(items[2].hint, QStringLiteral("chat_reports_reporter_id_fkey"));
    EXPECT_EQ(items[3].alias, QStringLiteral("n"));
    EXPECT_EQ(items[3].cast, QStringLiteral("text"));
}

TEST(PostgrestParse, FiltersLogicTreesAndOrder) {
    // The in list shows value quoting: a double-quoted item may hold a comma, and a backslash
    // escapes a quote, giving 1, a,b and x"y. users.order goes to the users resource, not the top
    // one.
    const QueryParams q = pgrst::parseQuery({{QStringLiteral("id"), QStringLiteral("not.in.(1,\"a,b\",\"x\\\"y\")")},
                                             {QStringLiteral("or"), QStringLiteral("(a.eq.1,and(b.gt.2,not.c.is.null))")},
                                             {QStringLiteral("order"), QStringLiteral("created_at.desc.nullslast,id")},
                                             {QStringLiteral("users.order"), QStringLiteral("display_name.asc")},
                                             {QStringLiteral("limit"), QStringLiteral("10")}});
    // Keys without a prefix belong to the resource keyed by the empty string; a prefixed key such
    // as users.order belongs to the resource of that name.
    const ResourceParams top = q.resources.value(QString());
    // The id filter and the or tree; order and limit are kept apart from conditions.
    ASSERT_EQ(top.conditions.size(), 2);
    EXPECT_TRUE(top.conditions[0].negate);
    EXPECT_EQ(top.conditions[0].values, (QStringList{QStringLiteral("1"), QStringLiteral("a,b"), QStringLiteral("x\"y")}));
    EXPECT_EQ(top.conditions[1].kind, Condition::Kind::Or);
    // The or's second child is the and(...) group, whose second child, not.c.is.null, keeps its
    // negation.
    EXPECT_EQ(top.conditions[1].children[1].kind, Condition::Kind::And);
    EXPECT_TRUE(top.conditions[1].children[1].children[1].negate);
    ASSERT_EQ(top.order.size(), 2);
    EXPECT_TRUE(top.order[0].descending);
    // nullslast after desc sets Nulls::Last; the bare id term is the second of the two order
    // terms.
    EXPECT_EQ(top.order[0].nulls, OrderTerm::Nulls::Last);
    EXPECT_EQ(*top.limit, 10);
    EXPECT_EQ(q.resources.value(QStringLiteral("users")).order.size(), 1);
}

TEST(PostgrestParse, NegatedLogicTreesBelongToTheirResource) {
    // not.or and users.not.and must not be read as a resource called not with a filter named or:
    // the not. belongs to the logic tree. A non-ASCII ilike pattern parses as an ordinary filter.
    const QueryParams q = pgrst::parseQuery({{QStringLiteral("not.or"), QStringLiteral("(a.eq.1,b.eq.2)")},
                                             {QStringLiteral("users.not.and"), QStringLiteral("(c.eq.3,d.eq.4)")},
                                             {QStringLiteral("name"), QStringLiteral("ilike.*лук*")}});
    // No resource named not may be created from the not.or key.
    EXPECT_FALSE(q.resources.contains(QStringLiteral("not")));
    const ResourceParams top = q.resources.value(QString());
    ASSERT_EQ(top.conditions.size(), 2);
    EXPECT_EQ(top.conditions[0].kind, Condition::Kind::Or);
    EXPECT_TRUE(top.conditions[0].negate);
    const ResourceParams users = q.resources.value(QStringLiteral("users"));
    ASSERT_EQ(users.conditions.size(), 1);
    EXPECT_EQ(users.conditions[0].kind, Condition::Kind::And);
    EXPECT_TRUE(users.conditions[0].negate);
}

TEST(PostgrestParse, MalformedInputIsA400) {
    // Each entry alone must make parsing throw 400. The list covers: a filter with no operator; an
    // unknown operator; an in list without brackets or with an unclosed quote; an is value of
    // maybe; unbalanced or unbracketed logic trees; an unknown order direction; negative or
    // non-numeric paging; broken select syntax; an embed with no column list; and a ... prefix.
    const QList<QPair<QString, QString>> bad = {
        {QStringLiteral("id"), QStringLiteral("5")},
        {QStringLiteral("id"), QStringLiteral("sideways.5")},
        {QStringLiteral("id"), QStringLiteral("in.1,2")},
        {QStringLiteral("id"), QStringLiteral("in.(1,\"2)")},
        {QStringLiteral("id"), QStringLiteral("is.maybe")},
        {QStringLiteral("or"), QStringLiteral("(a.eq.1")},
        {QStringLiteral("or"), QStringLiteral("a.eq.1")},
        {QStringLiteral("order"), QStringLiteral("id.up")},
        {QStringLiteral("limit"), QStringLiteral("-3")},
        {QStringLiteral("offset"), QStringLiteral("ten")},
        {QStringLiteral("select"), QStringLiteral("id,((")},
        {QStringLiteral("select"), QStringLiteral("users!inner")},
        {QStringLiteral("select"), QStringLiteral("...users(id)")},
        // Pattern filters too costly to run: too long, too many wildcards or repetitions.
        {QStringLiteral("name"), QStringLiteral("like.") + QString(201, u'a')},
        {QStringLiteral("name"), QStringLiteral("ilike.*a*b*c*d*e*f*g*h*i*j*k")},
        {QStringLiteral("name"), QStringLiteral("match.") + QString(101, u'a')},
        {QStringLiteral("name"), QStringLiteral("imatch.(a+)+(b+)+(c+)+(d+)")},
        {QStringLiteral("or"), QStringLiteral("(name.match.(a+)+(b+)+(c+)+(d+),id.eq.1)")},
        {QStringLiteral("or"), QStringLiteral("(") + QStringList(17, QStringLiteral("name.ilike.*a*")).join(u',') + u')'},
    };
    // Each pair is parsed on its own, so one bad parameter cannot hide behind another's error; the
    // key=value text is printed on failure.
    for (const auto& item : bad) {
        EXPECT_EQ(statusOf([&] { pgrst::parseQuery({item}); }), 400) << qPrintable(item.first + u'=' + item.second);
    }
}

TEST(SqlBuild, ValuesAreParametersAndNamesAreQuoted) {
    const Catalog cat = sampleCatalog();
    // The country_code value carries a quote and a second statement; it must reach the database
    // only as parameter $1, never inside the SQL text.
    const QueryParams q = pgrst::parseQuery(
        {{QStringLiteral("select"), QStringLiteral("*,users!inner(display_name),stations(name)")},
         {QStringLiteral("country_code"), QStringLiteral("eq.RU'; DROP TABLE posts;--")},
         {QStringLiteral("order"), QStringLiteral("created_at.desc.nullslast")}});
    // Viewer{} has no user id and is not the service role, so it acts as the anonymous viewer
    // here.
    SqlBuilder b(cat, Viewer{});
    // selectRows takes the table, its SQL reference, the parsed query, a limit and an offset; the
    // top table is aliased t0 in the output.
    const QByteArray sql = b.selectRows(*cat.table(QStringLiteral("posts")), SqlBuilder::tableRef(*cat.table(QStringLiteral("posts"))), q, 20, 0);
    EXPECT_FALSE(sql.contains("DROP")) << sql.constData();
    EXPECT_TRUE(sql.contains("\"t0\".\"country_code\" = $1")) << sql.constData();
    // An !inner embed yields an EXISTS subquery against the schema-qualified users table.
    EXPECT_TRUE(sql.contains("EXISTS (SELECT 1 FROM \"public\".\"users\"")) << sql.constData();
    EXPECT_TRUE(sql.contains("ORDER BY \"t0\".\"created_at\" DESC NULLS LAST")) << sql.constData();
    EXPECT_TRUE(sql.contains("LIMIT 20"));
    // Exactly one parameter, the filter value; the limit and order are written into the text as
    // quoted names and a number.
    ASSERT_EQ(b.params().size(), 1);
    EXPECT_EQ(*b.params()[0], QByteArray("RU'; DROP TABLE posts;--"));
}

TEST(SqlBuild, UnknownNamesAndAmbiguousEmbedsAreRefused) {
    const Catalog cat = sampleCatalog();
    const TableInfo& posts = *cat.table(QStringLiteral("posts"));
    const TableInfo& reports = *cat.table(QStringLiteral("reports"));
    // build returns the status a fresh builder's selectRows throws for t and query, or 0 when the
    // SQL is built.
    auto build = [&cat](const TableInfo& t, const QList<QPair<QString, QString>>& query) {
        return statusOf([&] {
            SqlBuilder b(cat, Viewer{});
            b.selectRows(t, SqlBuilder::tableRef(t), pgrst::parseQuery(query), 10, 0);
        });
    };
    // A quoted select name holding a quote and a statement is not a column of posts, so the
    // catalogue check refuses it.
    EXPECT_EQ(build(posts, {{QStringLiteral("select"), QStringLiteral("id,\"x\"\"; DROP\"")}}), 400);
    // A filter column, an order column and an embed table (comments) that the catalogue lacks are
    // each refused. So are a cast to regclass and users.order when the select embeds no users.
    EXPECT_EQ(build(posts, {{QStringLiteral("nope"), QStringLiteral("eq.1")}}), 400);
    EXPECT_EQ(build(posts, {{QStringLiteral("order"), QStringLiteral("nope.asc")}}), 400);
    EXPECT_EQ(build(posts, {{QStringLiteral("select"), QStringLiteral("*,comments(*)")}}), 400);
    EXPECT_EQ(build(posts, {{QStringLiteral("select"), QStringLiteral("id::regclass")}}), 400);
    EXPECT_EQ(build(posts, {{QStringLiteral("users.order"), QStringLiteral("display_name")}}), 400);
    // Two keys from reports to users make an unhinted embed ambiguous, refused with 300 Multiple
    // Choices. Naming the constraint or the column reviewed_by picks one key and succeeds.
    EXPECT_EQ(build(reports, {{QStringLiteral("select"), QStringLiteral("*,users(display_name)")}}), 300);
    EXPECT_EQ(build(reports, {{QStringLiteral("select"), QStringLiteral("*,reporter:users!reports_reporter_id_fkey(display_name)")}}), 0);
    EXPECT_EQ(build(reports, {{QStringLiteral("select"), QStringLiteral("*,users!reviewed_by(display_name)")}}), 0);
}

TEST(SqlBuild, OneToManyEmbedsAreListsAndManyToOneAreObjects) {
    const Catalog cat = sampleCatalog();
    SqlBuilder b(cat, Viewer{});
    const TableInfo& users = *cat.table(QStringLiteral("users"));
    // posts points at users, so posts embedded in users is one-to-many. It is built as a json_agg
    // list wrapped in coalesce, and posts(count) becomes count(*) named count.
    const QByteArray sql = b.selectRows(users, SqlBuilder::tableRef(users),
                                        pgrst::parseQuery({{QStringLiteral("select"), QStringLiteral("id,posts(id),cnt:posts(count)")}}), 5, 0);
    EXPECT_TRUE(sql.contains("coalesce((SELECT json_agg(")) << sql.constData();
    EXPECT_TRUE(sql.contains("count(*) AS \"count\"")) << sql.constData();
    SqlBuilder b2(cat, Viewer{});
    const TableInfo& posts = *cat.table(QStringLiteral("posts"));
    // The reverse direction, posts to its one user, yields a single row_to_json object from a
    // subquery limited to one row.
    const QByteArray toOne = b2.selectRows(posts, SqlBuilder::tableRef(posts),
                                           pgrst::parseQuery({{QStringLiteral("select"), QStringLiteral("id,users(display_name)")}}), 5, 0);
    EXPECT_TRUE(toOne.contains("row_to_json(")) << toOne.constData();
    EXPECT_TRUE(toOne.contains("LIMIT 1")) << toOne.constData();
}

// The user id used both as the signed-in viewer and as the value of the own-row pin.
const QString kOwner = QStringLiteral("a1000000-0000-4000-8000-000000000001");

// Parses query and builds the select of table for viewer with limit 10 and offset 0; table must
// exist in cat.
QByteArray buildSql(const Catalog& cat, const QString& table, const QList<QPair<QString, QString>>& query,
                    const Viewer& viewer) {
    SqlBuilder b(cat, viewer);
    const TableInfo& t = *cat.table(table);
    return b.selectRows(t, SqlBuilder::tableRef(t), pgrst::parseQuery(query), 10, 0);
}

TEST(SqlBuild, PrivateColumnsAreMaskedWhereverTheyAreRead) {
    const Catalog cat = sampleCatalog();
    // A signed-in viewer: id kOwner and not the service role.
    const Viewer user{kOwner, false};
    // Masked email at alias t0. The CASE has no ELSE, so rows whose id is not the current
    // auth.uid() read NULL.
    const QByteArray mask = "CASE WHEN \"t0\".\"id\" = (SELECT auth.uid()) THEN \"t0\".\"email\" END";
    struct Case {
        const char* name;
        QString table;
        QString select;
        QByteArray expected;
    };
    // Each way a private column can be read: by star, by name, and under alias and cast, where the
    // cast wraps the whole CASE in parentheses. It also covers a jsonb private column, and embeds,
    // where the embedded table is t1 and an embed alias does not rename the inner column.
    const QList<Case> cases = {
        {"star", QStringLiteral("users"), QStringLiteral("*"), mask + " AS \"email\""},
        {"named", QStringLiteral("users"), QStringLiteral("id,email"), mask + " AS \"email\""},
        {"alias and cast", QStringLiteral("users"), QStringLiteral("id,e:email::text"), '(' + mask + ")::text AS \"e\""},
        {"jsonb column", QStringLiteral("users"), QStringLiteral("trusted_contacts"),
         "CASE WHEN \"t0\".\"id\" = (SELECT auth.uid()) THEN \"t0\".\"trusted_contacts\" END AS \"trusted_contacts\""},
        {"embed star", QStringLiteral("posts"), QStringLiteral("id,users(*)"),
         "CASE WHEN \"t1\".\"id\" = (SELECT auth.uid()) THEN \"t1\".\"email\" END AS \"email\""},
        {"aliased embed", QStringLiteral("reports"), QStringLiteral("id,reporter:users!reports_reporter_id_fkey(email)"),
         "CASE WHEN \"t1\".\"id\" = (SELECT auth.uid()) THEN \"t1\".\"email\" END AS \"email\""},
    };
    for (const Case& c : cases) {
        // The anonymous and the signed-in viewer get identical masking SQL; which rows show a
        // value is settled by auth.uid() when the query runs.
        for (const Viewer& viewer : {Viewer{}, user}) {
            const QByteArray sql = buildSql(cat, c.table, {{QStringLiteral("select"), c.select}}, viewer);
            EXPECT_TRUE(sql.contains(c.expected)) << c.name << ": " << sql.constData();
            // A private column followed directly by AS means it was selected bare.
            EXPECT_FALSE(sql.contains("\".\"email\" AS") || sql.contains("\".\"trusted_contacts\" AS"))
                << c.name << ": a private column read unmasked: " << sql.constData();
        }
    }
    // Public columns stay plain; the trusted server key reads everything plain.
    const QByteArray pub = buildSql(cat, QStringLiteral("users"), {{QStringLiteral("select"), QStringLiteral("*")}}, user);
    // display_name is not marked private, so it stays a plain column.
    EXPECT_TRUE(pub.contains("\"t0\".\"display_name\" AS \"display_name\"")) << pub.constData();
    // Viewer{{}, true} is the service role: email is read plain and no CASE appears.
    const QByteArray service = buildSql(cat, QStringLiteral("users"), {{QStringLiteral("select"), QStringLiteral("*")}}, Viewer{{}, true});
    EXPECT_TRUE(service.contains("\"t0\".\"email\" AS \"email\"")) << service.constData();
    EXPECT_FALSE(service.contains("CASE")) << service.constData();
    // The shared list the realtime re-read uses.
    const QByteArray all = SqlBuilder::allColumns(*cat.table(QStringLiteral("users")), "t", false);
    // allColumns produces the same mask for an unquoted alias t.
    EXPECT_TRUE(all.contains("CASE WHEN t.\"id\" = (SELECT auth.uid()) THEN t.\"email\" END AS \"email\"")) << all.constData();
}

// A filter or order on a private column is refused unless the query pins id to the viewer's own id
// with a plain top-level eq, since which rows match would reveal the hidden value.
TEST(SqlBuild, FiltersAndOrderOnPrivateColumnsNeedTheOwnRowPin) {
    const Catalog cat = sampleCatalog();
    const Viewer user{kOwner, false};
    // The pin is eq.<kOwner> applied to id.
    const QString pin = QStringLiteral("eq.") + kOwner;
    struct Case {
        const char* name;
        QString table;
        QList<QPair<QString, QString>> query;
        Viewer viewer;
        int status;
    };
    // Refused cases: no pin with filters of several operators; a private column inside an or tree;
    // an order; a pin to another id; a negated pin; a pin inside the or tree; a pin by an
    // anonymous viewer; and a private filter reached through an inner embed. Accepted: a valid
    // pin, even upper-cased; a pin on the embedded resource itself; the service role; and public
    // columns.
    const QList<Case> cases = {
        {"anonymous eq", QStringLiteral("users"), {{QStringLiteral("email"), QStringLiteral("eq.x@y.ru")}}, Viewer{}, 400},
        {"signed-in eq", QStringLiteral("users"), {{QStringLiteral("email"), QStringLiteral("eq.x@y.ru")}}, user, 400},
        {"is null", QStringLiteral("users"), {{QStringLiteral("email"), QStringLiteral("not.is.null")}}, user, 400},
        {"like", QStringLiteral("users"), {{QStringLiteral("trusted_contacts"), QStringLiteral("cs.[{\"phone\":\"1\"}]")}}, user, 400},
        {"logic tree", QStringLiteral("users"), {{QStringLiteral("or"), QStringLiteral("(email.eq.x,display_name.eq.y)")}}, user, 400},
        {"order", QStringLiteral("users"), {{QStringLiteral("order"), QStringLiteral("email.asc")}}, user, 400},
        {"pin to someone else", QStringLiteral("users"),
         {{QStringLiteral("id"), QStringLiteral("eq.a1000000-0000-4000-8000-000000000002")}, {QStringLiteral("email"), QStringLiteral("eq.x")}}, user, 400},
        {"negated pin", QStringLiteral("users"), {{QStringLiteral("id"), QStringLiteral("not.") + pin}, {QStringLiteral("email"), QStringLiteral("eq.x")}}, user, 400},
        {"pin inside a logic tree", QStringLiteral("users"),
         {{QStringLiteral("or"), QStringLiteral("(id.eq.%1,email.eq.x)").arg(kOwner)}}, user, 400},
        {"anonymous with a pin", QStringLiteral("users"), {{QStringLiteral("id"), pin}, {QStringLiteral("email"), QStringLiteral("eq.x")}}, Viewer{}, 400},
        {"embedded filter through inner", QStringLiteral("posts"),
         {{QStringLiteral("select"), QStringLiteral("id,users!inner(id)")}, {QStringLiteral("users.email"), QStringLiteral("eq.x")}}, user, 400},
        {"own row pinned", QStringLiteral("users"), {{QStringLiteral("id"), pin}, {QStringLiteral("email"), QStringLiteral("not.is.null")}}, user, 0},
        {"own row pinned, upper-case id", QStringLiteral("users"),
         {{QStringLiteral("id"), pin.toUpper().replace(QStringLiteral("EQ."), QStringLiteral("eq."))}, {QStringLiteral("order"), QStringLiteral("email")}}, user, 0},
        {"embedded resource pinned", QStringLiteral("posts"),
         {{QStringLiteral("select"), QStringLiteral("id,users!inner(id)")}, {QStringLiteral("users.id"), pin}, {QStringLiteral("users.email"), QStringLiteral("eq.x")}}, user, 0},
        {"service role", QStringLiteral("users"), {{QStringLiteral("email"), QStringLiteral("eq.x")}}, Viewer{{}, true}, 0},
        {"public column", QStringLiteral("users"), {{QStringLiteral("display_name"), QStringLiteral("eq.x")}, {QStringLiteral("order"), QStringLiteral("display_name")}}, Viewer{}, 0},
    };
    for (const Case& c : cases) {
        int status = 0;
        QByteArray code;
        // The error body is kept so each refusal can be checked for its reason, not only its
        // status.
        try {
            buildSql(cat, c.table, c.query, c.viewer);
        } catch (const ApiError& e) {
            status = e.reply.status;
            code = e.reply.body;
        }
        EXPECT_EQ(status, c.status) << c.name;
        if (c.status == 400) {
            // Each 400 must come from the privacy rule, whose message contains "is private", not
            // from some other parse error.
            EXPECT_TRUE(code.contains("is private")) << c.name << ": " << code.constData();
        }
    }
    // The count of a request goes through the same rule, and an allowed filter still compares
    // the masked value.
    const TableInfo& users = *cat.table(QStringLiteral("users"));
    // countRows applies the same rule to a count request.
    EXPECT_EQ(statusOf([&] {
                  SqlBuilder b(cat, user);
                  b.countRows(users, pgrst::parseQuery({{QStringLiteral("email"), QStringLiteral("eq.x")}}));
              }),
              400);
    SqlBuilder b(cat, user);
    // With the pin in place the email filter is allowed, yet it compares the masked CASE against
    // $2, the value after the pin's.
    const QByteArray where = b.whereFor(users, pgrst::parseQuery({{QStringLiteral("id"), pin}, {QStringLiteral("email"), QStringLiteral("eq.x")}}));
    EXPECT_TRUE(where.contains("CASE WHEN \"t0\".\"id\" = (SELECT auth.uid()) THEN \"t0\".\"email\" END = $2")) << where.constData();
}

}  // namespace
