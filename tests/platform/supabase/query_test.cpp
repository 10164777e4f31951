// Exact wire tests of table queries and procedure calls against the recording server.
#include "supabase_test_support.h"

#include <QJsonArray>

namespace korvanta::platform::supabase::testing {
namespace {

using platform::async::waitFor;

// Each test enqueues canned replies on the recording server, runs calls through the started
// client, then checks what the server recorded.
class QueryTest : public StartedClientTest {
protected:
    // Takes the recorded requests and expects exactly one; on an empty list it returns a default
    // RecordedRequest, so later checks fail rather than read past the end.
    RecordedRequest onlyRequest() {
        const QList<RecordedRequest> requests = server.takeRequests();
        EXPECT_EQ(requests.size(), 1);
        return requests.isEmpty() ? RecordedRequest{} : requests.first();
    }
};

TEST_F(QueryTest, FeedReadSendsEmbedsFiltersOrderAndRange) {
    server.enqueue(CannedResponse::json(200, R"([{"id":"p1"},{"id":"p2"}])"));
    const PostgrestResponse response = waitFor(
        client->from("posts")
            .select("*, users!inner(display_name, avatar_url, fuel_hero_badge), "
                    "stations(name, brand, city, country_code)")
            .eq("country_code", "RU")
            .order("created_at")
            .range(0, 69)
            .execute());
    EXPECT_EQ(response.rows().size(), 2);

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    // Spaces in the select text are dropped, order() with one argument becomes descending with
    // nulls last, and range(0, 69) is inclusive, so it becomes offset=0 and limit 69 - 0 + 1 = 70.
    EXPECT_EQ(request.target,
              "/rest/v1/posts?select=*,users!inner(display_name,avatar_url,fuel_hero_badge),"
              "stations(name,brand,city,country_code)&country_code=eq.RU"
              "&order=created_at.desc.nullslast&offset=0&limit=70");
    // With no one signed in, the anon key serves both as apikey and as the bearer token.
    EXPECT_EQ(request.header("apikey"), kAnonKey.toUtf8());
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kAnonKey.toUtf8());
    EXPECT_EQ(request.header("X-Client-Info"), "korvanta-tests/1.0");
    EXPECT_EQ(request.header("Accept-Profile"), "public");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // A read names its schema only through Accept-Profile and sends no Content-Profile, no Prefer
    // and no body.
    EXPECT_FALSE(request.hasHeader("Content-Profile"));
    EXPECT_FALSE(request.hasHeader("Prefer"));
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(QueryTest, AliasesHintsAndNotNullAsTheModerationPageAsks) {
    server.enqueue(CannedResponse::json(200, "[]"));
    waitFor(client->from("reports")
                .select("*, reported_post:posts!reports_reported_post_id_fkey(id, description), "
                        "reporter:users!reports_reporter_id_fkey(display_name)")
                .eq("status", "pending")
                .notIsNull("reported_post_id")
                .order("created_at")
                .limit(50)
                .execute());
    // Aliases (name:table) and foreign-key hints after ! pass through unchanged apart from spaces,
    // and notIsNull becomes not.is.null.
    EXPECT_EQ(onlyRequest().target,
              "/rest/v1/reports?select=*,reported_post:posts!reports_reported_post_id_fkey(id,"
              "description),reporter:users!reports_reporter_id_fkey(display_name)"
              "&status=eq.pending&reported_post_id=not.is.null"
              "&order=created_at.desc.nullslast&limit=50");
}

// Every filter and modifier, one table of expected query texts.
TEST_F(QueryTest, FilterAndModifierEncoding) {
    struct Case {
        const char* name;
        PostgrestQuery query;
        QByteArray query_text;
    };
    // Every case starts from this same base and expects only its own parameters after select=id,
    // so each builder call must leave base as it was.
    const PostgrestQuery base = client->from("t").select("id");
    // Non-ASCII text in like is percent-encoded as UTF-8, and % itself becomes %25. Strings in
    // in-lists are double-quoted (%22) but numbers are not. An or-group value holding a comma is
    // quoted. range(1000, 1999) replaces the earlier limit(10) with limit 1999 - 1000 + 1 = 1000
    // and offset 1000. A repeated column keeps both of its parameters.
    const QList<Case> cases = {
        {"neq", base.neq("is_system_demo", true), "select=id&is_system_demo=neq.true"},
        {"gte time", base.gte("last_active_at", "2024-05-01T10:00:00.000Z"),
         "select=id&last_active_at=gte.2024-05-01T10:00:00.000Z"},
        {"gt lt lte numbers", base.gt("a", 1).lt("b", 2.5).lte("c", -3),
         "select=id&a=gt.1&b=lt.2.5&c=lte.-3"},
        {"is null/false", base.isNull("a").is("b", false), "select=id&a=is.null&b=is.false"},
        {"like", base.like("name", "*Лук*").ilike("city", "mos%"),
         "select=id&name=like.*%D0%9B%D1%83%D0%BA*&city=ilike.mos%25"},
        {"in numbers and texts", base.in("id", QJsonArray{1, 2, "x"}),
         "select=id&id=in.(1,2,%22x%22)"},
        {"not in", base.notFilter("status", "in", QJsonArray{"a", "b"}),
         "select=id&status=not.in.(%22a%22,%22b%22)"},
        {"or group", base.orFilter({{"a", "eq", "x,y"}, {"b", "is", QJsonValue::Null}}),
         "select=id&or=(a.eq.%22x,y%22,b.is.null)"},
        {"ascending nulls first", base.order("name", true, true),
         "select=id&order=name.asc.nullsfirst"},
        {"two orders join", base.order("a").order("b", true),
         "select=id&order=a.desc.nullslast,b.asc.nullslast"},
        {"embedded order and limit",
         base.order("created_at", false, false, "comments").limit(5, "comments"),
         "select=id&comments.order=created_at.desc.nullslast&comments.limit=5"},
        {"limit replaced by range", base.limit(10).range(1000, 1999),
         "select=id&limit=1000&offset=1000"},
        {"repeated key", base.gte("a", 1).lte("a", 5), "select=id&a=gte.1&a=lte.5"},
    };
    // Only the encoding of the built parameter list is checked here; nothing is sent.
    for (const Case& c : cases) {
        EXPECT_EQ(HttpTransport::encodeQuery(c.query.request().query), c.query_text) << c.name;
    }
    // The wire carries the same text.
    server.enqueue(CannedResponse::json(200, "[]"));
    // Case 7 is the or-group with a quoted comma; sending it checks that the raw query on the wire
    // equals encodeQuery's text.
    waitFor(cases.at(7).query.execute());
    EXPECT_EQ(onlyRequest().rawQuery(), cases.at(7).query_text);
}

// No caller text can add a parameter, end a value early or change an in-list or or-group.
TEST_F(QueryTest, CallerTextCannotChangeTheQuery) {
    // The text holds each character that means something in a query: &, =, +, comma, dot,
    // parentheses, quote, backslash, # and space.
    const QString hostile = QStringLiteral("a&b=c+d,e.(f)\"g\\h#i j");
    server.enqueue(CannedResponse::json(200, "[]"));
    waitFor(client->from("t")
                .select("id")
                .eq("name", hostile)
                .in("tag", QJsonArray{hostile})
                .orFilter({{"x", "eq", hostile}})
                .execute());
    const RecordedRequest request = onlyRequest();
    // In the eq value, &, =, +, quote, backslash, # and space are percent-encoded while comma, dot
    // and parentheses stay as they are. Inside the in-list and the or-group the value is first
    // wrapped in quotes, with its quote and backslash escaped by a backslash (%5C%22, %5C%5C), so
    // the comma and parentheses stay inside one item.
    EXPECT_EQ(request.rawQuery(),
              "select=id"
              "&name=eq.a%26b%3Dc%2Bd,e.(f)%22g%5Ch%23i%20j"
              "&tag=in.(%22a%26b%3Dc%2Bd,e.(f)%5C%22g%5C%5Ch%23i%20j%22)"
              "&or=(x.eq.%22a%26b%3Dc%2Bd,e.(f)%5C%22g%5C%5Ch%23i%20j%22)");
    // Decoded, the server sees exactly three filter parameters besides select.
    EXPECT_EQ(request.rawQuery().count('&'), 3);
}

// No execute is called, so each FormatException comes from building the filter: is() with "yes",
// an empty in-list followed by the operator "drop", an empty column name, a range whose end is
// before its start, and an empty or-group.
TEST_F(QueryTest, RefusesFiltersThatCannotBeWritten) {
    const PostgrestQuery base = client->from("t");
    EXPECT_THROW(base.is("a", "yes"), FormatException);
    EXPECT_THROW(base.in("a", QJsonArray{}).notFilter("b", "drop", 1), FormatException);
    EXPECT_THROW(base.eq("", 1), FormatException);
    EXPECT_THROW(base.range(5, 1), FormatException);
    EXPECT_THROW(base.orFilter({}), FormatException);
}

TEST_F(QueryTest, SingleAndMaybeSingleRows) {
    // single(): the server decides; one object back.
    server.enqueue(CannedResponse::json(200, R"({"id":"u1"})"));
    const PostgrestResponse one =
        waitFor(client->from("users").select().eq("id", "u1").single().execute());
    EXPECT_EQ(one.object().value("id").toString(), "u1");
    RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.header("Accept"), "application/vnd.pgrst.object+json");
    // select() with no argument sends select=*, and single() changes only the Accept header, not
    // the target.
    EXPECT_EQ(request.target, "/rest/v1/users?select=*&id=eq.u1");

    // single() with 0 (or 2) rows: the server's 406 PGRST116.
    server.enqueue(CannedResponse::json(
        406, R"({"code":"PGRST116","message":"Cannot coerce the result to a single JSON object",)"
             R"("details":"The result contains 0 rows","hint":null})"));
    try {
        waitFor(client->from("users").select().eq("id", "none").single().execute());
        FAIL() << "single() with no row must fail";
    } catch (const PostgrestException& error) {
        // The code comes from the error body, and toString lists message, code, details and hint
        // in that order.
        EXPECT_EQ(error.code(), "PGRST116");
        EXPECT_EQ(error.toString(),
                  "PostgrestException(message: Cannot coerce the result to a single JSON object, "
                  "code: PGRST116, details: The result contains 0 rows, hint: null)");
    }
    // Takes the failed request so the next onlyRequest sees only its own.
    server.takeRequests();

    // maybeSingle() on a read asks for a list and decides: 0 → null, 1 → object, 2 → error.
    server.enqueue(CannedResponse::json(200, "[]"));
    server.enqueue(CannedResponse::json(200, R"([{"id":"u1"}])"));
    server.enqueue(CannedResponse::json(200, R"([{"id":"u1"},{"id":"u2"}])"));
    // The same query is run three times and uses up the three replies in order; for two rows the
    // client itself raises PGRST116 with its own details text.
    const PostgrestQuery maybe = client->from("users").select().eq("id", "u1").maybeSingle();
    EXPECT_FALSE(waitFor(maybe.execute()).maybeObject().has_value());
    EXPECT_EQ(waitFor(maybe.execute()).maybeObject()->value("id").toString(), "u1");
    try {
        waitFor(maybe.execute());
        FAIL() << "two rows must fail";
    } catch (const PostgrestException& error) {
        EXPECT_EQ(error.code(), "PGRST116");
        EXPECT_TRUE(error.toString().contains("Results contain 2 rows"));
    }
    // All three maybeSingle reads asked for a plain JSON list, not the object media type.
    for (const RecordedRequest& r : server.takeRequests()) {
        EXPECT_EQ(r.header("Accept"), "application/json");
    }

    // maybeSingle() on a write: object media type; the 0-row 406 is no row, not an error.
    server.enqueue(CannedResponse::json(
        406, R"({"code":"PGRST116","message":"JSON object requested, multiple (or no) rows returned",)"
             R"("details":"Results contain 0 rows, application/vnd.pgrst.object+json requires 1 row","hint":null})"));
    // On a write, maybeSingle asks for the object media type, and the server's 406 for zero rows
    // comes back as null data instead of an exception.
    const PostgrestResponse none = waitFor(client->from("users")
                                               .update({{"bio", "x"}})
                                               .eq("id", "u9")
                                               .select()
                                               .maybeSingle()
                                               .execute());
    EXPECT_TRUE(none.data.isNull());
    EXPECT_EQ(onlyRequest().header("Accept"), "application/vnd.pgrst.object+json");
}

// count() sends Prefer count=exact, and the count is the total after the slash in Content-Range:
// "0-1/5" gives 5 although only two rows came back.
TEST_F(QueryTest, ExactCountReadsTheContentRange) {
    CannedResponse reply = CannedResponse::json(200, R"([{"id":1},{"id":2}])");
    reply.headers.emplace_back("Content-Range", "0-1/5");
    server.enqueue(reply);
    const PostgrestResponse response = waitFor(client->from("notifications")
                                                   .select("id")
                                                   .eq("user_id", "u1")
                                                   .eq("is_read", false)
                                                   .count()
                                                   .execute());
    EXPECT_EQ(response.count, 5);
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.header("Prefer"), "count=exact");
    EXPECT_EQ(request.target, "/rest/v1/notifications?select=id&user_id=eq.u1&is_read=eq.false");

    CannedResponse head = CannedResponse::empty(200);
    head.headers.emplace_back("Content-Range", "*/0");
    server.enqueue(head);
    const PostgrestResponse counted =
        waitFor(client->from("notifications").select("id").count().head().execute());
    EXPECT_EQ(counted.count, 0);
    EXPECT_TRUE(counted.data.isNull());
    EXPECT_EQ(onlyRequest().method, "HEAD");

    CannedResponse unknown = CannedResponse::json(200, "[]");
    unknown.headers.emplace_back("Content-Range", "*/*");
    server.enqueue(unknown);
    EXPECT_FALSE(waitFor(client->from("t").select().count().execute()).count.has_value());
}

TEST_F(QueryTest, WritesSendTheirBodiesAndPreferences) {
    // insert without representation: 201, empty body → null.
    server.enqueue(CannedResponse::empty(201));
    // A plain insert POSTs to the bare table path with Content-Profile and no Prefer; a 201 with
    // an empty body gives null data.
    const PostgrestResponse inserted = waitFor(
        client->from("comments")
            .insert({{"post_id", "p1"}, {"user_id", "u1"}, {"content", "Привет"}})
            .execute());
    EXPECT_TRUE(inserted.data.isNull());
    RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/rest/v1/comments");
    // The body keeps the caller's key order and carries non-ASCII text as UTF-8.
    EXPECT_EQ(request.body, QString(R"({"post_id":"p1","user_id":"u1","content":"Привет"})").toUtf8());
    EXPECT_EQ(request.header("Content-Profile"), "public");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("Prefer"));
    EXPECT_FALSE(request.hasHeader("Accept-Profile"));

    // insert + select().single(): the stored row as one object; keys in the caller's order.
    server.enqueue(CannedResponse::json(201, R"({"id":"v1","make":"Lada"})"));
    // Adding select().single() to an insert puts select=* on the target, asks Prefer
    // return=representation and takes one object back.
    const QJsonObject vehicle = waitFor(client->from("user_vehicles")
                                            .insert({{"user_id", "u1"},
                                                     {"make", "Lada"},
                                                     {"model", "Vesta"},
                                                     {"is_primary", true}})
                                            .select()
                                            .single()
                                            .execute())
                                    .object();
    EXPECT_EQ(vehicle.value("id").toString(), "v1");
    request = onlyRequest();
    EXPECT_EQ(request.target, "/rest/v1/user_vehicles?select=*");
    EXPECT_EQ(request.body, R"({"user_id":"u1","make":"Lada","model":"Vesta","is_primary":true})");
    EXPECT_EQ(request.header("Prefer"), "return=representation");
    EXPECT_EQ(request.header("Accept"), "application/vnd.pgrst.object+json");

    // upsert with a conflict target merges duplicates.
    server.enqueue(CannedResponse::empty(201));
    // The conflict columns go into on_conflict with a merge preference; with no columns and true
    // as the third argument, the preference becomes ignore-duplicates instead.
    waitFor(client->from("votes")
                .upsert({{"user_id", "u1"}, {"post_id", "p1"}, {"vote_type", "helpful"}},
                        "user_id,post_id")
                .execute());
    request = onlyRequest();
    EXPECT_EQ(request.target, "/rest/v1/votes?on_conflict=user_id,post_id");
    EXPECT_EQ(request.header("Prefer"), "resolution=merge-duplicates");
    server.enqueue(CannedResponse::empty(201));
    waitFor(client->from("votes").upsert({{"a", 1}}, {}, true).execute());
    EXPECT_EQ(onlyRequest().header("Prefer"), "resolution=ignore-duplicates");

    // update by column, 204.
    server.enqueue(CannedResponse::empty(204));
    // An update is a PATCH with its filters in the query and only the given fields in the body.
    waitFor(client->from("notifications")
                .update({{"is_read", true}})
                .eq("user_id", "u1")
                .eq("is_read", false)
                .execute());
    request = onlyRequest();
    EXPECT_EQ(request.method, "PATCH");
    EXPECT_EQ(request.target, "/rest/v1/notifications?user_id=eq.u1&is_read=eq.false");
    EXPECT_EQ(request.body, R"({"is_read":true})");

    // delete by column, 204.
    server.enqueue(CannedResponse::empty(204));
    // A delete sends no body, and the 204 is kept in response.status.
    const PostgrestResponse removed =
        waitFor(client->from("posts").remove().eq("id", "p1").execute());
    EXPECT_EQ(removed.status, 204);
    request = onlyRequest();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.target, "/rest/v1/posts?id=eq.p1");
    EXPECT_TRUE(request.body.isEmpty());

    // Bulk insert names the union of the columns.
    server.enqueue(CannedResponse::empty(201));
    // The rows have different keys, so the columns parameter quotes every key seen across them: a
    // from the first row and b from the second. The body keeps each row as it was given.
    waitFor(client->from("t").insert(QList<OrderedJsonObject>{{{"a", 1}}, {{"b", 2}}}).execute());
    request = onlyRequest();
    EXPECT_EQ(request.target, "/rest/v1/t?columns=%22a%22,%22b%22");
    EXPECT_EQ(request.body, R"([{"a":1},{"b":2}])");
}

TEST_F(QueryTest, ProcedureKeepsParameterOrderAndDecodesEveryReplyShape) {
    server.enqueue(CannedResponse::json(200, R"([{"id":"m1"}])"));
    // Parameters are sent as one JSON object in the order they were given.
    const QJsonValue list = waitFor(client->rpc(
        "bot_get_room_messages",
        {{"p_room_id", "42"}, {"p_limit", 100}, {"p_offset", 0}}));
    EXPECT_TRUE(list.isArray());
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/rest/v1/rpc/bot_get_room_messages");
    EXPECT_EQ(request.body, R"({"p_room_id":"42","p_limit":100,"p_offset":0})");
    EXPECT_EQ(request.header("Content-Profile"), "public");
    EXPECT_EQ(request.header("Content-Type"), "application/json");

    // Null parameters are sent, not dropped.
    server.enqueue(CannedResponse::json(200, R"({"error":null})"));
    waitFor(client->rpc("bot_report_post", {{"p_reporter_id", "u1"},
                                            {"p_post_id", "p1"},
                                            {"p_reason", "spam"},
                                            {"p_details", QJsonValue::Null}}));
    EXPECT_EQ(onlyRequest().body,
              R"({"p_reporter_id":"u1","p_post_id":"p1","p_reason":"spam","p_details":null})");

    // A bare number and a bare string come back as those JSON values, while an empty 204 and a
    // JSON null both come back as null.
    server.enqueue(CannedResponse::json(200, "42"));
    EXPECT_EQ(waitFor(client->rpc("count_things")).toInt(), 42);
    server.enqueue(CannedResponse::json(200, R"("text")"));
    EXPECT_EQ(waitFor(client->rpc("name_it")).toString(), "text");
    server.enqueue(CannedResponse::empty(204));
    EXPECT_TRUE(waitFor(client->rpc("bot_mark_room_read", {{"p_room_id", "1"}})).isNull());
    server.enqueue(CannedResponse::json(200, "null"));
    EXPECT_TRUE(waitFor(client->rpc("nothing")).isNull());
    // Takes the shape checks' five requests so none stay recorded.
    server.takeRequests();
}

TEST_F(QueryTest, ErrorBodiesBecomePostgrestExceptionText) {
    struct Case {
        CannedResponse reply;
        QString text;
        QString code;
    };
    // From a JSON error body, message, code, details and hint are copied, and JSON null prints as
    // null. A non-JSON body becomes the message, with the HTTP status as the code and its reason
    // phrase as the details. An empty body uses the reason phrase for the message too.
    const QList<Case> cases = {
        {CannedResponse::json(404, R"({"code":"PGRST202","details":"Searched for the function public.bot_get_room_messages","hint":"Perhaps you meant to call the function public.bot_x","message":"Could not find the function public.bot_get_room_messages(p_limit, p_offset, p_room_id) in the schema cache"})"),
         "PostgrestException(message: Could not find the function "
         "public.bot_get_room_messages(p_limit, p_offset, p_room_id) in the schema cache, code: "
         "PGRST202, details: Searched for the function public.bot_get_room_messages, hint: "
         "Perhaps you meant to call the function public.bot_x)",
         "PGRST202"},
        {CannedResponse::json(403, R"({"code":"42501","details":null,"hint":null,"message":"permission denied for table chat_rooms"})"),
         "PostgrestException(message: permission denied for table chat_rooms, code: 42501, "
         "details: null, hint: null)",
         "42501"},
        {CannedResponse::json(400, R"({"message":"I refuse!","details":"Pretty simple","hint":"There is nothing you can do.","code":"P0001"})"),
         "PostgrestException(message: I refuse!, code: P0001, details: Pretty simple, hint: There "
         "is nothing you can do.)",
         "P0001"},
        {CannedResponse::text(502, "<html>Bad gateway</html>", "text/html"),
         "PostgrestException(message: <html>Bad gateway</html>, code: 502, details: Bad "
         "Gateway, hint: null)",
         "502"},
        {CannedResponse::empty(503),
         "PostgrestException(message: Service Unavailable, code: 503, details: Service "
         "Unavailable, hint: null)",
         "503"},
    };
    // Each case enqueues one reply that exactly one call uses up, so the cases and the replies
    // stay paired.
    for (const Case& c : cases) {
        server.enqueue(c.reply);
        try {
            waitFor(client->rpc("bot_get_room_messages", {{"p_room_id", "1"}}));
            ADD_FAILURE() << "expected a failure for " << c.code.toStdString();
        } catch (const PostgrestException& error) {
            EXPECT_EQ(error.toString(), c.text);
            EXPECT_EQ(error.code(), c.code);
        }
    }
    server.takeRequests();
}

// Truncated JSON fails during execute. An object where rows() needs a list fails only when rows()
// is called. single() fails on a list of two numbers, rpc fails on text that is not one JSON
// value, and maybeSingle fails on a list whose item is not an object.
TEST_F(QueryTest, MalformedRepliesAreFormatExceptions) {
    server.enqueue(CannedResponse::json(200, R"([{"id":1)"));
    EXPECT_THROW(waitFor(client->from("t").select().execute()), FormatException);
    server.enqueue(CannedResponse::json(200, R"({"id":1})"));
    EXPECT_THROW(waitFor(client->from("t").select().execute()).rows(), FormatException);
    server.enqueue(CannedResponse::json(200, R"([1,2])"));
    EXPECT_THROW(waitFor(client->from("t").select().single().execute()), FormatException);
    server.enqueue(CannedResponse::json(200, "1, 2"));
    EXPECT_THROW(waitFor(client->rpc("f")), FormatException);
    server.enqueue(CannedResponse::json(200, R"(["not an object"])"));
    EXPECT_THROW(waitFor(client->from("t").select().maybeSingle().execute()), FormatException);
}

TEST_F(QueryTest, ANetworkFailureIsANetworkException) {
    // Qt resends a request once when a kept-alive connection drops: drop every attempt.
    server.setHandler([](const RecordedRequest&) { return CannedResponse::drop(); });
    EXPECT_THROW(waitFor(client->from("t").select().execute()), NetworkException);
}

// After signIn, requests carry the session's access token as the bearer instead of the anon key.
TEST_F(QueryTest, SignedInRequestsCarryTheAccessToken) {
    const QString token = makeJwt(nowSeconds() + 3600);
    signIn(token, "refresh-1");
    server.enqueue(CannedResponse::json(200, "[]"));
    waitFor(client->from("t").select().execute());
    EXPECT_EQ(onlyRequest().header("Authorization"), "Bearer " + token.toUtf8());
    // onlyRequest took the one request, so none is left recorded.
    EXPECT_EQ(server.requests().size(), 0);
}

} // namespace
} // namespace korvanta::platform::supabase::testing
