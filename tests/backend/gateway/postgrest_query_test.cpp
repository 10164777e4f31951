// The PostgREST subset: parsing of select/filters/order and the SQL built from them. The point
// of the SQL checks is that request text reaches SQL only as quoted, catalogue-checked names and
// as bound parameters.
#include <gtest/gtest.h>

#include "backend/gateway/api_error.h"
#include "backend/gateway/postgrest_query.h"

using namespace korvanta::gateway;

namespace {

Catalog sampleCatalog() {
    Catalog c;
    TableInfo posts{QStringLiteral("posts"),
                    {{QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                     {QStringLiteral("user_id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                     {QStringLiteral("station_id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                     {QStringLiteral("created_at"), QStringLiteral("timestamptz"), QStringLiteral("timestamp with time zone")},
                     {QStringLiteral("country_code"), QStringLiteral("text"), QStringLiteral("text")}},
                    {QStringLiteral("id")}};
    TableInfo users{QStringLiteral("users"),
                    {{QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                     {QStringLiteral("display_name"), QStringLiteral("text"), QStringLiteral("text")}},
                    {QStringLiteral("id")}};
    TableInfo stations{QStringLiteral("stations"),
                       {{QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                        {QStringLiteral("name"), QStringLiteral("text"), QStringLiteral("text")}},
                       {QStringLiteral("id")}};
    TableInfo reports{QStringLiteral("reports"),
                      {{QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                       {QStringLiteral("reporter_id"), QStringLiteral("uuid"), QStringLiteral("uuid")},
                       {QStringLiteral("reviewed_by"), QStringLiteral("uuid"), QStringLiteral("uuid")}},
                      {QStringLiteral("id")}};
    c.addTable(posts);
    c.addTable(users);
    c.addTable(stations);
    c.addTable(reports);
    c.addForeignKey({QStringLiteral("posts_user_id_fkey"), QStringLiteral("posts"), {QStringLiteral("user_id")}, QStringLiteral("users"), {QStringLiteral("id")}});
    c.addForeignKey({QStringLiteral("posts_station_id_fkey"), QStringLiteral("posts"), {QStringLiteral("station_id")}, QStringLiteral("stations"), {QStringLiteral("id")}});
    c.addForeignKey({QStringLiteral("reports_reporter_id_fkey"), QStringLiteral("reports"), {QStringLiteral("reporter_id")}, QStringLiteral("users"), {QStringLiteral("id")}});
    c.addForeignKey({QStringLiteral("reports_reviewed_by_fkey"), QStringLiteral("reports"), {QStringLiteral("reviewed_by")}, QStringLiteral("users"), {QStringLiteral("id")}});
    return c;
}

int statusOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ApiError& e) {
        return e.reply.status;
    }
    return 0;
}

TEST(PostgrestParse, SelectWithAliasesHintsInnerAndWhitespace) {
    const auto items = pgrst::parseSelect(QStringLiteral(
        "*, chat_messages!inner(content, user_id, users!inner(display_name)),\n reporter:users!chat_reports_reporter_id_fkey(display_name), n:name::text"));
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].kind, SelectItem::Kind::Star);
    EXPECT_EQ(items[1].kind, SelectItem::Kind::Embed);
    EXPECT_TRUE(items[1].inner);
    ASSERT_EQ(items[1].children.size(), 3);
    EXPECT_TRUE(items[1].children[2].inner);
    EXPECT_EQ(items[2].alias, QStringLiteral("reporter"));
    EXPECT_EQ(items[2].hint, QStringLiteral("chat_reports_reporter_id_fkey"));
    EXPECT_EQ(items[3].alias, QStringLiteral("n"));
    EXPECT_EQ(items[3].cast, QStringLiteral("text"));
}

TEST(PostgrestParse, FiltersLogicTreesAndOrder) {
    const QueryParams q = pgrst::parseQuery({{QStringLiteral("id"), QStringLiteral("not.in.(1,\"a,b\",\"x\\\"y\")")},
                                             {QStringLiteral("or"), QStringLiteral("(a.eq.1,and(b.gt.2,not.c.is.null))")},
                                             {QStringLiteral("order"), QStringLiteral("created_at.desc.nullslast,id")},
                                             {QStringLiteral("users.order"), QStringLiteral("display_name.asc")},
                                             {QStringLiteral("limit"), QStringLiteral("10")}});
    const ResourceParams top = q.resources.value(QString());
    ASSERT_EQ(top.conditions.size(), 2);
    EXPECT_TRUE(top.conditions[0].negate);
    EXPECT_EQ(top.conditions[0].values, (QStringList{QStringLiteral("1"), QStringLiteral("a,b"), QStringLiteral("x\"y")}));
    EXPECT_EQ(top.conditions[1].kind, Condition::Kind::Or);
    EXPECT_EQ(top.conditions[1].children[1].kind, Condition::Kind::And);
    EXPECT_TRUE(top.conditions[1].children[1].children[1].negate);
    ASSERT_EQ(top.order.size(), 2);
    EXPECT_TRUE(top.order[0].descending);
    EXPECT_EQ(top.order[0].nulls, OrderTerm::Nulls::Last);
    EXPECT_EQ(*top.limit, 10);
    EXPECT_EQ(q.resources.value(QStringLiteral("users")).order.size(), 1);
}

TEST(PostgrestParse, MalformedInputIsA400) {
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
    };
    for (const auto& item : bad) {
        EXPECT_EQ(statusOf([&] { pgrst::parseQuery({item}); }), 400) << qPrintable(item.first + u'=' + item.second);
    }
}

TEST(SqlBuild, ValuesAreParametersAndNamesAreQuoted) {
    const Catalog cat = sampleCatalog();
    const QueryParams q = pgrst::parseQuery(
        {{QStringLiteral("select"), QStringLiteral("*,users!inner(display_name),stations(name)")},
         {QStringLiteral("country_code"), QStringLiteral("eq.RU'; DROP TABLE posts;--")},
         {QStringLiteral("order"), QStringLiteral("created_at.desc.nullslast")}});
    SqlBuilder b(cat);
    const QByteArray sql = b.selectRows(*cat.table(QStringLiteral("posts")), SqlBuilder::tableRef(*cat.table(QStringLiteral("posts"))), q, 20, 0);
    EXPECT_FALSE(sql.contains("DROP")) << sql.constData();
    EXPECT_TRUE(sql.contains("\"t0\".\"country_code\" = $1")) << sql.constData();
    EXPECT_TRUE(sql.contains("EXISTS (SELECT 1 FROM \"public\".\"users\"")) << sql.constData();
    EXPECT_TRUE(sql.contains("ORDER BY \"t0\".\"created_at\" DESC NULLS LAST")) << sql.constData();
    EXPECT_TRUE(sql.contains("LIMIT 20"));
    ASSERT_EQ(b.params().size(), 1);
    EXPECT_EQ(*b.params()[0], QByteArray("RU'; DROP TABLE posts;--"));
}

TEST(SqlBuild, UnknownNamesAndAmbiguousEmbedsAreRefused) {
    const Catalog cat = sampleCatalog();
    const TableInfo& posts = *cat.table(QStringLiteral("posts"));
    const TableInfo& reports = *cat.table(QStringLiteral("reports"));
    auto build = [&cat](const TableInfo& t, const QList<QPair<QString, QString>>& query) {
        return statusOf([&] {
            SqlBuilder b(cat);
            b.selectRows(t, SqlBuilder::tableRef(t), pgrst::parseQuery(query), 10, 0);
        });
    };
    EXPECT_EQ(build(posts, {{QStringLiteral("select"), QStringLiteral("id,\"x\"\"; DROP\"")}}), 400);
    EXPECT_EQ(build(posts, {{QStringLiteral("nope"), QStringLiteral("eq.1")}}), 400);
    EXPECT_EQ(build(posts, {{QStringLiteral("order"), QStringLiteral("nope.asc")}}), 400);
    EXPECT_EQ(build(posts, {{QStringLiteral("select"), QStringLiteral("*,comments(*)")}}), 400);
    EXPECT_EQ(build(posts, {{QStringLiteral("select"), QStringLiteral("id::regclass")}}), 400);
    EXPECT_EQ(build(posts, {{QStringLiteral("users.order"), QStringLiteral("display_name")}}), 400);
    EXPECT_EQ(build(reports, {{QStringLiteral("select"), QStringLiteral("*,users(display_name)")}}), 300);
    EXPECT_EQ(build(reports, {{QStringLiteral("select"), QStringLiteral("*,reporter:users!reports_reporter_id_fkey(display_name)")}}), 0);
    EXPECT_EQ(build(reports, {{QStringLiteral("select"), QStringLiteral("*,users!reviewed_by(display_name)")}}), 0);
}

TEST(SqlBuild, OneToManyEmbedsAreListsAndManyToOneAreObjects) {
    const Catalog cat = sampleCatalog();
    SqlBuilder b(cat);
    const TableInfo& users = *cat.table(QStringLiteral("users"));
    const QByteArray sql = b.selectRows(users, SqlBuilder::tableRef(users),
                                        pgrst::parseQuery({{QStringLiteral("select"), QStringLiteral("id,posts(id),cnt:posts(count)")}}), 5, 0);
    EXPECT_TRUE(sql.contains("coalesce((SELECT json_agg(")) << sql.constData();
    EXPECT_TRUE(sql.contains("count(*) AS \"count\"")) << sql.constData();
    SqlBuilder b2(cat);
    const TableInfo& posts = *cat.table(QStringLiteral("posts"));
    const QByteArray toOne = b2.selectRows(posts, SqlBuilder::tableRef(posts),
                                           pgrst::parseQuery({{QStringLiteral("select"), QStringLiteral("id,users(display_name)")}}), 5, 0);
    EXPECT_TRUE(toOne.contains("row_to_json(")) << toOne.constData();
    EXPECT_TRUE(toOne.contains("LIMIT 1")) << toOne.constData();
}

}  // namespace
