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

-- users
DROP POLICY IF EXISTS users_read_all ON public.users;
CREATE POLICY users_read_all ON public.users
    FOR SELECT TO anon, authenticated USING (true);
DROP POLICY IF EXISTS users_update_own ON public.users;
CREATE POLICY users_update_own ON public.users
    FOR UPDATE TO authenticated
    USING (id = (SELECT auth.uid())) WITH CHECK (id = (SELECT auth.uid()));

-- stations, prices, confirmations
DROP POLICY IF EXISTS stations_read_all ON public.stations;
CREATE POLICY stations_read_all ON public.stations
    FOR SELECT TO anon, authenticated USING (true);
DROP POLICY IF EXISTS station_prices_read_published ON public.station_prices;
CREATE POLICY station_prices_read_published ON public.station_prices
    FOR SELECT TO anon, authenticated USING (is_published);
DROP POLICY IF EXISTS station_confirmations_read_own ON public.station_confirmations;
CREATE POLICY station_confirmations_read_own ON public.station_confirmations
    FOR SELECT TO authenticated USING (user_id = (SELECT auth.uid()));

-- posts
DROP POLICY IF EXISTS posts_read_visible ON public.posts;
CREATE POLICY posts_read_visible ON public.posts
    FOR SELECT TO anon, authenticated
    USING (NOT is_hidden OR user_id = (SELECT auth.uid()) OR (SELECT internal.is_admin()));
DROP POLICY IF EXISTS posts_insert_own ON public.posts;
CREATE POLICY posts_insert_own ON public.posts
    FOR INSERT TO authenticated WITH CHECK (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS posts_delete_own ON public.posts;
CREATE POLICY posts_delete_own ON public.posts
    FOR DELETE TO authenticated
    USING (user_id = (SELECT auth.uid()) OR (SELECT internal.is_admin()));

-- votes
DROP POLICY IF EXISTS votes_read_all ON public.votes;
CREATE POLICY votes_read_all ON public.votes
    FOR SELECT TO anon, authenticated USING (true);
DROP POLICY IF EXISTS votes_insert_own ON public.votes;
CREATE POLICY votes_insert_own ON public.votes
    FOR INSERT TO authenticated WITH CHECK (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS votes_update_own ON public.votes;
CREATE POLICY votes_update_own ON public.votes
    FOR UPDATE TO authenticated
    USING (user_id = (SELECT auth.uid())) WITH CHECK (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS votes_delete_own ON public.votes;
CREATE POLICY votes_delete_own ON public.votes
    FOR DELETE TO authenticated USING (user_id = (SELECT auth.uid()));

-- comments
DROP POLICY IF EXISTS comments_read_all ON public.comments;
CREATE POLICY comments_read_all ON public.comments
    FOR SELECT TO anon, authenticated USING (true);
DROP POLICY IF EXISTS comments_insert_own ON public.comments;
CREATE POLICY comments_insert_own ON public.comments
    FOR INSERT TO authenticated WITH CHECK (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS comments_update_own ON public.comments;
CREATE POLICY comments_update_own ON public.comments
    FOR UPDATE TO authenticated
    USING (user_id = (SELECT auth.uid())) WITH CHECK (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS comments_delete_own ON public.comments;
CREATE POLICY comments_delete_own ON public.comments
    FOR DELETE TO authenticated
    USING (user_id = (SELECT auth.uid()) OR (SELECT internal.is_admin()));

-- reports (posts and stations): administrators only
DROP POLICY IF EXISTS reports_admin_read ON public.reports;
CREATE POLICY reports_admin_read ON public.reports
    FOR SELECT TO authenticated USING ((SELECT internal.is_admin()));
DROP POLICY IF EXISTS reports_admin_update ON public.reports;
CREATE POLICY reports_admin_update ON public.reports
    FOR UPDATE TO authenticated
    USING ((SELECT internal.is_admin())) WITH CHECK ((SELECT internal.is_admin()));

-- notifications: the owner only
DROP POLICY IF EXISTS notifications_read_own ON public.notifications;
CREATE POLICY notifications_read_own ON public.notifications
    FOR SELECT TO authenticated USING (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS notifications_insert_own ON public.notifications;
CREATE POLICY notifications_insert_own ON public.notifications
    FOR INSERT TO authenticated WITH CHECK (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS notifications_update_own ON public.notifications;
CREATE POLICY notifications_update_own ON public.notifications
    FOR UPDATE TO authenticated
    USING (user_id = (SELECT auth.uid())) WITH CHECK (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS notifications_delete_own ON public.notifications;
CREATE POLICY notifications_delete_own ON public.notifications
    FOR DELETE TO authenticated USING (user_id = (SELECT auth.uid()));

-- account requests: filed by the owner, read by the owner and administrators
DROP POLICY IF EXISTS consent_withdrawal_requests_insert_own ON public.consent_withdrawal_requests;
CREATE POLICY consent_withdrawal_requests_insert_own ON public.consent_withdrawal_requests
    FOR INSERT TO authenticated WITH CHECK (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS consent_withdrawal_requests_read_own ON public.consent_withdrawal_requests;
CREATE POLICY consent_withdrawal_requests_read_own ON public.consent_withdrawal_requests
    FOR SELECT TO authenticated
    USING (user_id = (SELECT auth.uid()) OR (SELECT internal.is_admin()));
DROP POLICY IF EXISTS account_deletion_requests_insert_own ON public.account_deletion_requests;
CREATE POLICY account_deletion_requests_insert_own ON public.account_deletion_requests
    FOR INSERT TO authenticated WITH CHECK (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS account_deletion_requests_read_own ON public.account_deletion_requests;
CREATE POLICY account_deletion_requests_read_own ON public.account_deletion_requests
    FOR SELECT TO authenticated
    USING (user_id = (SELECT auth.uid()) OR (SELECT internal.is_admin()));

-- chat rooms and messages
DROP POLICY IF EXISTS chat_rooms_read ON public.chat_rooms;
CREATE POLICY chat_rooms_read ON public.chat_rooms
    FOR SELECT TO anon, authenticated USING (internal.can_read_room(id));
DROP POLICY IF EXISTS chat_room_members_read_own ON public.chat_room_members;
CREATE POLICY chat_room_members_read_own ON public.chat_room_members
    FOR SELECT TO authenticated USING (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS chat_messages_read ON public.chat_messages;
CREATE POLICY chat_messages_read ON public.chat_messages
    FOR SELECT TO anon, authenticated
    USING ((NOT is_hidden AND internal.can_read_room(room_id)) OR (SELECT internal.is_admin()));
DROP POLICY IF EXISTS chat_room_bans_read ON public.chat_room_bans;
CREATE POLICY chat_room_bans_read ON public.chat_room_bans
    FOR SELECT TO authenticated
    USING (user_id = (SELECT auth.uid()) OR (SELECT internal.is_staff()));
DROP POLICY IF EXISTS user_blocks_own ON public.user_blocks;
CREATE POLICY user_blocks_own ON public.user_blocks
    FOR ALL TO authenticated
    USING (blocker_id = (SELECT auth.uid())) WITH CHECK (blocker_id = (SELECT auth.uid()));

-- chat reports: administrators only
DROP POLICY IF EXISTS chat_reports_admin_read ON public.chat_reports;
CREATE POLICY chat_reports_admin_read ON public.chat_reports
    FOR SELECT TO authenticated USING ((SELECT internal.is_admin()));
DROP POLICY IF EXISTS chat_reports_admin_update ON public.chat_reports;
CREATE POLICY chat_reports_admin_update ON public.chat_reports
    FOR UPDATE TO authenticated
    USING ((SELECT internal.is_admin())) WITH CHECK ((SELECT internal.is_admin()));

-- fuel hero
DROP POLICY IF EXISTS fuel_hero_proofs_read_own ON public.fuel_hero_proofs;
CREATE POLICY fuel_hero_proofs_read_own ON public.fuel_hero_proofs
    FOR SELECT TO authenticated
    USING (user_id = (SELECT auth.uid()) OR (SELECT internal.is_admin()));
DROP POLICY IF EXISTS fuel_hero_proofs_insert_own ON public.fuel_hero_proofs;
CREATE POLICY fuel_hero_proofs_insert_own ON public.fuel_hero_proofs
    FOR INSERT TO authenticated
    WITH CHECK (user_id = (SELECT auth.uid()) AND status = 'pending');
DROP POLICY IF EXISTS fuel_hero_proofs_admin_review ON public.fuel_hero_proofs;
CREATE POLICY fuel_hero_proofs_admin_review ON public.fuel_hero_proofs
    FOR UPDATE TO authenticated
    USING ((SELECT internal.is_admin())) WITH CHECK ((SELECT internal.is_admin()));
DROP POLICY IF EXISTS fuel_hero_materials_read_active ON public.fuel_hero_materials;
CREATE POLICY fuel_hero_materials_read_active ON public.fuel_hero_materials
    FOR SELECT TO anon, authenticated USING (is_active OR (SELECT internal.is_admin()));

-- loyalty
DROP POLICY IF EXISTS loyalty_programs_read_all ON public.loyalty_programs;
CREATE POLICY loyalty_programs_read_all ON public.loyalty_programs
    FOR SELECT TO anon, authenticated USING (true);
DROP POLICY IF EXISTS user_loyalty_cards_own ON public.user_loyalty_cards;
CREATE POLICY user_loyalty_cards_own ON public.user_loyalty_cards
    FOR ALL TO authenticated
    USING (user_id = (SELECT auth.uid())) WITH CHECK (user_id = (SELECT auth.uid()));

-- vehicles and OBD
DROP POLICY IF EXISTS user_vehicles_own ON public.user_vehicles;
CREATE POLICY user_vehicles_own ON public.user_vehicles
    FOR ALL TO authenticated
    USING (user_id = (SELECT auth.uid())) WITH CHECK (user_id = (SELECT auth.uid()));
DROP POLICY IF EXISTS obd_sessions_own ON public.obd_sessions;
CREATE POLICY obd_sessions_own ON public.obd_sessions
    FOR ALL TO authenticated
    USING (user_id = (SELECT auth.uid()))
    WITH CHECK (
        user_id = (SELECT auth.uid())
        AND (vehicle_id IS NULL OR EXISTS (
            SELECT 1 FROM public.user_vehicles v WHERE v.id = vehicle_id AND v.user_id = (SELECT auth.uid())))
    );
DROP POLICY IF EXISTS obd_dtc_events_own ON public.obd_dtc_events;
CREATE POLICY obd_dtc_events_own ON public.obd_dtc_events
    FOR ALL TO authenticated
    USING (user_id = (SELECT auth.uid()))
    WITH CHECK (
        user_id = (SELECT auth.uid())
        AND EXISTS (SELECT 1 FROM public.obd_sessions s WHERE s.id = session_id AND s.user_id = (SELECT auth.uid()))
    );

-- roadside
DROP POLICY IF EXISTS parts_stores_read_active ON public.parts_stores;
CREATE POLICY parts_stores_read_active ON public.parts_stores
    FOR SELECT TO anon, authenticated USING (is_active);
DROP POLICY IF EXISTS roadside_poi_read_active ON public.roadside_poi;
CREATE POLICY roadside_poi_read_active ON public.roadside_poi
    FOR SELECT TO anon, authenticated USING (is_active);
