-- Table privileges and row rules of schema public.
--
-- Reads: anyone (anon too) reads the public tables: stations and their
-- published prices, posts, votes, comments, public chat rooms and their
-- messages, users' public profiles, loyalty programmes, fuel-hero materials,
-- parts stores and roadside places. Private rows (notifications, proofs,
-- loyalty cards, vehicles, OBD sessions and trouble codes, account requests)
-- are visible to their owner only; reports and chat reports to administrators
-- only.
--
-- Writes: a user writes only their own rows. Privileges are granted per
-- column where a table holds values that only the backend may set (counters,
-- flags, points, review results), so a client that tries to set them is
-- refused (42501) instead of silently succeeding. Chat messages, reports,
-- bans and room membership are written only through the stored procedures.

SET client_min_messages = warning;

-- ------------------------------------------------------------- helpers ---

GRANT USAGE ON SCHEMA internal TO anon, authenticated, service_role;

-- Administrator: may moderate reports.
CREATE OR REPLACE FUNCTION internal.is_admin(p_uid uuid DEFAULT auth.uid()) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
    SELECT coalesce((SELECT u.is_admin OR u.role = 'admin' FROM public.users u WHERE u.id = p_uid), false)
$$;

-- Staff: administrators and moderators; may ban in chat rooms and delete
-- other people's messages.
CREATE OR REPLACE FUNCTION internal.is_staff(p_uid uuid DEFAULT auth.uid()) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
    SELECT coalesce((SELECT u.is_admin OR u.role IN ('admin', 'moderator') FROM public.users u WHERE u.id = p_uid), false)
$$;

CREATE OR REPLACE FUNCTION internal.is_room_member(p_room_id uuid, p_uid uuid DEFAULT auth.uid()) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
    SELECT p_uid IS NOT NULL AND EXISTS (
        SELECT 1 FROM public.chat_room_members m WHERE m.room_id = p_room_id AND m.user_id = p_uid)
$$;

-- Who may read a room and its messages: every active room but direct ones,
-- which only their two members (and administrators) see.
CREATE OR REPLACE FUNCTION internal.can_read_room(p_room_id uuid, p_uid uuid DEFAULT auth.uid()) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
    SELECT EXISTS (
        SELECT 1 FROM public.chat_rooms r
        WHERE r.id = p_room_id
          AND (
              (r.room_type <> 'direct' AND r.is_active)
              OR internal.is_room_member(r.id, p_uid)
              OR internal.is_admin(p_uid)
          ))
$$;

REVOKE ALL ON FUNCTION internal.is_admin(uuid), internal.is_staff(uuid),
    internal.is_room_member(uuid, uuid), internal.can_read_room(uuid, uuid) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION internal.is_admin(uuid), internal.is_staff(uuid),
    internal.is_room_member(uuid, uuid), internal.can_read_room(uuid, uuid)
    TO anon, authenticated, service_role;

-- ---------------------------------------------------------- privileges ---

-- Start from nothing so that re-running the file also removes privileges
-- that an older version granted.
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC, anon, authenticated;
GRANT ALL ON ALL TABLES IN SCHEMA public TO service_role;
GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO anon, authenticated, service_role;

-- Readable by everyone (the row rules below narrow some of them).
GRANT SELECT ON
    public.users, public.stations, public.station_prices, public.posts, public.votes,
    public.comments, public.chat_rooms, public.chat_messages, public.loyalty_programs,
    public.fuel_hero_materials, public.parts_stores, public.roadside_poi
TO anon, authenticated;

-- Readable by signed-in users only; the row rules keep each to its owner
-- (or to administrators).
GRANT SELECT ON
    public.station_confirmations, public.reports, public.notifications,
    public.consent_withdrawal_requests, public.account_deletion_requests,
    public.chat_room_members, public.chat_room_bans, public.user_blocks,
    public.chat_reports, public.fuel_hero_proofs, public.user_loyalty_cards,
    public.user_vehicles, public.obd_sessions, public.obd_dtc_events
TO authenticated;

-- users: the profile fields a user edits; counters, roles and flags are the
-- backend's. Trusted contacts are saved through rpc_save_trusted_contacts.
GRANT UPDATE (display_name, username, bio, avatar_url, last_active_at, fcm_token,
              preferred_locale, alert_radius_km, country_code, profile_visibility,
              location_permission_granted, camera_permission_granted,
              contacts_permission_granted)
    ON public.users TO authenticated;

GRANT INSERT (user_id, station_id, station_name, country_code, city, latitude, longitude,
              fuel_type, fuel_status, wait_time_minutes, description, photo_urls,
              tanker_arrived, fuel_limit_liters)
    ON public.posts TO authenticated;
GRANT DELETE ON public.posts TO authenticated;

-- An upsert with merge-duplicates updates every column it sends.
GRANT INSERT (user_id, post_id, vote_type), UPDATE (user_id, post_id, vote_type)
    ON public.votes TO authenticated;
GRANT DELETE ON public.votes TO authenticated;

GRANT INSERT (post_id, user_id, content), UPDATE (content) ON public.comments TO authenticated;
GRANT DELETE ON public.comments TO authenticated;

GRANT UPDATE (status, reviewed_by) ON public.reports TO authenticated;
GRANT UPDATE (status, reviewed_by) ON public.chat_reports TO authenticated;

GRANT INSERT (user_id, type, title, body, data), UPDATE (is_read) ON public.notifications TO authenticated;
GRANT DELETE ON public.notifications TO authenticated;

GRANT INSERT (user_id, email, preferred_locale, reason) ON public.consent_withdrawal_requests TO authenticated;
GRANT INSERT (user_id, email, preferred_locale, reason) ON public.account_deletion_requests TO authenticated;

GRANT INSERT (user_id, proof_type, file_url, external_url, note, status) ON public.fuel_hero_proofs TO authenticated;
GRANT UPDATE (status, points_awarded) ON public.fuel_hero_proofs TO authenticated;

GRANT INSERT (user_id, program_id, card_alias, discount_percent, cashback_percent,
              bank_cashback_percent, metadata, is_active),
      UPDATE (card_alias, discount_percent, cashback_percent, bank_cashback_percent,
              metadata, is_active)
    ON public.user_loyalty_cards TO authenticated;
GRANT DELETE ON public.user_loyalty_cards TO authenticated;

GRANT INSERT (user_id, make, model, year, vin, odometer_km, is_primary),
      UPDATE (make, model, year, vin, odometer_km, is_primary)
    ON public.user_vehicles TO authenticated;
GRANT DELETE ON public.user_vehicles TO authenticated;

GRANT INSERT (user_id, vehicle_id, adapter_name, started_at, ended_at), UPDATE (ended_at)
    ON public.obd_sessions TO authenticated;
GRANT DELETE ON public.obd_sessions TO authenticated;

GRANT INSERT (session_id, user_id, dtc_code, description) ON public.obd_dtc_events TO authenticated;
GRANT DELETE ON public.obd_dtc_events TO authenticated;

GRANT DELETE ON public.user_blocks TO authenticated;

-- ----------------------------------------------------------- row rules ---

DO $$
DECLARE
    t text;
BEGIN
    FOR t IN SELECT tablename FROM pg_tables WHERE schemaname = 'public' LOOP
        EXECUTE format('ALTER TABLE public.%I ENABLE ROW LEVEL SECURITY', t);
    END LOOP;
END
$$;

-- (Re)creates the row rule p_name on the table public.p_table: for p_command
-- (SELECT, INSERT, UPDATE, DELETE or ALL) to p_roles, with p_using and
-- p_check as its USING and WITH CHECK expressions (null: none). It lives only
-- while this file is applied.
CREATE OR REPLACE FUNCTION pg_temp.row_rule(p_table text, p_name text, p_command text, p_roles text,
                                            p_using text, p_check text DEFAULT NULL) RETURNS void
LANGUAGE plpgsql
AS $$
BEGIN
    EXECUTE format('DROP POLICY IF EXISTS %I ON public.%I', p_name, p_table);
    EXECUTE format('CREATE POLICY %I ON public.%I FOR %s TO %s', p_name, p_table, p_command, p_roles)
        || coalesce(' USING (' || p_using || ')', '')
        || coalesce(' WITH CHECK (' || p_check || ')', '');
END
$$;

-- The rules several tables share, each named after its table
-- ("votes_read_all", ...).

-- Readable by everyone.
SELECT pg_temp.row_rule(t, t || '_read_all', 'SELECT', 'anon, authenticated', 'true')
FROM unnest(ARRAY['users', 'stations', 'votes', 'comments', 'loyalty_programs']) AS t;
SELECT pg_temp.row_rule(t, t || '_read_active', 'SELECT', 'anon, authenticated', 'is_active')
FROM unnest(ARRAY['parts_stores', 'roadside_poi']) AS t;

-- The owner's rows: read, filed, changed (kept by the owner) and deleted by
-- the owner; some also read by administrators, some also deleted by them.
SELECT pg_temp.row_rule(t, t || '_read_own', 'SELECT', 'authenticated', 'user_id = (SELECT auth.uid())')
FROM unnest(ARRAY['station_confirmations', 'notifications', 'chat_room_members']) AS t;
SELECT pg_temp.row_rule(t, t || '_read_own', 'SELECT', 'authenticated',
                        'user_id = (SELECT auth.uid()) OR (SELECT internal.is_admin())')
FROM unnest(ARRAY['consent_withdrawal_requests', 'account_deletion_requests', 'fuel_hero_proofs']) AS t;
SELECT pg_temp.row_rule(t, t || '_insert_own', 'INSERT', 'authenticated', NULL, 'user_id = (SELECT auth.uid())')
FROM unnest(ARRAY['posts', 'votes', 'comments', 'notifications', 'consent_withdrawal_requests',
                  'account_deletion_requests']) AS t;
SELECT pg_temp.row_rule(t, t || '_update_own', 'UPDATE', 'authenticated',
                        'user_id = (SELECT auth.uid())', 'user_id = (SELECT auth.uid())')
FROM unnest(ARRAY['votes', 'comments', 'notifications']) AS t;
SELECT pg_temp.row_rule(t, t || '_delete_own', 'DELETE', 'authenticated', 'user_id = (SELECT auth.uid())')
FROM unnest(ARRAY['votes', 'notifications']) AS t;
SELECT pg_temp.row_rule(t, t || '_delete_own', 'DELETE', 'authenticated',
                        'user_id = (SELECT auth.uid()) OR (SELECT internal.is_admin())')
FROM unnest(ARRAY['posts', 'comments']) AS t;
-- Every command at once.
SELECT pg_temp.row_rule(t, t || '_own', 'ALL', 'authenticated',
                        'user_id = (SELECT auth.uid())', 'user_id = (SELECT auth.uid())')
FROM unnest(ARRAY['user_loyalty_cards', 'user_vehicles']) AS t;

-- Reports (of posts and stations, of chat messages): administrators only.
SELECT pg_temp.row_rule(t, t || '_admin_read', 'SELECT', 'authenticated', '(SELECT internal.is_admin())')
FROM unnest(ARRAY['reports', 'chat_reports']) AS t;
SELECT pg_temp.row_rule(t, t || '_admin_update', 'UPDATE', 'authenticated',
                        '(SELECT internal.is_admin())', '(SELECT internal.is_admin())')
FROM unnest(ARRAY['reports', 'chat_reports']) AS t;

-- The rules of one table each.

-- users: their own profile row
SELECT pg_temp.row_rule('users', 'users_update_own', 'UPDATE', 'authenticated',
                        'id = (SELECT auth.uid())', 'id = (SELECT auth.uid())');

-- station prices: the published ones
SELECT pg_temp.row_rule('station_prices', 'station_prices_read_published', 'SELECT', 'anon, authenticated',
                        'is_published');

-- posts: hidden ones only to their author and administrators
SELECT pg_temp.row_rule('posts', 'posts_read_visible', 'SELECT', 'anon, authenticated',
                        'NOT is_hidden OR user_id = (SELECT auth.uid()) OR (SELECT internal.is_admin())');

-- chat rooms and messages
SELECT pg_temp.row_rule('chat_rooms', 'chat_rooms_read', 'SELECT', 'anon, authenticated',
                        'internal.can_read_room(id)');
SELECT pg_temp.row_rule('chat_messages', 'chat_messages_read', 'SELECT', 'anon, authenticated',
                        '(NOT is_hidden AND internal.can_read_room(room_id)) OR (SELECT internal.is_admin())');
SELECT pg_temp.row_rule('chat_room_bans', 'chat_room_bans_read', 'SELECT', 'authenticated',
                        'user_id = (SELECT auth.uid()) OR (SELECT internal.is_staff())');
SELECT pg_temp.row_rule('user_blocks', 'user_blocks_own', 'ALL', 'authenticated',
                        'blocker_id = (SELECT auth.uid())', 'blocker_id = (SELECT auth.uid())');

-- fuel hero: proofs filed as pending, reviewed by administrators
SELECT pg_temp.row_rule('fuel_hero_proofs', 'fuel_hero_proofs_insert_own', 'INSERT', 'authenticated', NULL,
                        'user_id = (SELECT auth.uid()) AND status = ''pending''');
SELECT pg_temp.row_rule('fuel_hero_proofs', 'fuel_hero_proofs_admin_review', 'UPDATE', 'authenticated',
                        '(SELECT internal.is_admin())', '(SELECT internal.is_admin())');
SELECT pg_temp.row_rule('fuel_hero_materials', 'fuel_hero_materials_read_active', 'SELECT', 'anon, authenticated',
                        'is_active OR (SELECT internal.is_admin())');

-- OBD: sessions of the user's own vehicles, trouble codes of their own sessions
SELECT pg_temp.row_rule('obd_sessions', 'obd_sessions_own', 'ALL', 'authenticated',
                        'user_id = (SELECT auth.uid())',
                        'user_id = (SELECT auth.uid())
                         AND (vehicle_id IS NULL OR EXISTS (
                             SELECT 1 FROM public.user_vehicles v
                             WHERE v.id = vehicle_id AND v.user_id = (SELECT auth.uid())))');
SELECT pg_temp.row_rule('obd_dtc_events', 'obd_dtc_events_own', 'ALL', 'authenticated',
                        'user_id = (SELECT auth.uid())',
                        'user_id = (SELECT auth.uid())
                         AND EXISTS (SELECT 1 FROM public.obd_sessions s
                                     WHERE s.id = session_id AND s.user_id = (SELECT auth.uid()))');
