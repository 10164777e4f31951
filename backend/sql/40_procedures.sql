-- Stored procedures the application calls through /rest/v1/rpc/<name>.
--
-- Every procedure takes its parameters by the names the application sends
-- and returns jsonb: the object or array the caller parses (no procedure
-- returns a set or void, so the gateway answers each with its JSON value).
-- Refusals that the application looks for by text are raised with the code
-- word as the message (SQLSTATE P0001, e.g. "flood", "banned") or, where the
-- caller reads an "error" member instead, answered as {"error": "<code>"}.
-- A procedure that needs the caller's identity uses auth.uid() and refuses an
-- anonymous caller with "auth_required" (SQLSTATE 42501). Identifiers passed
-- as text are parsed leniently: a malformed id is "not found", not a crash.

SET client_min_messages = warning;

-- Drop every version of the procedures first, so that a changed parameter
-- list never leaves an old overload behind (nothing depends on them).
DO $$
DECLARE
    f regprocedure;
BEGIN
    FOR f IN
        SELECT p.oid::regprocedure
          FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
         WHERE n.nspname = 'public'
           AND p.proname IN (
               'rpc_save_trusted_contacts', 'bot_get_stations_in_bbox', 'bot_load_country_pack',
               'get_nearby_stations', 'bot_report_station', 'rpc_public_board_prices',
               'bot_report_post', 'confirm_station_status', 'bot_get_chat_rooms_meta',
               'bot_get_room_messages', 'bot_send_message_guarded', 'bot_mark_room_read',
               'bot_delete_message', 'bot_ban_user', 'bot_report_message', 'bot_open_direct_room',
               'rpc_nearby_parts_stores', 'rpc_nearby_roadside_poi', 'rpc_price_for_you')
    LOOP
        EXECUTE 'DROP FUNCTION ' || f;
    END LOOP;
END
$$;

-- ------------------------------------------------------------- helpers ---

CREATE OR REPLACE FUNCTION internal.try_uuid(p text) RETURNS uuid
LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE
        WHEN btrim(p) ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
        THEN btrim(p)::uuid
    END
$$;

-- Great-circle distance in metres (haversine, mean Earth radius).
CREATE OR REPLACE FUNCTION internal.distance_m(lat1 double precision, lng1 double precision,
                                               lat2 double precision, lng2 double precision)
RETURNS double precision
LANGUAGE sql IMMUTABLE
AS $$
    SELECT 2 * 6371008.8 * asin(least(1, sqrt(
        power(sin(radians(lat2 - lat1) / 2), 2)
        + cos(radians(lat1)) * cos(radians(lat2)) * power(sin(radians(lng2 - lng1) / 2), 2))))
$$;

-- The signed-in caller, or the refusal "auth_required".
CREATE OR REPLACE FUNCTION internal.require_uid() RETURNS uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid uuid := auth.uid();
BEGIN
    IF uid IS NULL THEN
        RAISE EXCEPTION 'auth_required' USING ERRCODE = '42501', DETAIL = 'Sign in to do this.';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM public.users WHERE id = uid) THEN
        RAISE EXCEPTION 'auth_required' USING ERRCODE = '42501', DETAIL = 'The signed-in user has no profile.';
    END IF;
    RETURN uid;
END
$$;

-- A caller may pass their own id where a procedure asks for it (reporter,
-- banned-by); anything else is refused rather than trusted.
CREATE OR REPLACE FUNCTION internal.check_self(p_given text, p_uid uuid, p_param text) RETURNS void
LANGUAGE plpgsql
AS $$
BEGIN
    IF nullif(btrim(p_given), '') IS NOT NULL AND internal.try_uuid(p_given) IS DISTINCT FROM p_uid THEN
        RAISE EXCEPTION 'forbidden' USING ERRCODE = '42501',
            DETAIL = p_param || ' must be the signed-in user''s id.';
    END IF;
END
$$;

-- "7d", "12h", "30m", "2w", "45s"; null or empty: 7 days; "permanent":
-- no end (null). Anything else is refused.
CREATE OR REPLACE FUNCTION internal.parse_duration(p text) RETURNS interval
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
    m text[];
    d interval;
BEGIN
    IF p IS NULL OR btrim(p) = '' THEN
        RETURN interval '7 days';
    END IF;
    IF lower(btrim(p)) IN ('permanent', 'forever') THEN
        RETURN NULL;
    END IF;
    m := regexp_match(lower(btrim(p)), '^(\d{1,5})\s*([smhdw])$');
    IF m IS NULL OR m[1]::integer = 0 THEN
        RAISE EXCEPTION 'invalid_duration' USING ERRCODE = '22023',
            DETAIL = 'Use a number and one of s, m, h, d, w (for example 7d), or "permanent".';
    END IF;
    d := m[1]::integer * CASE m[2]
        WHEN 's' THEN interval '1 second' WHEN 'm' THEN interval '1 minute'
        WHEN 'h' THEN interval '1 hour' WHEN 'd' THEN interval '1 day' ELSE interval '7 days' END;
    RETURN least(d, interval '3650 days');
END
$$;

-- A report reason: a short lower-case word such as "spam" or "hate_speech".
CREATE OR REPLACE FUNCTION internal.clean_reason(p text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN lower(btrim(p)) ~ '^[a-z_]{1,64}$' THEN lower(btrim(p)) END
$$;

-- Makes a rate guard exact under parallel requests: the caller's requests
-- of one kind wait for each other until the transaction ends, so each guard's
-- count sees every row stored before it (each statement of a procedure reads
-- a fresh snapshot).
CREATE OR REPLACE FUNCTION internal.serialize_guard(p_kind text, p_uid uuid) RETURNS void
LANGUAGE sql VOLATILE
AS $$
    SELECT pg_advisory_xact_lock(hashtextextended(p_kind || ':' || p_uid::text, 0))
$$;

-- Why the caller may not file a station or post report now, as the error
-- code the procedures answer, or NULL when it may: the reason must be clean
-- (see clean_reason), the details at most 1000 characters, and one reporter
-- files at most 20 such reports an hour (stations and posts together).
CREATE OR REPLACE FUNCTION internal.report_refusal(p_uid uuid, p_reason text, p_details text) RETURNS text
LANGUAGE plpgsql VOLATILE
SET search_path = public, pg_temp
AS $$
BEGIN
    IF p_reason IS NULL THEN
        RETURN 'invalid_reason';
    END IF;
    IF char_length(p_details) > 1000 THEN
        RETURN 'invalid_details_length';
    END IF;
    PERFORM internal.serialize_guard('reports', p_uid);
    IF (SELECT count(*) FROM public.reports WHERE reporter_id = p_uid AND created_at > now() - interval '1 hour') >= 20 THEN
        RETURN 'rate_limit';
    END IF;
    RETURN NULL;
END
$$;

-- One chat message as the application reads it, with the author's current
-- display fields (or those stored with the message when the author is gone).
CREATE OR REPLACE FUNCTION internal.message_json(m public.chat_messages) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
    SELECT jsonb_build_object(
        'id', m.id,
        'room_id', m.room_id,
        'user_id', m.user_id,
        'content', m.content,
        'reply_to_id', m.reply_to_id,
        'image_url', m.image_url,
        'is_system_message', m.is_system_message,
        'created_at', m.created_at,
        'user_display_name', coalesce(u.display_name, m.user_display_name),
        'user_avatar_url', coalesce(u.avatar_url, m.user_avatar_url),
        'user_role', coalesce(u.role, m.user_role),
        'user_is_verified', coalesce(u.is_verified, m.user_is_verified),
        'user_fuel_hero_badge', coalesce(u.fuel_hero_badge, m.user_fuel_hero_badge))
      FROM (SELECT 1) one
      LEFT JOIN public.users u ON u.id = m.user_id
$$;

CREATE OR REPLACE FUNCTION internal.is_blocked_by(p_author uuid, p_viewer uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
    SELECT p_viewer IS NOT NULL AND EXISTS (
        SELECT 1 FROM public.user_blocks b
         WHERE b.blocker_id = p_viewer AND b.blocked_id = p_author
           AND (b.expires_at IS NULL OR b.expires_at > now()))
$$;

-- Server-side work of the server function "loyalty-sync" (called by the
-- gateway as service_role): fills a card's zero percentages from its
-- programme's defaults and stamps the sync time.
CREATE OR REPLACE FUNCTION internal.loyalty_sync(p_user_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    n integer;
BEGIN
    UPDATE public.user_loyalty_cards c SET
        discount_percent = CASE WHEN c.discount_percent = 0 THEN p.default_discount_percent ELSE c.discount_percent END,
        cashback_percent = CASE WHEN c.cashback_percent = 0 THEN p.default_cashback_percent ELSE c.cashback_percent END,
        program_name = p.name,
        last_synced_at = now()
      FROM public.loyalty_programs p
     WHERE p.id = c.program_id AND c.user_id = p_user_id;
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN jsonb_build_object('ok', true, 'cards_synced', n);
END
$$;

REVOKE ALL ON FUNCTION internal.require_uid(), internal.message_json(public.chat_messages),
    internal.is_blocked_by(uuid, uuid), internal.loyalty_sync(uuid),
    internal.report_refusal(uuid, text, text), internal.serialize_guard(text, uuid) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION internal.loyalty_sync(uuid) TO service_role;

-- ------------------------------------------------------ trusted contacts ---

-- Stores the caller's whole list of trusted contacts (at most 50; each an
-- object with id, name, phone and an optional note; other entries and keys
-- are dropped) and answers {"trusted_contacts": [...]} as stored.
CREATE FUNCTION public.rpc_save_trusted_contacts(p_contacts jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid     uuid := internal.require_uid();
    cleaned jsonb;
BEGIN
    IF p_contacts IS NULL OR jsonb_typeof(p_contacts) = 'null' THEN
        p_contacts := '[]'::jsonb;
    END IF;
    IF jsonb_typeof(p_contacts) <> 'array' THEN
        RAISE EXCEPTION 'invalid_contacts' USING ERRCODE = '22023', DETAIL = 'p_contacts must be a JSON array.';
    END IF;
    IF jsonb_array_length(p_contacts) > 50 THEN
        RAISE EXCEPTION 'too_many_contacts' USING ERRCODE = '22023', DETAIL = 'At most 50 trusted contacts.';
    END IF;
    SELECT coalesce(jsonb_agg(jsonb_strip_nulls(jsonb_build_object(
               'id', coalesce(left(nullif(btrim(e ->> 'id'), ''), 64), gen_random_uuid()::text),
               'name', left(btrim(coalesce(e ->> 'name', '')), 120),
               'phone', left(btrim(coalesce(e ->> 'phone', '')), 40),
               'note', left(nullif(btrim(e ->> 'note'), ''), 300))) ORDER BY ord), '[]'::jsonb)
      INTO cleaned
      FROM jsonb_array_elements(p_contacts) WITH ORDINALITY AS t(e, ord)
     WHERE jsonb_typeof(e) = 'object';
    UPDATE public.users SET trusted_contacts = cleaned WHERE id = uid;
    RETURN jsonb_build_object('trusted_contacts', cleaned);
END
$$;

-- ------------------------------------------------------------- stations ---

-- Station rows inside a box, as the table stores them; at most p_limit
-- (1..5000, default 3000), most recently updated first.
CREATE FUNCTION public.bot_get_stations_in_bbox(
    p_min_lat double precision, p_min_lng double precision,
    p_max_lat double precision, p_max_lng double precision,
    p_country_code text DEFAULT NULL, p_limit integer DEFAULT 3000) RETURNS jsonb
LANGUAGE plpgsql STABLE
SET search_path = public, pg_temp
AS $$
DECLARE
    lim integer := least(greatest(coalesce(p_limit, 3000), 1), 5000);
    cc  text := upper(nullif(btrim(p_country_code), ''));
    res jsonb;
BEGIN
    IF p_min_lat IS NULL OR p_min_lng IS NULL OR p_max_lat IS NULL OR p_max_lng IS NULL THEN
        RAISE EXCEPTION 'invalid_bounds' USING ERRCODE = '22023', DETAIL = 'All four bounds are required.';
    END IF;
    SELECT coalesce(jsonb_agg(to_jsonb(s) ORDER BY s.last_updated_at DESC NULLS LAST, s.id), '[]'::jsonb)
      INTO res
      FROM (SELECT * FROM public.stations st
             WHERE st.latitude BETWEEN least(p_min_lat, p_max_lat) AND greatest(p_min_lat, p_max_lat)
               AND st.longitude BETWEEN least(p_min_lng, p_max_lng) AND greatest(p_min_lng, p_max_lng)
               AND (cc IS NULL OR upper(st.country_code) = cc)
             ORDER BY st.last_updated_at DESC NULLS LAST, st.id
             LIMIT lim) s;
    RETURN res;
END
$$;

-- Names of the country chat rooms, by two-letter code.
CREATE TABLE IF NOT EXISTS internal.country_names (
    code text PRIMARY KEY CHECK (code ~ '^[A-Z]{2}$'),
    name text NOT NULL
);
INSERT INTO internal.country_names (code, name) VALUES
    ('RU', 'Россия'), ('BY', 'Беларусь'), ('KZ', 'Казахстан'), ('AM', 'Армения'), ('AZ', 'Азербайджан'),
    ('GE', 'Грузия'), ('KG', 'Киргизия'), ('UZ', 'Узбекистан'), ('TJ', 'Таджикистан'), ('TM', 'Туркмения'),
    ('MD', 'Молдавия'), ('MN', 'Монголия'), ('FI', 'Финляндия'), ('EE', 'Эстония'), ('LV', 'Латвия'),
    ('LT', 'Литва'), ('TR', 'Турция'), ('CN', 'Китай')
ON CONFLICT (code) DO NOTHING;
REVOKE ALL ON internal.country_names FROM PUBLIC;

-- Prepares a country for the map: makes sure its country chat room exists
-- (for a signed-in caller) and answers what the backend holds for it.
CREATE FUNCTION public.bot_load_country_pack(
    p_country_code text, p_country_name_en text DEFAULT NULL, p_country_flag text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    cc    text := upper(btrim(p_country_code));
    cname text := left(nullif(btrim(p_country_name_en), ''), 80);
    rid   uuid;
    n     integer;
BEGIN
    IF cc IS NULL OR cc !~ '^[A-Z]{2}$' THEN
        RAISE EXCEPTION 'invalid_country_code' USING ERRCODE = '22023', DETAIL = 'A two-letter country code is required.';
    END IF;
    SELECT count(*) INTO n FROM public.stations WHERE upper(country_code) = cc;
    SELECT id INTO rid FROM public.chat_rooms WHERE room_type = 'country' AND country_code = cc;
    -- A room is opened only for a country the station data covers, and its
    -- name comes from the fixed list of countries (else the code): never
    -- from the caller's text.
    IF rid IS NULL AND auth.uid() IS NOT NULL AND n > 0 THEN
        INSERT INTO public.chat_rooms (name, room_type, country_code)
        VALUES (coalesce((SELECT c.name FROM internal.country_names c WHERE c.code = cc), cc), 'country', cc)
        ON CONFLICT (country_code) WHERE room_type = 'country' DO NOTHING
        RETURNING id INTO rid;
        IF rid IS NULL THEN
            SELECT id INTO rid FROM public.chat_rooms WHERE room_type = 'country' AND country_code = cc;
        END IF;
    END IF;
    RETURN jsonb_build_object(
        'ok', true,
        'country_code', cc,
        'country_name_en', cname,
        'country_flag', left(nullif(btrim(p_country_flag), ''), 16),
        'stations_count', n,
        'room_id', rid);
END
$$;

-- Stations within radius_km (0.01..200, default 5) of the point, nearest
-- first, at most limit_count (1..100, default 10); each row is the station
-- row plus distance_meters.
CREATE FUNCTION public.get_nearby_stations(
    user_lat double precision, user_lng double precision,
    radius_km double precision DEFAULT 5, limit_count integer DEFAULT 10) RETURNS jsonb
LANGUAGE plpgsql STABLE
SET search_path = public, pg_temp
AS $$
DECLARE
    r    double precision := least(greatest(coalesce(get_nearby_stations.radius_km, 5), 0.01), 200);
    n    integer := least(greatest(coalesce(get_nearby_stations.limit_count, 10), 1), 100);
    dlat double precision;
    dlng double precision;
    res  jsonb;
BEGIN
    IF user_lat IS NULL OR user_lng IS NULL THEN
        RAISE EXCEPTION 'invalid_position' USING ERRCODE = '22023', DETAIL = 'user_lat and user_lng are required.';
    END IF;
    dlat := r / 111.0;
    dlng := r / (111.0 * greatest(cos(radians(user_lat)), 0.01));
    SELECT coalesce(jsonb_agg(to_jsonb(x.s) || jsonb_build_object('distance_meters', round(x.d::numeric, 1))
                              ORDER BY x.d), '[]'::jsonb)
      INTO res
      FROM (SELECT st AS s, internal.distance_m(user_lat, user_lng, st.latitude, st.longitude) AS d
              FROM public.stations st
             WHERE st.latitude BETWEEN user_lat - dlat AND user_lat + dlat
               AND st.longitude BETWEEN user_lng - dlng AND user_lng + dlng
               AND internal.distance_m(user_lat, user_lng, st.latitude, st.longitude) <= r * 1000
             ORDER BY d
             LIMIT n) x;
    RETURN res;
END
$$;

-- Files a report about a station. Answers {"ok": true, "error": null,
-- "report_id"} or {"error": "already_reported" | "station_not_found" |
-- "invalid_reason" | "invalid_details_length" | "rate_limit"}.
CREATE FUNCTION public.bot_report_station(
    p_reporter_id text, p_station_id text, p_reason text, p_details text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid     uuid := internal.require_uid();
    sid     uuid := internal.try_uuid(p_station_id);
    v_reason  text := internal.clean_reason(p_reason);
    v_details text := nullif(btrim(p_details), '');
    refusal text;
    rid     uuid;
BEGIN
    PERFORM internal.check_self(p_reporter_id, uid, 'p_reporter_id');
    IF sid IS NULL OR NOT EXISTS (SELECT 1 FROM public.stations WHERE id = sid) THEN
        RETURN jsonb_build_object('error', 'station_not_found');
    END IF;
    refusal := internal.report_refusal(uid, v_reason, v_details);
    IF refusal IS NOT NULL THEN
        RETURN jsonb_build_object('error', refusal);
    END IF;
    INSERT INTO public.reports (reporter_id, reported_station_id, reason, details)
    VALUES (uid, sid, v_reason, v_details)
    ON CONFLICT (reporter_id, reported_station_id) WHERE reported_station_id IS NOT NULL DO NOTHING
    RETURNING id INTO rid;
    IF rid IS NULL THEN
        RETURN jsonb_build_object('error', 'already_reported');
    END IF;
    RETURN jsonb_build_object('ok', true, 'error', NULL, 'report_id', rid);
END
$$;

-- Published board prices, newest first, the rows of one station together:
-- [{"station_id","station_name","brand","city","country_code","fuel_type",
--   "price","currency","published_at"}], at most p_limit (1..200).
CREATE FUNCTION public.rpc_public_board_prices(p_limit integer DEFAULT 24) RETURNS jsonb
LANGUAGE sql STABLE
SET search_path = public, pg_temp
AS $$
    SELECT coalesce(jsonb_agg(jsonb_build_object(
               'station_id', x.station_id,
               'station_name', x.name,
               'brand', x.brand,
               'city', x.city,
               'country_code', x.country_code,
               'fuel_type', x.fuel_type,
               'price', x.price,
               'currency', x.currency,
               'published_at', x.published_at)
             ORDER BY x.station_published DESC, x.station_id, x.fuel_type), '[]'::jsonb)
      FROM (SELECT sp.station_id, s.name, s.brand, s.city, s.country_code, sp.fuel_type, sp.price,
                   sp.currency, sp.published_at,
                   max(sp.published_at) OVER (PARTITION BY sp.station_id) AS station_published
              FROM public.station_prices sp JOIN public.stations s ON s.id = sp.station_id
             WHERE sp.is_published
             ORDER BY station_published DESC, sp.station_id, sp.fuel_type
             LIMIT least(greatest(coalesce(p_limit, 24), 1), 200)) x
$$;

-- Counts one more confirmation of a station's current status by the caller
-- (one per caller and station in 15 minutes). Answers {"station_id",
-- "confirmation_count", "status_confidence", "latest_status",
-- "last_confirmed_at", "already_confirmed"}; an unknown station raises
-- "station_not_found".
CREATE FUNCTION public.confirm_station_status(p_station_id text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid     uuid := internal.require_uid();
    sid     uuid := internal.try_uuid(p_station_id);
    st      public.stations%ROWTYPE;
    already boolean;
BEGIN
    SELECT * INTO st FROM public.stations WHERE id = sid FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'station_not_found' USING DETAIL = 'No station has this id.';
    END IF;
    already := EXISTS (SELECT 1 FROM public.station_confirmations
                        WHERE station_id = sid AND user_id = uid AND created_at > now() - interval '15 minutes');
    IF NOT already THEN
        INSERT INTO public.station_confirmations (station_id, user_id, status) VALUES (sid, uid, st.latest_status);
        UPDATE public.stations SET
            confirmation_count = confirmation_count + 1,
            last_confirmed_at = now(),
            status_confidence = internal.station_confidence(sid)
         WHERE id = sid
        RETURNING * INTO st;
    END IF;
    RETURN jsonb_build_object(
        'station_id', st.id,
        'confirmation_count', st.confirmation_count,
        'status_confidence', st.status_confidence,
        'latest_status', st.latest_status,
        'last_confirmed_at', st.last_confirmed_at,
        'already_confirmed', already);
END
$$;

-- ---------------------------------------------------------------- posts ---

-- Files a report about a fuel post; replies as bot_report_station, with
-- "post_not_found" for an unknown post.
CREATE FUNCTION public.bot_report_post(
    p_reporter_id text, p_post_id text, p_reason text, p_details text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid     uuid := internal.require_uid();
    pid     uuid := internal.try_uuid(p_post_id);
    v_reason  text := internal.clean_reason(p_reason);
    v_details text := nullif(btrim(p_details), '');
    refusal text;
    rid     uuid;
BEGIN
    PERFORM internal.check_self(p_reporter_id, uid, 'p_reporter_id');
    IF pid IS NULL OR NOT EXISTS (SELECT 1 FROM public.posts WHERE id = pid AND NOT is_hidden) THEN
        RETURN jsonb_build_object('error', 'post_not_found');
    END IF;
    refusal := internal.report_refusal(uid, v_reason, v_details);
    IF refusal IS NOT NULL THEN
        RETURN jsonb_build_object('error', refusal);
    END IF;
    INSERT INTO public.reports (reporter_id, reported_post_id, reason, details)
    VALUES (uid, pid, v_reason, v_details)
    ON CONFLICT (reporter_id, reported_post_id) WHERE reported_post_id IS NOT NULL DO NOTHING
    RETURNING id INTO rid;
    IF rid IS NULL THEN
        RETURN jsonb_build_object('error', 'already_reported');
    END IF;
    RETURN jsonb_build_object('ok', true, 'error', NULL, 'report_id', rid);
END
$$;

-- ----------------------------------------------------------------- chat ---

-- The rooms the caller sees: every active public room and the caller's
-- direct rooms; the global room first, then by last activity. Each row is
-- the room plus "last_message_preview" and "unread_count" (messages of
-- others after the caller's read mark; 0 in rooms the caller never opened).
-- A direct room is named after the other member.
CREATE FUNCTION public.bot_get_chat_rooms_meta() RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid uuid := auth.uid();
    res jsonb;
BEGIN
    SELECT coalesce(jsonb_agg(row_json ORDER BY is_global DESC, activity DESC NULLS LAST, created_at DESC), '[]'::jsonb)
      INTO res
      FROM (
        SELECT (to_jsonb(r) - 'direct_key' - 'last_message_preview')
                 || jsonb_build_object(
                        'name', CASE WHEN r.room_type = 'direct'
                                     THEN coalesce((SELECT nullif(btrim(u.display_name), '')
                                                      FROM public.chat_room_members o JOIN public.users u ON u.id = o.user_id
                                                     WHERE o.room_id = r.id AND o.user_id <> uid LIMIT 1), r.name)
                                     ELSE r.name END,
                        'last_message_preview', r.last_message_preview,
                        'unread_count', CASE
                            WHEN mem.user_id IS NULL THEN 0
                            ELSE (SELECT count(*) FROM public.chat_messages m
                                   WHERE m.room_id = r.id AND NOT m.is_hidden AND m.user_id <> uid
                                     AND (mem.last_read_at IS NULL OR m.created_at > mem.last_read_at)
                                     AND NOT internal.is_blocked_by(m.user_id, uid))
                        END) AS row_json,
               r.room_type = 'global' AS is_global,
               coalesce(r.last_message_at, r.created_at) AS activity,
               r.created_at
          FROM public.chat_rooms r
          LEFT JOIN public.chat_room_members mem ON mem.room_id = r.id AND mem.user_id = uid
         WHERE r.is_active AND (r.room_type <> 'direct' OR mem.user_id IS NOT NULL)
      ) q;
    RETURN res;
END
$$;

-- A room's visible messages, newest first: p_limit (1..200, default 50)
-- from p_offset. Messages of users the caller has blocked are left out.
CREATE FUNCTION public.bot_get_room_messages(
    p_room_id text, p_limit integer DEFAULT 50, p_offset integer DEFAULT 0) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid uuid := auth.uid();
    rid uuid := internal.try_uuid(p_room_id);
    res jsonb;
BEGIN
    IF rid IS NULL OR NOT EXISTS (SELECT 1 FROM public.chat_rooms WHERE id = rid) THEN
        RAISE EXCEPTION 'room_not_found' USING DETAIL = 'No chat room has this id.';
    END IF;
    IF NOT internal.can_read_room(rid, uid) THEN
        IF uid IS NULL THEN
            RAISE EXCEPTION 'auth_required' USING ERRCODE = '42501', DETAIL = 'Sign in to read this room.';
        END IF;
        RAISE EXCEPTION 'forbidden' USING ERRCODE = '42501', DETAIL = 'This room is private.';
    END IF;
    SELECT coalesce(jsonb_agg(internal.message_json(m) ORDER BY m.created_at DESC, m.id DESC), '[]'::jsonb)
      INTO res
      FROM (SELECT * FROM public.chat_messages cm
             WHERE cm.room_id = rid AND NOT cm.is_hidden
               AND NOT internal.is_blocked_by(cm.user_id, uid)
             ORDER BY cm.created_at DESC, cm.id DESC
             LIMIT least(greatest(coalesce(p_limit, 50), 1), 200)
            OFFSET least(greatest(coalesce(p_offset, 0), 0), 100000)) m;
    RETURN res;
END
$$;

-- Sends a message after the guards, in this order: "room_not_found",
-- "forbidden" (a direct room of others), "banned" (an active ban in the
-- room or in every room), "invalid_content_length" (1..1000 characters after
-- trimming), "links_not_allowed" (web addresses, except for staff), "flood"
-- (5 messages in 10 s or 20 in a minute), "duplicate" (the same text in the
-- same room within 2 minutes). Answers the stored message as
-- bot_get_room_messages does.
CREATE FUNCTION public.bot_send_message_guarded(
    p_room_id text, p_content text, p_reply_to_id text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid     uuid := internal.require_uid();
    rid     uuid := internal.try_uuid(p_room_id);
    room    public.chat_rooms%ROWTYPE;
    v_content text := btrim(p_content);
    v_guard text;
    reply   uuid := internal.try_uuid(p_reply_to_id);
    ban_end timestamptz;
    msg     public.chat_messages%ROWTYPE;
BEGIN
    SELECT * INTO room FROM public.chat_rooms WHERE id = rid AND is_active;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'room_not_found' USING DETAIL = 'No open chat room has this id.';
    END IF;
    IF room.room_type = 'direct' AND NOT internal.is_room_member(rid, uid) THEN
        RAISE EXCEPTION 'forbidden' USING ERRCODE = '42501', DETAIL = 'This room is private.';
    END IF;

    SELECT CASE WHEN bool_or(b.expires_at IS NULL) THEN 'infinity'::timestamptz ELSE max(b.expires_at) END
      INTO ban_end
      FROM public.chat_room_bans b
     WHERE b.user_id = uid AND (b.room_id = rid OR b.room_id IS NULL)
       AND (b.expires_at IS NULL OR b.expires_at > now())
    HAVING count(*) > 0;
    IF ban_end IS NOT NULL THEN
        RAISE EXCEPTION 'banned' USING DETAIL = CASE WHEN ban_end = 'infinity'
            THEN 'Sending to this room is blocked.'
            ELSE 'Sending to this room is blocked until ' || to_char(ban_end AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI') || ' UTC.' END;
    END IF;

    -- The checks read the text as it looks (guard_text): full-width or stylised letters and
    -- invisible characters cannot hide a link or make a repeat look new, nor can Greek or
    -- Cyrillic look-alikes or ideographic full stops (fold_lookalikes) hide one. The text is
    -- stored as sent.
    v_guard := btrim(internal.guard_text(v_content));
    IF v_content IS NULL OR char_length(v_content) NOT BETWEEN 1 AND 1000 OR v_guard = '' THEN
        RAISE EXCEPTION 'invalid_content_length' USING DETAIL = 'A message holds 1 to 1000 characters.';
    END IF;
    IF NOT internal.is_staff(uid)
       AND (SELECT bool_or(t ~* '(https?://|www\.|t\.me/|\m[a-z0-9][a-z0-9-]*\.(ru|com|net|org|su|io|me|info|biz|рф)(/|\M))')
              FROM unnest(ARRAY[v_guard, internal.fold_lookalikes(v_guard)]) AS t) THEN
        RAISE EXCEPTION 'links_not_allowed' USING DETAIL = 'Web addresses cannot be posted in chat.';
    END IF;
    PERFORM internal.serialize_guard('chat_messages', uid);
    IF (SELECT count(*) FROM public.chat_messages WHERE user_id = uid AND created_at > now() - interval '10 seconds') >= 5
       OR (SELECT count(*) FROM public.chat_messages WHERE user_id = uid AND created_at > now() - interval '1 minute') >= 20 THEN
        RAISE EXCEPTION 'flood' USING DETAIL = 'Too many messages; wait a few seconds.';
    END IF;
    IF EXISTS (SELECT 1 FROM public.chat_messages
                WHERE user_id = uid AND room_id = rid AND NOT is_hidden
                  AND created_at > now() - interval '2 minutes'
                  AND internal.repeat_key(chat_messages.content) = internal.repeat_key(v_content)) THEN
        RAISE EXCEPTION 'duplicate' USING DETAIL = 'The same message was just sent to this room.';
    END IF;
    IF reply IS NOT NULL AND NOT EXISTS (SELECT 1 FROM public.chat_messages WHERE id = reply AND room_id = rid) THEN
        reply := NULL;
    END IF;

    INSERT INTO public.chat_messages (room_id, user_id, content, reply_to_id)
    VALUES (rid, uid, v_content, reply)
    RETURNING * INTO msg;

    INSERT INTO public.chat_room_members (room_id, user_id, last_read_at, last_read_message_id)
    VALUES (rid, uid, msg.created_at, msg.id)
    ON CONFLICT (room_id, user_id) DO UPDATE
        SET last_read_at = greatest(coalesce(chat_room_members.last_read_at, EXCLUDED.last_read_at), EXCLUDED.last_read_at),
            last_read_message_id = EXCLUDED.last_read_message_id;

    RETURN internal.message_json(msg);
END
$$;

-- Moves the caller's read mark in a room to the given message (or to now
-- when none is given); the mark never moves back. Answers {"ok": true,
-- "room_id", "last_read_at", "unread_count"}.
CREATE FUNCTION public.bot_mark_room_read(p_room_id text, p_last_read_message_id text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid    uuid := internal.require_uid();
    rid    uuid := internal.try_uuid(p_room_id);
    mid    uuid := internal.try_uuid(p_last_read_message_id);
    v_at   timestamptz;
    mark   timestamptz;
    unread integer;
BEGIN
    IF rid IS NULL OR NOT EXISTS (SELECT 1 FROM public.chat_rooms WHERE id = rid) THEN
        RAISE EXCEPTION 'room_not_found' USING DETAIL = 'No chat room has this id.';
    END IF;
    IF NOT internal.can_read_room(rid, uid) THEN
        RAISE EXCEPTION 'forbidden' USING ERRCODE = '42501', DETAIL = 'This room is private.';
    END IF;
    SELECT created_at INTO v_at FROM public.chat_messages WHERE id = mid AND room_id = rid;
    IF v_at IS NULL THEN
        mid := NULL;
        v_at := now();
    END IF;
    INSERT INTO public.chat_room_members (room_id, user_id, last_read_at, last_read_message_id)
    VALUES (rid, uid, v_at, mid)
    ON CONFLICT (room_id, user_id) DO UPDATE
        SET last_read_message_id = CASE
                WHEN chat_room_members.last_read_at IS NULL OR EXCLUDED.last_read_at >= chat_room_members.last_read_at
                THEN coalesce(EXCLUDED.last_read_message_id, chat_room_members.last_read_message_id)
                ELSE chat_room_members.last_read_message_id END,
            last_read_at = greatest(coalesce(chat_room_members.last_read_at, EXCLUDED.last_read_at), EXCLUDED.last_read_at)
    RETURNING last_read_at INTO mark;
    SELECT count(*) INTO unread FROM public.chat_messages
     WHERE room_id = rid AND NOT is_hidden AND user_id <> uid AND created_at > mark;
    RETURN jsonb_build_object('ok', true, 'room_id', rid, 'last_read_at', mark, 'unread_count', unread);
END
$$;

-- Removes a message from the room (it stays stored, hidden, for
-- moderation). Authors delete their own; staff any. Answers {"ok": true,
-- "id"}; raises "message_not_found" or "forbidden".
CREATE FUNCTION public.bot_delete_message(p_message_id text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid uuid := internal.require_uid();
    mid uuid := internal.try_uuid(p_message_id);
    m   public.chat_messages%ROWTYPE;
BEGIN
    SELECT * INTO m FROM public.chat_messages WHERE id = mid AND NOT is_hidden;
    IF NOT FOUND OR NOT internal.can_read_room(m.room_id, uid) THEN
        RAISE EXCEPTION 'message_not_found' USING DETAIL = 'No visible message has this id.';
    END IF;
    IF m.user_id <> uid AND NOT internal.is_staff(uid) THEN
        RAISE EXCEPTION 'forbidden' USING ERRCODE = '42501', DETAIL = 'Only the author or a moderator may delete a message.';
    END IF;
    UPDATE public.chat_messages SET is_hidden = true, deleted_at = now() WHERE id = mid;
    RETURN jsonb_build_object('ok', true, 'id', mid);
END
$$;

-- Bans or blocks a user. Staff (administrators, moderators) ban from the
-- given room, or from every room when no room is given; a member of a
-- direct room bans the other member from that room; anyone else gets a
-- personal block (the blocked user's messages disappear for the caller
-- only). p_duration as "7d" (default 7 days, "permanent" for no end).
-- Answers {"ok": true, "scope": "global" | "room" | "personal", "user_id",
-- "room_id", "expires_at"}; raises "invalid_target_user", "room_not_found",
-- "invalid_duration" or "forbidden".
CREATE FUNCTION public.bot_ban_user(
    p_user_id text, p_room_id text DEFAULT NULL, p_banned_by text DEFAULT NULL,
    p_reason text DEFAULT NULL, p_duration text DEFAULT '7d') RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid    uuid := internal.require_uid();
    target uuid := internal.try_uuid(p_user_id);
    rid    uuid;
    room   public.chat_rooms%ROWTYPE;
    dur    interval := internal.parse_duration(p_duration);
    ends   timestamptz;
    v_reason text := left(nullif(btrim(p_reason), ''), 120);
    scope  text;
BEGIN
    PERFORM internal.check_self(p_banned_by, uid, 'p_banned_by');
    IF target IS NULL OR target = uid OR NOT EXISTS (SELECT 1 FROM public.users WHERE id = target) THEN
        RAISE EXCEPTION 'invalid_target_user' USING DETAIL = 'The user to ban does not exist or is the caller.';
    END IF;
    IF nullif(btrim(p_room_id), '') IS NOT NULL THEN
        rid := internal.try_uuid(p_room_id);
        SELECT * INTO room FROM public.chat_rooms WHERE id = rid;
        IF NOT FOUND THEN
            RAISE EXCEPTION 'room_not_found' USING DETAIL = 'No chat room has this id.';
        END IF;
    END IF;
    ends := now() + dur;

    IF internal.is_staff(uid) THEN
        IF internal.is_admin(target) AND NOT internal.is_admin(uid) THEN
            RAISE EXCEPTION 'invalid_target_user' USING DETAIL = 'An administrator cannot be banned by a moderator.';
        END IF;
        INSERT INTO public.chat_room_bans (room_id, user_id, banned_by, reason, expires_at)
        VALUES (rid, target, uid, v_reason, ends);
        scope := CASE WHEN rid IS NULL THEN 'global' ELSE 'room' END;
    ELSIF rid IS NOT NULL AND room.room_type = 'direct' AND internal.is_room_member(rid, uid) THEN
        INSERT INTO public.chat_room_bans (room_id, user_id, banned_by, reason, expires_at)
        VALUES (rid, target, uid, v_reason, ends);
        scope := 'room';
    ELSE
        INSERT INTO public.user_blocks (blocker_id, blocked_id, reason, expires_at)
        VALUES (uid, target, v_reason, ends)
        ON CONFLICT (blocker_id, blocked_id) DO UPDATE
            SET reason = EXCLUDED.reason, expires_at = EXCLUDED.expires_at, created_at = now();
        scope := 'personal';
    END IF;
    RETURN jsonb_build_object('ok', true, 'scope', scope, 'user_id', target, 'room_id', rid, 'expires_at', ends);
END
$$;

-- Reports a chat message the caller can see. Answers {"ok": true, "error":
-- null, "report_id"} or {"error": "already_reported" | "message_not_found"
-- | "invalid_reason" | "invalid_details_length" | "rate_limit"}.
CREATE FUNCTION public.bot_report_message(
    p_reporter_id text, p_message_id text, p_reason text, p_details text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid     uuid := internal.require_uid();
    mid     uuid := internal.try_uuid(p_message_id);
    v_reason  text := internal.clean_reason(p_reason);
    v_details text := nullif(btrim(p_details), '');
    room    uuid;
    rid     uuid;
BEGIN
    PERFORM internal.check_self(p_reporter_id, uid, 'p_reporter_id');
    SELECT room_id INTO room FROM public.chat_messages WHERE id = mid;
    IF room IS NULL OR NOT internal.can_read_room(room, uid) THEN
        RETURN jsonb_build_object('error', 'message_not_found');
    END IF;
    IF v_reason IS NULL THEN
        RETURN jsonb_build_object('error', 'invalid_reason');
    END IF;
    IF char_length(v_details) > 1000 THEN
        RETURN jsonb_build_object('error', 'invalid_details_length');
    END IF;
    PERFORM internal.serialize_guard('chat_reports', uid);
    IF (SELECT count(*) FROM public.chat_reports WHERE reporter_id = uid AND created_at > now() - interval '1 hour') >= 30 THEN
        RETURN jsonb_build_object('error', 'rate_limit');
    END IF;
    INSERT INTO public.chat_reports (message_id, reporter_id, reason, details)
    VALUES (mid, uid, v_reason, v_details)
    ON CONFLICT (message_id, reporter_id) DO NOTHING
    RETURNING id INTO rid;
    IF rid IS NULL THEN
        RETURN jsonb_build_object('error', 'already_reported');
    END IF;
    RETURN jsonb_build_object('ok', true, 'error', NULL, 'report_id', rid);
END
$$;

-- Opens (or reopens) the direct room of the caller and another user.
-- Answers {"id", "name" (the other user's display name), "room_type":
-- "direct", "other_user_id", "created"}; raises "invalid_target_user" for
-- oneself, an unknown user or a malformed id.
CREATE FUNCTION public.bot_open_direct_room(p_other_user_id text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid     uuid := internal.require_uid();
    other   uuid := internal.try_uuid(p_other_user_id);
    o       public.users%ROWTYPE;
    dkey    text;
    rid     uuid;
    created boolean := false;
BEGIN
    SELECT * INTO o FROM public.users WHERE id = other;
    IF NOT FOUND OR other = uid THEN
        RAISE EXCEPTION 'invalid_target_user' USING DETAIL = 'A direct room needs another existing user.';
    END IF;
    dkey := least(uid::text, other::text) || ':' || greatest(uid::text, other::text);
    SELECT id INTO rid FROM public.chat_rooms WHERE direct_key = dkey;
    IF rid IS NULL THEN
        INSERT INTO public.chat_rooms (name, room_type, direct_key)
        VALUES ('Direct', 'direct', dkey)
        ON CONFLICT (direct_key) DO NOTHING
        RETURNING id INTO rid;
        created := rid IS NOT NULL;
        IF rid IS NULL THEN
            SELECT id INTO rid FROM public.chat_rooms WHERE direct_key = dkey;
        END IF;
    END IF;
    UPDATE public.chat_rooms SET is_active = true WHERE id = rid AND NOT is_active;
    INSERT INTO public.chat_room_members (room_id, user_id) VALUES (rid, uid), (rid, other)
    ON CONFLICT (room_id, user_id) DO NOTHING;
    RETURN jsonb_build_object(
        'id', rid,
        'name', coalesce(nullif(btrim(o.display_name), ''), o.username, 'Chat'),
        'room_type', 'direct',
        'other_user_id', other,
        'created', created);
END
$$;

-- ------------------------------------------------------------- roadside ---

-- Parts stores within p_radius_km (0.1..200, default 25), nearest first, at
-- most 200; only same-day delivery when asked. Each row: id, chain_code,
-- name, latitude, longitude, address, city, delivery_same_day, rating,
-- phone, website, hours_text, metadata, distance_meters.
CREATE FUNCTION public.rpc_nearby_parts_stores(
    p_lat double precision, p_lng double precision,
    p_radius_km double precision DEFAULT 25, p_same_day_only boolean DEFAULT false) RETURNS jsonb
LANGUAGE plpgsql STABLE
SET search_path = public, pg_temp
AS $$
DECLARE
    r   double precision := least(greatest(coalesce(p_radius_km, 25), 0.1), 200);
    res jsonb;
BEGIN
    IF p_lat IS NULL OR p_lng IS NULL THEN
        RAISE EXCEPTION 'invalid_position' USING ERRCODE = '22023', DETAIL = 'p_lat and p_lng are required.';
    END IF;
    SELECT coalesce(jsonb_agg(x.j ORDER BY x.d), '[]'::jsonb) INTO res
      FROM (SELECT jsonb_build_object(
                       'id', s.id, 'chain_code', s.chain_code, 'name', s.name,
                       'latitude', s.latitude, 'longitude', s.longitude,
                       'address', s.address, 'city', s.city,
                       'delivery_same_day', s.delivery_same_day, 'rating', s.rating,
                       'phone', s.phone, 'website', s.website, 'hours_text', s.hours_text,
                       'metadata', s.metadata,
                       'distance_meters', round(internal.distance_m(p_lat, p_lng, s.latitude, s.longitude)::numeric, 1)) AS j,
                   internal.distance_m(p_lat, p_lng, s.latitude, s.longitude) AS d
              FROM public.parts_stores s
             WHERE s.is_active
               AND (NOT coalesce(p_same_day_only, false) OR s.delivery_same_day)
               AND s.latitude BETWEEN p_lat - r / 111.0 AND p_lat + r / 111.0
               AND internal.distance_m(p_lat, p_lng, s.latitude, s.longitude) <= r * 1000
             ORDER BY d
             LIMIT 200) x;
    RETURN res;
END
$$;

-- Roadside places within p_radius_km (0.1..200, default 15), nearest first,
-- at most 200. p_types: a JSON array of kinds (absent or empty: every kind).
-- p_highway: only places on that highway (such as "m4"), searched at least
-- 150 km around the point. Each row: id, poi_type, name, latitude,
-- longitude, address, hours_text, phone, website, description, highway,
-- metadata, distance_meters.
CREATE FUNCTION public.rpc_nearby_roadside_poi(
    p_lat double precision, p_lng double precision, p_radius_km double precision DEFAULT 15,
    p_types jsonb DEFAULT NULL, p_highway text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql STABLE
SET search_path = public, pg_temp
AS $$
DECLARE
    r     double precision := least(greatest(coalesce(p_radius_km, 15), 0.1), 200);
    hw    text := lower(nullif(btrim(p_highway), ''));
    kinds text[];
    res   jsonb;
BEGIN
    IF p_lat IS NULL OR p_lng IS NULL THEN
        RAISE EXCEPTION 'invalid_position' USING ERRCODE = '22023', DETAIL = 'p_lat and p_lng are required.';
    END IF;
    IF p_types IS NOT NULL AND jsonb_typeof(p_types) = 'array' THEN
        SELECT array_agg(lower(btrim(e #>> '{}'))) INTO kinds
          FROM jsonb_array_elements(p_types) e WHERE jsonb_typeof(e) = 'string';
    ELSIF p_types IS NOT NULL AND jsonb_typeof(p_types) = 'string' THEN
        kinds := ARRAY[lower(btrim(p_types #>> '{}'))];
    ELSIF p_types IS NOT NULL AND jsonb_typeof(p_types) <> 'null' THEN
        RAISE EXCEPTION 'invalid_types' USING ERRCODE = '22023', DETAIL = 'p_types must be an array of texts.';
    END IF;
    IF hw IS NOT NULL THEN
        r := greatest(r, 150);
    END IF;
    SELECT coalesce(jsonb_agg(x.j ORDER BY x.d), '[]'::jsonb) INTO res
      FROM (SELECT jsonb_build_object(
                       'id', p.id, 'poi_type', p.poi_type, 'name', p.name,
                       'latitude', p.latitude, 'longitude', p.longitude,
                       'address', p.address, 'hours_text', p.hours_text, 'phone', p.phone,
                       'website', p.website, 'description', p.description, 'highway', p.highway,
                       'metadata', p.metadata,
                       'distance_meters', round(internal.distance_m(p_lat, p_lng, p.latitude, p.longitude)::numeric, 1)) AS j,
                   internal.distance_m(p_lat, p_lng, p.latitude, p.longitude) AS d
              FROM public.roadside_poi p
             WHERE p.is_active
               AND (kinds IS NULL OR cardinality(kinds) = 0 OR p.poi_type = ANY (kinds))
               AND (hw IS NULL OR lower(p.highway) = hw)
               AND p.latitude BETWEEN p_lat - r / 111.0 AND p_lat + r / 111.0
               AND internal.distance_m(p_lat, p_lng, p.latitude, p.longitude) <= r * 1000
             ORDER BY d
             LIMIT 200) x;
    RETURN res;
END
$$;

-- -------------------------------------------------------------- loyalty ---

-- The caller's personal price for a fuel at a station: the published board
-- price less the best discount of the caller's active fuel cards whose
-- programme serves the station's brand; cashback of those cards and of bank
-- cards adds to the savings. Answers {"error": null, "station_id",
-- "fuel_type", "base_price", "discount_percent", "cashback_percent",
-- "final_price", "savings", "program_code", "currency"} or {"error":
-- "auth_required" | "station_not_found" | "price_not_available"}.
CREATE FUNCTION public.rpc_price_for_you(p_station_id text, p_fuel_type text DEFAULT 'petrol_95') RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid      uuid := auth.uid();
    sid      uuid := internal.try_uuid(p_station_id);
    ft       text := coalesce(nullif(btrim(p_fuel_type), ''), 'petrol_95');
    st       public.stations%ROWTYPE;
    base     numeric;
    skey     text;
    disc     double precision := 0;
    cb       double precision := 0;
    bank_cb  double precision := 0;
    prog     text;
    v_final  numeric;
BEGIN
    IF uid IS NULL THEN
        RETURN jsonb_build_object('error', 'auth_required');
    END IF;
    SELECT * INTO st FROM public.stations WHERE id = sid;
    IF NOT FOUND THEN
        RETURN jsonb_build_object('error', 'station_not_found');
    END IF;
    SELECT price INTO base FROM public.station_prices
     WHERE station_id = sid AND fuel_type = ft AND is_published;
    IF base IS NULL THEN
        RETURN jsonb_build_object('error', 'price_not_available');
    END IF;

    skey := lower(coalesce(st.brand, '') || ' ' || st.name);
    SELECT greatest(c.discount_percent, p.default_discount_percent),
           greatest(c.cashback_percent, p.default_cashback_percent),
           p.code
      INTO disc, cb, prog
      FROM public.user_loyalty_cards c JOIN public.loyalty_programs p ON p.id = c.program_id
     WHERE c.user_id = uid AND c.is_active AND p.is_active AND p.program_type = 'fuel'
       AND EXISTS (SELECT 1 FROM unnest(p.brand_keys) k WHERE k <> '' AND strpos(skey, lower(k)) > 0)
     ORDER BY greatest(c.discount_percent, p.default_discount_percent)
              + greatest(c.cashback_percent, p.default_cashback_percent) DESC
     LIMIT 1;
    SELECT coalesce(max(greatest(c.bank_cashback_percent, c.cashback_percent, p.default_cashback_percent)), 0)
      INTO bank_cb
      FROM public.user_loyalty_cards c JOIN public.loyalty_programs p ON p.id = c.program_id
     WHERE c.user_id = uid AND c.is_active AND p.is_active AND p.program_type = 'bank';

    disc := least(coalesce(disc, 0), 50);
    cb := least(coalesce(cb, 0) + coalesce(bank_cb, 0), 50);
    v_final := round(base * (1 - disc::numeric / 100), 2);
    RETURN jsonb_build_object(
        'error', NULL,
        'station_id', sid,
        'fuel_type', ft,
        'base_price', base,
        'discount_percent', disc,
        'cashback_percent', cb,
        'final_price', v_final,
        'savings', round(base - v_final + v_final * cb::numeric / 100, 2),
        'program_code', prog,
        'currency', 'RUB');
END
$$;

-- Every procedure is callable by the request roles; each checks the caller
-- itself.
DO $$
DECLARE
    f regprocedure;
BEGIN
    FOR f IN
        SELECT p.oid::regprocedure
          FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
         WHERE n.nspname = 'public' AND p.prokind = 'f'
    LOOP
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO anon, authenticated, service_role', f);
    END LOOP;
END
$$;

-- A running gateway reloads its catalogue (tables, columns, procedures)
-- when these files are applied again by hand.
NOTIFY pgrst, 'reload schema';
