-- Checks of the development database: row rules, procedures' reply shapes
-- and refusals, counters, and realtime delivery. Run as the superuser
-- against a database where backend/sql/*.sql have been applied:
--
--   psql -X -v ON_ERROR_STOP=1 -d korvanta -f backend/sql/tests/checks.sql
--
-- Any failed check raises an exception ("check failed: ...") and psql stops
-- with a non-zero status. Part one runs in one transaction that is rolled
-- back; part two (realtime delivery) commits a scratch room and users and
-- removes them again.

\set ON_ERROR_STOP 1
\set QUIET 1
\o /dev/null
SET client_min_messages = warning;

BEGIN;

-- Runs a statement and expects it to fail with a message or SQLSTATE that
-- contains the given word.
CREATE FUNCTION pg_temp.expect_error(p_sql text, p_word text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    BEGIN
        EXECUTE p_sql;
    EXCEPTION WHEN others THEN
        IF strpos(SQLERRM, p_word) > 0 OR SQLSTATE = p_word THEN
            RETURN;
        END IF;
        RAISE EXCEPTION 'check failed: % raised "%" (%) instead of %', p_sql, SQLERRM, SQLSTATE, p_word;
    END;
    RAISE EXCEPTION 'check failed: % succeeded, expected %', p_sql, p_word;
END
$$;

CREATE FUNCTION pg_temp.ok(p_cond boolean, p_what text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF p_cond IS NOT TRUE THEN
        RAISE EXCEPTION 'check failed: %', p_what;
    END IF;
END
$$;

CREATE FUNCTION pg_temp.claims(p_uid uuid) RETURNS text
LANGUAGE sql AS $$
    SELECT set_config('request.jwt.claims',
        CASE WHEN p_uid IS NULL THEN json_build_object('role', 'anon')::text
             ELSE json_build_object('sub', p_uid, 'role', 'authenticated', 'email', 'checks@korvanta.test',
                                    'exp', 4102444800)::text END, true)
$$;

-- Fixtures: three users (A, B, an administrator), a room, a station.
INSERT INTO auth.users (id, email, raw_user_meta_data) VALUES
    ('0c000000-0000-4000-8000-00000000000a', 'Checks-A@Korvanta.Test ', '{"display_name": "Checker A", "username": "checker_a"}'),
    ('0c000000-0000-4000-8000-00000000000b', 'checks-b@korvanta.test', '{}'),
    ('0c000000-0000-4000-8000-00000000000c', 'checks-admin@korvanta.test', '{"is_admin": true, "role": "admin"}'),
    ('0c000000-0000-4000-8000-00000000000d', 'checks-d@korvanta.test', '{"display_name": "Мoдератор", "username": "support_desk"}');
UPDATE public.users SET is_admin = true WHERE id = '0c000000-0000-4000-8000-00000000000c';
INSERT INTO public.chat_rooms (id, name, room_type, country_code)
VALUES ('0c000000-0000-4000-8000-0000000000f1', 'Checks room', 'local', 'RU');
INSERT INTO public.stations (id, name, brand, latitude, longitude, city, country_code)
VALUES ('0c000000-0000-4000-8000-0000000000e1', 'Checks station', 'Lukoil', 10.5, 10.5, 'Checkville', 'RU');
INSERT INTO public.station_prices (station_id, fuel_type, price)
VALUES ('0c000000-0000-4000-8000-0000000000e1', 'petrol_95', 60.00);
INSERT INTO public.user_loyalty_cards (user_id, program_id, card_alias, discount_percent, cashback_percent)
SELECT '0c000000-0000-4000-8000-00000000000a', id, 'card', 5, 2 FROM public.loyalty_programs WHERE code = 'lukoil';

-- The sign-up trigger made the profile rows: lower-cased e-mail, display
-- name and user name from the metadata, defaults elsewhere, no roles or
-- flags from the metadata.
SELECT pg_temp.ok((SELECT email = 'checks-a@korvanta.test' AND display_name = 'Checker A' AND username = 'checker_a'
                          AND role = 'user' AND fuel_hero_badge = 'novice' AND posts_count = 0
                          AND alert_radius_km = 5 AND NOT is_system_demo AND trusted_contacts = '[]'
                     FROM public.users WHERE id = '0c000000-0000-4000-8000-00000000000a'), 'profile row of a new user');
SELECT pg_temp.ok((SELECT display_name LIKE 'Водитель %' AND NOT is_admin AND role = 'user'
                     FROM public.users WHERE id = '0c000000-0000-4000-8000-00000000000b'), 'default display name, metadata grants no role');
SELECT pg_temp.ok((SELECT display_name LIKE 'Водитель %' AND username IS NULL
                     FROM public.users WHERE id = '0c000000-0000-4000-8000-00000000000d'), 'staff names from sign-up metadata are dropped');

-- ------------------------------------------------------------ anonymous ---
SET LOCAL ROLE anon;
SELECT pg_temp.claims(NULL);

SELECT pg_temp.ok((SELECT count(*) FROM public.stations) > 0, 'anon reads stations');
SELECT pg_temp.ok((SELECT count(*) FROM public.users) >= 3, 'anon reads public profiles');
SELECT pg_temp.expect_error('SELECT * FROM public.notifications', '42501');
SELECT pg_temp.expect_error('INSERT INTO public.posts (user_id, latitude, longitude, fuel_type, fuel_status) VALUES (''0c000000-0000-4000-8000-00000000000a'', 1, 1, ''diesel'', ''queue'')', '42501');
SELECT pg_temp.expect_error('SELECT public.confirm_station_status(''0c000000-0000-4000-8000-0000000000e1'')', 'auth_required');
SELECT pg_temp.ok(public.rpc_price_for_you('0c000000-0000-4000-8000-0000000000e1', 'petrol_95') ->> 'error' = 'auth_required',
                  'personal price refuses an anonymous caller');
SELECT pg_temp.ok(jsonb_typeof(public.bot_get_chat_rooms_meta()) = 'array', 'anon room list');

-- ------------------------------------------------------------- user A ---
RESET ROLE;
SET LOCAL ROLE authenticated;
SELECT pg_temp.claims('0c000000-0000-4000-8000-00000000000a');

DO $$
DECLARE
    n integer;
BEGIN
    PERFORM pg_temp.ok(auth.uid() = '0c000000-0000-4000-8000-00000000000a', 'auth.uid() from the claims');
    UPDATE public.users SET bio = 'mine', last_active_at = now() WHERE id = auth.uid();
    GET DIAGNOSTICS n = ROW_COUNT;
    PERFORM pg_temp.ok(n = 1, 'a user updates their own row');
    UPDATE public.users SET bio = 'not yours' WHERE id = '0c000000-0000-4000-8000-00000000000b';
    GET DIAGNOSTICS n = ROW_COUNT;
    PERFORM pg_temp.ok(n = 0, 'a user cannot update another user''s row');
    UPDATE public.users SET username = '' WHERE id = auth.uid();
    PERFORM pg_temp.ok((SELECT username IS NULL FROM public.users WHERE id = auth.uid()), 'an empty user name clears it');
END
$$;
SELECT pg_temp.expect_error('UPDATE public.users SET is_admin = true WHERE id = auth.uid()', '42501');
SELECT pg_temp.expect_error('UPDATE public.users SET hero_points = 9999 WHERE id = auth.uid()', '42501');
SELECT pg_temp.expect_error('UPDATE public.users SET username = ''alex_msk'' WHERE id = auth.uid()', 'users_username_key');
-- Staff names are refused to a user (the administrator below may take one).
SELECT pg_temp.expect_error('UPDATE public.users SET display_name = ''Администратор'' WHERE id = auth.uid()', 'reserved_name');
SELECT pg_temp.expect_error('UPDATE public.users SET username = ''korvanta_admin2'' WHERE id = auth.uid()', 'reserved_name');

-- posts: own insert with the row back, counters; another user's id refused
DO $$
DECLARE
    p public.posts%ROWTYPE;
BEGIN
    INSERT INTO public.posts (user_id, station_id, station_name, country_code, city, latitude, longitude, fuel_type,
                              fuel_status, wait_time_minutes, description, photo_urls, tanker_arrived)
    VALUES (auth.uid(), '0c000000-0000-4000-8000-0000000000e1', NULL, NULL, NULL, 10.5, 10.5, 'petrol_95',
            'queue', 15, '  long queue  ', '{}', false)
    RETURNING * INTO p;
    PERFORM pg_temp.ok(p.station_name = 'Checks station' AND p.country_code = 'RU' AND p.description = 'long queue'
                       AND p.helpful_count = 0 AND p.created_at IS NOT NULL, 'post defaults and station fields');
    PERFORM pg_temp.ok((SELECT posts_count = 1 AND hero_points = 2 FROM public.users WHERE id = auth.uid()), 'posts count and points');
    PERFORM pg_temp.ok((SELECT latest_status = 'queue' AND total_posts = 1 FROM public.stations
                         WHERE id = '0c000000-0000-4000-8000-0000000000e1'), 'a post sets the station status');
END
$$;
SELECT pg_temp.expect_error('INSERT INTO public.posts (user_id, latitude, longitude, fuel_type, fuel_status) VALUES (''0c000000-0000-4000-8000-00000000000b'', 1, 1, ''diesel'', ''queue'')', '42501');
SELECT pg_temp.expect_error('INSERT INTO public.posts (user_id, latitude, longitude, fuel_type, fuel_status, helpful_count) VALUES (auth.uid(), 1, 1, ''diesel'', ''queue'', 100)', '42501');
SELECT pg_temp.expect_error('INSERT INTO public.posts (user_id, latitude, longitude, fuel_type, fuel_status) VALUES (auth.uid(), 1, 1, ''petrol_100'', ''queue'')', 'posts_fuel_type_check');

-- notifications, cards, vehicles, proofs: own rows only
INSERT INTO public.notifications (user_id, title, body, type) VALUES (auth.uid(), 'Запрос', 'Тело', 'system');
SELECT pg_temp.expect_error('INSERT INTO public.notifications (user_id, title, type) VALUES (''0c000000-0000-4000-8000-00000000000b'', ''x'', ''system'')', '42501');
INSERT INTO public.user_vehicles (user_id, make, model, year, is_primary) VALUES (auth.uid(), 'Lada', 'Niva', 2020, true);
INSERT INTO public.user_vehicles (user_id, make, model, is_primary) VALUES (auth.uid(), 'Kia', 'Rio', true);
SELECT pg_temp.ok((SELECT count(*) FILTER (WHERE is_primary) = 1 AND count(*) = 2 FROM public.user_vehicles), 'one primary vehicle');
INSERT INTO public.fuel_hero_proofs (user_id, proof_type, file_url, external_url, note, status)
VALUES (auth.uid(), 'video_short', NULL, 'https://example.com/v', NULL, 'pending');
SELECT pg_temp.expect_error('INSERT INTO public.fuel_hero_proofs (user_id, proof_type, status) VALUES (auth.uid(), ''video_short'', ''approved'')', '42501');
DO $$
DECLARE
    n integer;
BEGIN
    UPDATE public.fuel_hero_proofs SET status = 'approved', points_awarded = 1000;
    GET DIAGNOSTICS n = ROW_COUNT;
    PERFORM pg_temp.ok(n = 0, 'a user cannot approve their own proof');
END
$$;
DO $$
DECLARE
    sid uuid;
BEGIN
    INSERT INTO public.obd_sessions (user_id, adapter_name) VALUES (auth.uid(), 'manual') RETURNING id INTO sid;
    INSERT INTO public.obd_dtc_events (session_id, user_id, dtc_code, description) VALUES (sid, auth.uid(), 'p0301', NULL);
    PERFORM pg_temp.ok((SELECT count(*) FROM public.obd_dtc_events) = 1, 'own trouble codes visible');
END
$$;

-- storage: the own folder only
INSERT INTO storage.objects (bucket_id, name, content_type, size)
VALUES ('avatars', '0c000000-0000-4000-8000-00000000000a/avatar.png', 'image/png', 10);
SELECT pg_temp.expect_error('INSERT INTO storage.objects (bucket_id, name) VALUES (''avatars'', ''0c000000-0000-4000-8000-00000000000b/avatar.png'')', '42501');
SELECT pg_temp.expect_error('INSERT INTO storage.objects (bucket_id, name) VALUES (''avatars'', ''0c000000-0000-4000-8000-00000000000a/../x.png'')', 'objects_name_check');

-- procedures: reply shapes
DO $$
DECLARE
    r jsonb;
    n integer;
BEGIN
    r := public.confirm_station_status('0c000000-0000-4000-8000-0000000000e1');
    PERFORM pg_temp.ok((r ->> 'confirmation_count')::int = 2 AND r ? 'status_confidence'
                       AND (r ->> 'already_confirmed')::boolean = false, 'confirm_station_status reply: ' || r::text);
    r := public.confirm_station_status('0c000000-0000-4000-8000-0000000000e1');
    PERFORM pg_temp.ok((r ->> 'confirmation_count')::int = 2 AND (r ->> 'already_confirmed')::boolean, 'a repeated confirmation is not counted');
    PERFORM pg_temp.expect_error('SELECT public.confirm_station_status(''not-a-uuid'')', 'station_not_found');

    r := public.get_nearby_stations(10.5, 10.501, 4.0, 1);
    PERFORM pg_temp.ok(jsonb_array_length(r) = 1 AND r -> 0 ->> 'id' = '0c000000-0000-4000-8000-0000000000e1'
                       AND r -> 0 ? 'country_code' AND r -> 0 ? 'city' AND r -> 0 ? 'name', 'get_nearby_stations reply');
    PERFORM pg_temp.ok(jsonb_array_length(public.get_nearby_stations(11.0, 11.0, 4.0, 1)) = 0, 'nothing within 4 km');

    r := public.bot_get_stations_in_bbox(10, 10, 11, 11, NULL, 3000);
    PERFORM pg_temp.ok(jsonb_array_length(r) = 1 AND r -> 0 ? 'created_at' AND r -> 0 ? 'latitude'
                       AND jsonb_typeof(r -> 0 -> 'available_fuel_types') = 'array'
                       AND jsonb_typeof(r -> 0 -> 'source_meta') = 'object', 'bot_get_stations_in_bbox reply');
    PERFORM pg_temp.ok(jsonb_array_length(public.bot_get_stations_in_bbox(10, 10, 11, 11, 'DE', 10)) = 0, 'country filter');

    r := public.rpc_public_board_prices(24);
    PERFORM pg_temp.ok(jsonb_array_length(r) BETWEEN 1 AND 24 AND r -> 0 ? 'station_id' AND r -> 0 ? 'fuel_type'
                       AND jsonb_typeof(r -> 0 -> 'price') = 'number' AND r -> 0 ? 'brand' AND r -> 0 ? 'station_name',
                       'rpc_public_board_prices reply');

    r := public.rpc_price_for_you('0c000000-0000-4000-8000-0000000000e1', 'petrol_95');
    PERFORM pg_temp.ok(r -> 'error' = 'null'::jsonb AND (r ->> 'base_price')::numeric = 60
                       AND (r ->> 'final_price')::numeric = 57.00 AND (r ->> 'savings')::numeric > 3,
                       'rpc_price_for_you reply: ' || r::text);
    PERFORM pg_temp.ok(public.rpc_price_for_you('0c000000-0000-4000-8000-0000000000e1', 'lpg') ->> 'error' = 'price_not_available',
                       'no price for a fuel without a board price');

    r := public.bot_report_station('0c000000-0000-4000-8000-00000000000a', '0c000000-0000-4000-8000-0000000000e1', 'spam', NULL);
    PERFORM pg_temp.ok(r -> 'error' = 'null'::jsonb AND r ? 'report_id', 'bot_report_station reply');
    PERFORM pg_temp.ok(public.bot_report_station(NULL, '0c000000-0000-4000-8000-0000000000e1', 'spam', 'again') ->> 'error'
                       = 'already_reported', 'a second station report');
    PERFORM pg_temp.ok(public.bot_report_station(NULL, '0c000000-0000-4000-8000-000000000000', 'spam', NULL) ->> 'error'
                       = 'station_not_found', 'unknown station');
    PERFORM pg_temp.expect_error('SELECT public.bot_report_station(''0c000000-0000-4000-8000-00000000000b'', ''0c000000-0000-4000-8000-0000000000e1'', ''spam'', NULL)', 'forbidden');

    SELECT count(*) INTO n FROM public.reports;
    PERFORM pg_temp.ok(n = 0, 'reports are hidden from a user');
    UPDATE public.reports SET status = 'dismissed';
    GET DIAGNOSTICS n = ROW_COUNT;
    PERFORM pg_temp.ok(n = 0, 'a user cannot resolve reports');

    r := public.rpc_save_trusted_contacts('[{"id": "c1", "name": " Мама ", "phone": "+7 900 000-00-00", "note": ""}, 5,
                                           {"name": "Брат", "phone": "+7 901", "note": "вечером", "extra": 1}]');
    PERFORM pg_temp.ok(jsonb_array_length(r -> 'trusted_contacts') = 2
                       AND r -> 'trusted_contacts' -> 0 = '{"id": "c1", "name": "Мама", "phone": "+7 900 000-00-00"}'
                       AND r -> 'trusted_contacts' -> 1 ->> 'note' = 'вечером'
                       AND NOT (r -> 'trusted_contacts' -> 1 ? 'extra'), 'rpc_save_trusted_contacts reply: ' || r::text);
    PERFORM pg_temp.ok((SELECT jsonb_array_length(trusted_contacts) = 2 FROM public.users WHERE id = auth.uid()),
                       'trusted contacts stored');
    PERFORM pg_temp.expect_error('SELECT public.rpc_save_trusted_contacts(''{"a": 1}'')', 'invalid_contacts');

    r := public.bot_load_country_pack('ru', NULL, NULL);
    PERFORM pg_temp.ok(r ->> 'country_code' = 'RU' AND (r ->> 'stations_count')::int > 0 AND r ? 'room_id',
                       'bot_load_country_pack reply');
    PERFORM pg_temp.expect_error('SELECT public.bot_load_country_pack(''Russia'', NULL, NULL)', 'invalid_country_code');

    r := public.rpc_nearby_parts_stores(55.7558, 37.6173, 30, false);
    PERFORM pg_temp.ok(jsonb_array_length(r) > 0 AND r -> 0 ? 'chain_code' AND r -> 0 ? 'distance_meters'
                       AND (r -> 0 ->> 'distance_meters')::float <= (r -> -1 ->> 'distance_meters')::float,
                       'rpc_nearby_parts_stores reply');
    PERFORM pg_temp.ok(NOT EXISTS (SELECT 1 FROM jsonb_array_elements(public.rpc_nearby_parts_stores(55.7558, 37.6173, 30, true)) e
                                    WHERE NOT (e ->> 'delivery_same_day')::boolean), 'same-day filter');
    r := public.rpc_nearby_roadside_poi(55.7558, 37.6173, 30, '["repair", "tire"]', NULL);
    PERFORM pg_temp.ok(jsonb_array_length(r) > 0 AND NOT EXISTS (
                           SELECT 1 FROM jsonb_array_elements(r) e WHERE e ->> 'poi_type' NOT IN ('repair', 'tire')),
                       'rpc_nearby_roadside_poi kinds');
    r := public.rpc_nearby_roadside_poi(55.52, 37.82, 15, NULL, 'm4');
    PERFORM pg_temp.ok(jsonb_array_length(r) > 0 AND NOT EXISTS (
                           SELECT 1 FROM jsonb_array_elements(r) e WHERE e ->> 'highway' <> 'm4'), 'rpc_nearby_roadside_poi highway');
END
$$;

-- votes: upsert as the client sends it, counters follow
INSERT INTO public.votes (user_id, post_id, vote_type)
SELECT auth.uid(), id, 'helpful' FROM public.posts WHERE id = 'b1000000-0000-4000-8000-000000000003'
ON CONFLICT (user_id, post_id) DO UPDATE SET user_id = EXCLUDED.user_id, post_id = EXCLUDED.post_id, vote_type = EXCLUDED.vote_type;
INSERT INTO public.votes (user_id, post_id, vote_type)
SELECT auth.uid(), id, 'not_helpful' FROM public.posts WHERE id = 'b1000000-0000-4000-8000-000000000003'
ON CONFLICT (user_id, post_id) DO UPDATE SET user_id = EXCLUDED.user_id, post_id = EXCLUDED.post_id, vote_type = EXCLUDED.vote_type;
SELECT pg_temp.ok((SELECT count(*) = 1 FROM public.votes WHERE user_id = auth.uid()), 'one vote per user and post');
SELECT pg_temp.ok((SELECT helpful_count + not_helpful_count = (SELECT count(*) FROM public.votes v WHERE v.post_id = p.id)
                     FROM public.posts p WHERE p.id = 'b1000000-0000-4000-8000-000000000003'), 'vote counters follow the votes');
SELECT pg_temp.expect_error('INSERT INTO public.comments (post_id, user_id, content) VALUES (''b1000000-0000-4000-8000-000000000003'', auth.uid(), ''   '')', 'comments_content_check');

-- chat: sending, guards, reading
DO $$
DECLARE
    r jsonb;
    i integer;
BEGIN
    r := public.bot_send_message_guarded('0c000000-0000-4000-8000-0000000000f1', '  Привет, есть АИ-95?  ', NULL);
    PERFORM pg_temp.ok(r ->> 'content' = 'Привет, есть АИ-95?' AND r ->> 'user_id' = auth.uid()::text
                       AND r ? 'created_at' AND r ->> 'user_display_name' = 'Checker A'
                       AND r ->> 'user_fuel_hero_badge' = 'novice' AND (r ->> 'user_is_verified')::boolean = false,
                       'bot_send_message_guarded reply: ' || r::text);
    PERFORM pg_temp.expect_error('SELECT public.bot_send_message_guarded(''0c000000-0000-4000-8000-0000000000f1'', ''привет, есть аи-95?'', NULL)', 'duplicate');
    PERFORM pg_temp.expect_error('SELECT public.bot_send_message_guarded(''0c000000-0000-4000-8000-0000000000f1'', ''смотри https://example.com/x'', NULL)', 'links_not_allowed');
    PERFORM pg_temp.expect_error('SELECT public.bot_send_message_guarded(''0c000000-0000-4000-8000-0000000000f1'', ''заходи на fuel-cheap.ru'', NULL)', 'links_not_allowed');
    PERFORM pg_temp.expect_error('SELECT public.bot_send_message_guarded(''0c000000-0000-4000-8000-0000000000f1'', ''   '', NULL)', 'invalid_content_length');
    PERFORM pg_temp.expect_error('SELECT public.bot_send_message_guarded(''0c000000-0000-4000-8000-0000000000f1'', repeat(''а'', 1001), NULL)', 'invalid_content_length');
    PERFORM pg_temp.expect_error('SELECT public.bot_send_message_guarded(''0c000000-0000-4000-8000-000000000000'', ''x'', NULL)', 'room_not_found');
    r := public.bot_open_direct_room('0c000000-0000-4000-8000-00000000000b');
    PERFORM pg_temp.ok(r ? 'id' AND r ->> 'name' LIKE 'Водитель %' AND r ->> 'room_type' = 'direct', 'bot_open_direct_room reply');
    PERFORM pg_temp.ok(public.bot_open_direct_room('0c000000-0000-4000-8000-00000000000b') ->> 'id' = r ->> 'id',
                       'a direct room is reused');
    PERFORM public.bot_send_message_guarded(r ->> 'id', 'лично', NULL);
    PERFORM set_config('checks.direct_room', r ->> 'id', true);
    PERFORM pg_temp.expect_error('SELECT public.bot_open_direct_room(auth.uid()::text)', 'invalid_target_user');
    PERFORM pg_temp.expect_error('SELECT public.bot_open_direct_room(''nobody'')', 'invalid_target_user');

    -- with the direct message above: five messages in these seconds
    FOR i IN 3..5 LOOP
        PERFORM public.bot_send_message_guarded('0c000000-0000-4000-8000-0000000000f1', 'сообщение ' || i, NULL);
    END LOOP;
    PERFORM pg_temp.expect_error('SELECT public.bot_send_message_guarded(''0c000000-0000-4000-8000-0000000000f1'', ''ещё одно'', NULL)', 'flood');

    r := public.bot_get_room_messages('0c000000-0000-4000-8000-0000000000f1', 100, 0);
    PERFORM pg_temp.ok(jsonb_array_length(r) = 4 AND r -> 0 ->> 'content' = 'сообщение 5' AND r -> 0 ? 'user_role' AND r -> 0 ? 'reply_to_id', 'bot_get_room_messages reply');
    PERFORM pg_temp.ok((SELECT members_count = 1 AND messages_count = 4 AND last_message_at IS NOT NULL
                          FROM public.chat_rooms WHERE id = '0c000000-0000-4000-8000-0000000000f1'), 'room counters');

    r := public.bot_get_chat_rooms_meta();
    PERFORM pg_temp.ok(r -> 0 ->> 'room_type' = 'global' AND r -> 0 ? 'unread_count' AND r -> 0 ? 'last_message_preview'
                       AND r -> 0 ? 'created_at' AND NOT (r -> 0 ? 'direct_key'), 'bot_get_chat_rooms_meta reply');

    r := public.bot_mark_room_read('0c000000-0000-4000-8000-0000000000f1', NULL);
    PERFORM pg_temp.ok((r ->> 'ok')::boolean AND (r ->> 'unread_count')::int = 0, 'bot_mark_room_read reply');

    r := public.bot_report_message(NULL, (SELECT id::text FROM public.chat_messages WHERE id = 'e1000000-0000-4000-8000-000000000002'), 'other', NULL);
    PERFORM pg_temp.ok(r -> 'error' = 'null'::jsonb, 'bot_report_message reply: ' || r::text);
    PERFORM pg_temp.ok(public.bot_report_message(NULL, 'e1000000-0000-4000-8000-000000000002', 'other', NULL) ->> 'error'
                       = 'already_reported', 'a second message report');
    PERFORM pg_temp.ok((SELECT count(*) FROM public.chat_reports) = 0, 'chat reports are hidden from a user');


    -- a regular user's ban is a personal block
    r := public.bot_ban_user('0c000000-0000-4000-8000-00000000000b', '0c000000-0000-4000-8000-0000000000f1', auth.uid()::text, 'abuse', '7d');
    PERFORM pg_temp.ok(r ->> 'scope' = 'personal', 'a user''s ban is personal: ' || r::text);
    PERFORM pg_temp.expect_error('SELECT public.bot_ban_user(''0c000000-0000-4000-8000-00000000000b'', NULL, NULL, NULL, ''7 days'')', 'invalid_duration');
    PERFORM pg_temp.expect_error('SELECT public.bot_ban_user(''0c000000-0000-4000-8000-00000000000b'', NULL, ''0c000000-0000-4000-8000-00000000000c'', NULL, ''7d'')', 'forbidden');
END
$$;

-- ------------------------------------------------------------- user B ---
RESET ROLE;
SET LOCAL ROLE authenticated;
SELECT pg_temp.claims('0c000000-0000-4000-8000-00000000000b');

SELECT pg_temp.ok((SELECT count(*) FROM public.notifications WHERE user_id = '0c000000-0000-4000-8000-00000000000a') = 0,
                  'another user''s notifications are invisible');
SELECT pg_temp.ok((SELECT count(*) FROM public.user_vehicles) = 0, 'another user''s vehicles are invisible');
SELECT pg_temp.ok((SELECT count(*) FROM public.obd_dtc_events) = 0, 'another user''s trouble codes are invisible');
SELECT pg_temp.ok((SELECT count(*) FROM public.fuel_hero_proofs) = 0, 'another user''s proofs are invisible');
SELECT pg_temp.ok((SELECT count(*) FROM public.user_loyalty_cards) = 0, 'another user''s cards are invisible');
SELECT pg_temp.ok((SELECT count(*) FROM public.chat_rooms WHERE id = current_setting('checks.direct_room')::uuid) = 1,
                  'a member sees the direct room');
SELECT pg_temp.ok(public.bot_send_message_guarded('0c000000-0000-4000-8000-0000000000f1', 'я тоже тут', NULL) ? 'id',
                  'a personal block does not stop the blocked user from sending');
DO $$
DECLARE
    n integer;
BEGIN
    DELETE FROM public.posts WHERE user_id = '0c000000-0000-4000-8000-00000000000a';
    GET DIAGNOSTICS n = ROW_COUNT;
    PERFORM pg_temp.ok(n = 0, 'a user cannot delete another user''s post');
END
$$;
SELECT pg_temp.expect_error(format('SELECT public.bot_delete_message(%L)',
    (SELECT id::text FROM public.chat_messages WHERE user_id = '0c000000-0000-4000-8000-00000000000a' LIMIT 1)), 'forbidden');

-- ----------------------------------------------------- another user C ---
RESET ROLE;
INSERT INTO auth.users (id, email) VALUES ('0c000000-0000-4000-8000-0000000000cc', 'checks-c@korvanta.test');
SET LOCAL ROLE authenticated;
SELECT pg_temp.claims('0c000000-0000-4000-8000-0000000000cc');
SELECT pg_temp.ok((SELECT count(*) FROM public.chat_rooms WHERE id = current_setting('checks.direct_room')::uuid) = 0,
                  'an outsider does not see a direct room');
SELECT pg_temp.ok((SELECT count(*) FROM public.chat_messages WHERE room_id = current_setting('checks.direct_room')::uuid) = 0,
                  'an outsider does not see direct messages');
SELECT pg_temp.expect_error(format('SELECT public.bot_get_room_messages(%L, 10, 0)', current_setting('checks.direct_room')), 'forbidden');
SELECT pg_temp.expect_error(format('SELECT public.bot_send_message_guarded(%L, ''hi'', NULL)', current_setting('checks.direct_room')), 'forbidden');

-- --------------------------------------------------------- administrator ---
RESET ROLE;
SET LOCAL ROLE authenticated;
SELECT pg_temp.claims('0c000000-0000-4000-8000-00000000000c');

UPDATE public.users SET display_name = 'Администратор проверок' WHERE id = auth.uid();
SELECT pg_temp.ok((SELECT display_name = 'Администратор проверок' FROM public.users WHERE id = auth.uid()),
                  'an administrator may carry a staff name');

DO $$
DECLARE
    rid uuid;
    n   integer;
    r   jsonb;
BEGIN
    PERFORM pg_temp.ok((SELECT count(*) FROM public.reports WHERE status = 'pending') >= 1, 'an administrator reads reports');
    SELECT id INTO rid FROM public.chat_reports WHERE message_id = 'e1000000-0000-4000-8000-000000000002';
    PERFORM pg_temp.ok(rid IS NOT NULL, 'an administrator reads chat reports');
    UPDATE public.chat_reports SET status = 'resolved', reviewed_by = '0c000000-0000-4000-8000-00000000000a' WHERE id = rid;
    GET DIAGNOSTICS n = ROW_COUNT;
    PERFORM pg_temp.ok(n = 1, 'an administrator resolves a chat report');
    PERFORM pg_temp.ok((SELECT reviewed_by = auth.uid() AND reviewed_at IS NOT NULL FROM public.chat_reports WHERE id = rid),
                       'the reviewer is the caller');
    PERFORM pg_temp.ok((SELECT is_hidden FROM public.chat_messages WHERE id = 'e1000000-0000-4000-8000-000000000002'),
                       'resolving hides the message');

    r := public.bot_ban_user('0c000000-0000-4000-8000-00000000000b', '0c000000-0000-4000-8000-0000000000f1', auth.uid()::text,
                             'moderation_action', '7d');
    PERFORM pg_temp.ok(r ->> 'scope' = 'room' AND r ? 'expires_at', 'an administrator bans from a room: ' || r::text);
END
$$;

RESET ROLE;
SET LOCAL ROLE authenticated;
SELECT pg_temp.claims('0c000000-0000-4000-8000-00000000000b');
SELECT pg_temp.expect_error('SELECT public.bot_send_message_guarded(''0c000000-0000-4000-8000-0000000000f1'', ''снова я'', NULL)', 'banned');
SELECT pg_temp.ok((SELECT count(*) FROM public.chat_messages WHERE id = 'e1000000-0000-4000-8000-000000000002') = 0,
                  'a hidden message is invisible to users');

-- ------------------------------------------------ abuse by a signed-in user ---
-- Country rooms: only for countries the station data covers, named from the
-- fixed list, never from the caller's text. Comments: one per request, a
-- per-user limit, one notification per post for a burst.
RESET ROLE;
INSERT INTO public.stations (id, name, brand, latitude, longitude, city, country_code)
VALUES ('0c000000-0000-4000-8000-0000000000e2', 'Checks station KZ', 'Helios', 43.2, 76.9, 'Almaty', 'KZ');
SET LOCAL ROLE authenticated;
SELECT pg_temp.claims('0c000000-0000-4000-8000-0000000000cc');
DO $$
DECLARE
    r    jsonb;
    post uuid;
    i    integer;
BEGIN
    r := public.bot_load_country_pack('zz', '<a href="https://evil.example">Free fuel</a>', NULL);
    PERFORM pg_temp.ok(r -> 'room_id' = 'null'::jsonb AND (r ->> 'stations_count')::int = 0,
                       'no room for a country without stations: ' || r::text);
    PERFORM pg_temp.ok(NOT EXISTS (SELECT 1 FROM public.chat_rooms WHERE country_code = 'ZZ'), 'no ZZ room stored');
    r := public.bot_load_country_pack('kz', 'Free fuel at https://evil.example', NULL);
    PERFORM pg_temp.ok((SELECT name = 'Казахстан' FROM public.chat_rooms WHERE id = (r ->> 'room_id')::uuid),
                       'a country room takes its name from the fixed list: ' || r::text);
    PERFORM pg_temp.ok((public.bot_load_country_pack('RU', NULL, NULL) ->> 'room_id')::uuid
                       = (SELECT id FROM public.chat_rooms WHERE room_type = 'country' AND country_code = 'RU'),
                       'the existing RU room is answered');

    SELECT id INTO post FROM public.posts WHERE user_id = '0c000000-0000-4000-8000-00000000000a' LIMIT 1;
    PERFORM pg_temp.expect_error(format('INSERT INTO public.comments (post_id, user_id, content) VALUES (%L, auth.uid(), ''one''), (%L, auth.uid(), ''two'')', post, post), 'too_many_rows');
    FOR i IN 1..5 LOOP
        INSERT INTO public.comments (post_id, user_id, content) VALUES (post, auth.uid(), 'комментарий ' || i);
    END LOOP;
    PERFORM pg_temp.expect_error(format('INSERT INTO public.comments (post_id, user_id, content) VALUES (%L, auth.uid(), ''шестой'')', post), 'rate_limit');
    PERFORM pg_temp.ok((SELECT comments_count FROM public.posts WHERE id = post) = 5, 'five comments stored');
    PERFORM set_config('checks.comment_post', post::text, true);
END
$$;
RESET ROLE;
SELECT pg_temp.ok((SELECT count(*) = 1 AND min(body) = 'комментарий 5' FROM public.notifications
                    WHERE user_id = '0c000000-0000-4000-8000-00000000000a' AND type = 'post_reply'
                      AND data ->> 'post_id' = current_setting('checks.comment_post')),
                  'a burst of comments makes one notification for the post''s author');

-- -------------------------------------------------------------- realtime ---
RESET ROLE;
SELECT pg_temp.ok((SELECT count(*) FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid
                    WHERE p.proname = 'notify_realtime' AND NOT t.tgisinternal
                      AND t.tgrelid IN ('public.posts'::regclass, 'public.chat_messages'::regclass)) = 2,
                  'realtime triggers on posts and chat_messages');
SELECT pg_temp.ok(internal.realtime_payload('public', 'posts', 'INSERT', '0c000000-0000-4000-8000-0000000000e1',
                                            jsonb_build_object('big', repeat('x', 9000)))::jsonb -> 'record' = 'null'::jsonb,
                  'an oversized row is announced by id');
SELECT pg_temp.ok(octet_length(internal.realtime_payload('public', 'posts', 'INSERT', '0c000000-0000-4000-8000-0000000000e1',
                                                         jsonb_build_object('big', repeat('я', 3000)))) <= 7900,
                  'multi-byte text is measured in bytes');

-- --------------------------------------------------------- private columns ---
-- The gateway masks these for everyone but the row's owner; it must be able
-- to read the list, the request roles need not.
SELECT pg_temp.ok((SELECT array_agg(column_name ORDER BY column_name) FROM internal.private_columns
                    WHERE table_name = 'users' AND owner_column = 'id')
                  = ARRAY['camera_permission_granted', 'contacts_permission_granted', 'email', 'fcm_token',
                          'location_permission_granted', 'phone', 'trusted_contacts'],
                  'private columns of users, owned by id');
SET LOCAL ROLE korvanta_gateway;
SELECT pg_temp.ok((SELECT count(*) FROM internal.private_columns) >= 7, 'the gateway reads the private columns');
RESET ROLE;
SET LOCAL ROLE anon;
SELECT pg_temp.expect_error('SELECT * FROM internal.private_columns', '42501');
RESET ROLE;

ROLLBACK;

-- ------------------------------------------------- realtime delivery ---
-- A second connection (dblink) listens on "realtime"; a committed insert of
-- a chat message must reach it with the row under "record".
-- Leftovers of an interrupted run go first.
DROP SCHEMA IF EXISTS checks_realtime CASCADE;
DELETE FROM public.chat_rooms WHERE id = '0c000000-0000-4000-8000-0000000000d2';
DELETE FROM auth.users WHERE id = '0c000000-0000-4000-8000-0000000000d1';
CREATE SCHEMA checks_realtime;
CREATE EXTENSION dblink SCHEMA checks_realtime;

SELECT checks_realtime.dblink_connect('listener', format('host=%s port=%s dbname=%s user=%s',
    split_part(current_setting('unix_socket_directories'), ',', 1), current_setting('port'),
    current_database(), current_user));
SELECT checks_realtime.dblink_exec('listener', 'LISTEN realtime');

INSERT INTO auth.users (id, email) VALUES ('0c000000-0000-4000-8000-0000000000d1', 'checks-realtime@korvanta.test');
INSERT INTO public.chat_rooms (id, name, room_type) VALUES ('0c000000-0000-4000-8000-0000000000d2', 'Checks realtime', 'local');
INSERT INTO public.chat_messages (id, room_id, user_id, content)
VALUES ('0c000000-0000-4000-8000-0000000000d3', '0c000000-0000-4000-8000-0000000000d2', '0c000000-0000-4000-8000-0000000000d1', 'live');

-- Give the listener a round trip so the notification is read.
SELECT * FROM checks_realtime.dblink('listener', 'SELECT 1') AS t(one integer);
DO $$
DECLARE
    payload jsonb;
BEGIN
    SELECT n.extra::jsonb INTO payload
      FROM checks_realtime.dblink_get_notify('listener') AS n
     WHERE n.notify_name = 'realtime' AND n.extra::jsonb ->> 'table' = 'chat_messages';
    DELETE FROM public.chat_rooms WHERE id = '0c000000-0000-4000-8000-0000000000d2';
    DELETE FROM auth.users WHERE id = '0c000000-0000-4000-8000-0000000000d1';
    IF payload IS NULL
       OR payload ->> 'schema' <> 'public' OR payload ->> 'type' <> 'INSERT'
       OR payload -> 'record' ->> 'room_id' <> '0c000000-0000-4000-8000-0000000000d2'
       OR payload -> 'record' ->> 'content' <> 'live'
       OR payload ->> 'id' <> '0c000000-0000-4000-8000-0000000000d3'
       OR NOT payload ? 'commit_timestamp' THEN
        RAISE EXCEPTION 'check failed: realtime notification of a chat message: %', payload;
    END IF;
END
$$;

SELECT checks_realtime.dblink_disconnect('listener');
DROP SCHEMA checks_realtime CASCADE;

\o
\echo 'checks passed'
