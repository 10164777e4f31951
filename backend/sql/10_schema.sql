-- Tables of the application's data (schema public).
--
-- Column names, keys and foreign-key names are the ones the application's
-- selects and embeds use (for example reports_reporter_id_fkey). Each table
-- that the application embeds from another has exactly one foreign key to it
-- unless the embeds name the key, so that an embed by table name is never
-- ambiguous. Helpers that row rules and procedures share live in the schema
-- "internal", which the gateway does not expose.

SET client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS internal;

-- ---------------------------------------------------------------- users ---

CREATE TABLE IF NOT EXISTS public.users (
    id                          uuid PRIMARY KEY
                                CONSTRAINT users_id_fkey REFERENCES auth.users (id) ON DELETE CASCADE,
    email                       text,
    phone                       text,
    display_name                text,
    username                    text CONSTRAINT users_username_key UNIQUE,
    avatar_url                  text,
    bio                         text,
    role                        text NOT NULL DEFAULT 'user',
    fuel_hero_badge             text NOT NULL DEFAULT 'novice',
    rating                      double precision NOT NULL DEFAULT 0,
    posts_count                 integer NOT NULL DEFAULT 0,
    helpful_count               integer NOT NULL DEFAULT 0,
    country_code                text DEFAULT 'RU',
    is_system_demo              boolean NOT NULL DEFAULT false,
    profile_visibility          text NOT NULL DEFAULT 'public',
    is_verified                 boolean NOT NULL DEFAULT false,
    created_at                  timestamptz NOT NULL DEFAULT now(),
    updated_at                  timestamptz,
    last_active_at              timestamptz,
    fcm_token                   text,
    preferred_locale            text DEFAULT 'ru',
    alert_radius_km             double precision NOT NULL DEFAULT 5,
    is_admin                    boolean NOT NULL DEFAULT false,
    hero_points                 integer NOT NULL DEFAULT 0,
    fuel_hero_points            integer NOT NULL DEFAULT 0,
    bonus_points                integer NOT NULL DEFAULT 0,
    weekly_streak               integer NOT NULL DEFAULT 0,
    weekly_reports_count        integer NOT NULL DEFAULT 0,
    location_permission_granted boolean,
    camera_permission_granted   boolean,
    contacts_permission_granted boolean,
    trusted_contacts            jsonb NOT NULL DEFAULT '[]'::jsonb,
    CONSTRAINT users_role_check CHECK (role IN ('user', 'moderator', 'business', 'admin')),
    CONSTRAINT users_fuel_hero_badge_check CHECK (fuel_hero_badge IN ('novice', 'contributor', 'expert', 'legend')),
    CONSTRAINT users_profile_visibility_check CHECK (profile_visibility IN ('public', 'private')),
    CONSTRAINT users_display_name_length_check CHECK (display_name IS NULL OR char_length(display_name) <= 80),
    CONSTRAINT users_username_format_check CHECK (username IS NULL OR username ~ '^[A-Za-z0-9_.]{3,32}$'),
    CONSTRAINT users_bio_length_check CHECK (bio IS NULL OR char_length(bio) <= 500),
    CONSTRAINT users_avatar_url_length_check CHECK (avatar_url IS NULL OR char_length(avatar_url) <= 1024),
    CONSTRAINT users_alert_radius_check CHECK (alert_radius_km > 0 AND alert_radius_km <= 500),
    CONSTRAINT users_trusted_contacts_check CHECK (jsonb_typeof(trusted_contacts) = 'array')
);
CREATE INDEX IF NOT EXISTS users_last_active_idx ON public.users (last_active_at DESC);
CREATE INDEX IF NOT EXISTS users_hero_points_idx ON public.users (hero_points DESC);

-- ------------------------------------------------------------- stations ---

CREATE TABLE IF NOT EXISTS public.stations (
    id                   uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    name                 text NOT NULL,
    brand                text,
    latitude             double precision NOT NULL,
    longitude            double precision NOT NULL,
    address              text,
    city                 text,
    country_code         text DEFAULT 'RU',
    phone_number         text,
    is_verified          boolean NOT NULL DEFAULT false,
    is_featured          boolean NOT NULL DEFAULT false,
    business_account_id  uuid,
    available_fuel_types text[] NOT NULL DEFAULT '{}',
    latest_status        text,
    latest_wait_minutes  integer,
    source_meta          jsonb NOT NULL DEFAULT '{}'::jsonb,
    avg_rating           double precision NOT NULL DEFAULT 0,
    total_posts          integer NOT NULL DEFAULT 0,
    last_updated_at      timestamptz,
    confirmation_count   integer NOT NULL DEFAULT 0,
    status_confidence    text,
    last_confirmed_at    timestamptz,
    created_at           timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT stations_position_check CHECK (latitude BETWEEN -90 AND 90 AND longitude BETWEEN -180 AND 180),
    CONSTRAINT stations_latest_status_check CHECK (latest_status IS NULL OR latest_status IN ('available', 'queue', 'empty', 'unknown')),
    CONSTRAINT stations_status_confidence_check CHECK (status_confidence IS NULL OR status_confidence IN ('low', 'medium', 'high')),
    CONSTRAINT stations_source_meta_check CHECK (jsonb_typeof(source_meta) = 'object')
);
CREATE INDEX IF NOT EXISTS stations_position_idx ON public.stations (latitude, longitude);
CREATE INDEX IF NOT EXISTS stations_country_name_idx ON public.stations (country_code, name DESC);

-- Prices that stations publish on their price boards.
CREATE TABLE IF NOT EXISTS public.station_prices (
    id           uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    station_id   uuid NOT NULL CONSTRAINT station_prices_station_id_fkey REFERENCES public.stations (id) ON DELETE CASCADE,
    fuel_type    text NOT NULL,
    price        numeric(8, 2) NOT NULL,
    currency     text NOT NULL DEFAULT 'RUB',
    is_published boolean NOT NULL DEFAULT true,
    published_at timestamptz NOT NULL DEFAULT now(),
    created_at   timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT station_prices_station_fuel_key UNIQUE (station_id, fuel_type),
    CONSTRAINT station_prices_fuel_type_check CHECK (fuel_type IN ('petrol_92', 'petrol_95', 'diesel', 'super_diesel', 'kerosene', 'lpg', 'cng', 'ev_charging')),
    CONSTRAINT station_prices_price_check CHECK (price > 0)
);
CREATE INDEX IF NOT EXISTS station_prices_published_idx ON public.station_prices (published_at DESC) WHERE is_published;

-- One row per confirmation of a station's status (confirm_station_status).
CREATE TABLE IF NOT EXISTS public.station_confirmations (
    id         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    station_id uuid NOT NULL CONSTRAINT station_confirmations_station_id_fkey REFERENCES public.stations (id) ON DELETE CASCADE,
    user_id    uuid NOT NULL CONSTRAINT station_confirmations_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    status     text,
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS station_confirmations_station_idx ON public.station_confirmations (station_id, created_at DESC);
CREATE INDEX IF NOT EXISTS station_confirmations_user_idx ON public.station_confirmations (user_id, created_at DESC);

-- ---------------------------------------------------------------- posts ---

CREATE TABLE IF NOT EXISTS public.posts (
    id                uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id           uuid NOT NULL CONSTRAINT posts_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    station_id        uuid CONSTRAINT posts_station_id_fkey REFERENCES public.stations (id) ON DELETE SET NULL,
    station_name      text,
    latitude          double precision NOT NULL,
    longitude         double precision NOT NULL,
    fuel_type         text NOT NULL,
    fuel_status       text NOT NULL,
    wait_time_minutes integer,
    description       text,
    photo_urls        text[] NOT NULL DEFAULT '{}',
    tanker_arrived    boolean NOT NULL DEFAULT false,
    fuel_limit_liters integer,
    helpful_count     integer NOT NULL DEFAULT 0,
    not_helpful_count integer NOT NULL DEFAULT 0,
    comments_count    integer NOT NULL DEFAULT 0,
    is_verified       boolean NOT NULL DEFAULT false,
    is_business_post  boolean NOT NULL DEFAULT false,
    is_hidden         boolean NOT NULL DEFAULT false,
    country_code      text,
    city              text,
    created_at        timestamptz NOT NULL DEFAULT clock_timestamp(),
    expires_at        timestamptz DEFAULT now() + interval '24 hours',
    CONSTRAINT posts_position_check CHECK (latitude BETWEEN -90 AND 90 AND longitude BETWEEN -180 AND 180),
    CONSTRAINT posts_fuel_type_check CHECK (fuel_type IN ('petrol_92', 'petrol_95', 'diesel', 'super_diesel', 'kerosene', 'lpg', 'cng', 'ev_charging')),
    CONSTRAINT posts_fuel_status_check CHECK (fuel_status IN ('available', 'queue', 'empty', 'unknown')),
    CONSTRAINT posts_wait_time_check CHECK (wait_time_minutes IS NULL OR wait_time_minutes BETWEEN 0 AND 1440),
    CONSTRAINT posts_fuel_limit_check CHECK (fuel_limit_liters IS NULL OR fuel_limit_liters BETWEEN 1 AND 1000),
    CONSTRAINT posts_description_length_check CHECK (description IS NULL OR char_length(description) <= 1000),
    CONSTRAINT posts_station_name_length_check CHECK (station_name IS NULL OR char_length(station_name) <= 200),
    CONSTRAINT posts_photo_urls_count_check CHECK (coalesce(array_length(photo_urls, 1), 0) <= 10)
);
CREATE INDEX IF NOT EXISTS posts_created_idx ON public.posts (created_at DESC);
CREATE INDEX IF NOT EXISTS posts_country_created_idx ON public.posts (country_code, created_at DESC);
CREATE INDEX IF NOT EXISTS posts_user_idx ON public.posts (user_id, created_at DESC);
CREATE INDEX IF NOT EXISTS posts_station_idx ON public.posts (station_id, created_at DESC);

CREATE TABLE IF NOT EXISTS public.votes (
    id         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id    uuid NOT NULL CONSTRAINT votes_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    post_id    uuid NOT NULL CONSTRAINT votes_post_id_fkey REFERENCES public.posts (id) ON DELETE CASCADE,
    vote_type  text NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz,
    CONSTRAINT votes_user_id_post_id_key UNIQUE (user_id, post_id),
    CONSTRAINT votes_vote_type_check CHECK (vote_type IN ('helpful', 'not_helpful'))
);
CREATE INDEX IF NOT EXISTS votes_post_idx ON public.votes (post_id);

-- A post's author hears of a voter's "helpful" once, however often the voter switches back.
CREATE TABLE IF NOT EXISTS internal.vote_notices (
    voter_id   uuid NOT NULL REFERENCES public.users (id) ON DELETE CASCADE,
    post_id    uuid NOT NULL REFERENCES public.posts (id) ON DELETE CASCADE,
    created_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (voter_id, post_id)
);
CREATE INDEX IF NOT EXISTS vote_notices_post_idx ON internal.vote_notices (post_id);
-- Every vote cast or changed by a signed-in user in the last hour, for the vote rate limit.
CREATE TABLE IF NOT EXISTS internal.vote_events (
    user_id    uuid NOT NULL REFERENCES public.users (id) ON DELETE CASCADE,
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS vote_events_user_idx ON internal.vote_events (user_id, created_at);

CREATE TABLE IF NOT EXISTS public.comments (
    id         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    post_id    uuid NOT NULL CONSTRAINT comments_post_id_fkey REFERENCES public.posts (id) ON DELETE CASCADE,
    user_id    uuid NOT NULL CONSTRAINT comments_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    content    text NOT NULL,
    created_at timestamptz NOT NULL DEFAULT clock_timestamp(),
    updated_at timestamptz,
    CONSTRAINT comments_content_check CHECK (char_length(btrim(content)) BETWEEN 1 AND 2000)
);
CREATE INDEX IF NOT EXISTS comments_post_created_idx ON public.comments (post_id, created_at DESC);

-- Reports of posts and of stations; exactly one of the two targets is set.
CREATE TABLE IF NOT EXISTS public.reports (
    id                  uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    reporter_id         uuid NOT NULL CONSTRAINT reports_reporter_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    reported_post_id    uuid CONSTRAINT reports_reported_post_id_fkey REFERENCES public.posts (id) ON DELETE CASCADE,
    reported_station_id uuid CONSTRAINT reports_reported_station_id_fkey REFERENCES public.stations (id) ON DELETE CASCADE,
    reason              text NOT NULL,
    details             text,
    status              text NOT NULL DEFAULT 'pending',
    reviewed_by         uuid CONSTRAINT reports_reviewed_by_fkey REFERENCES public.users (id) ON DELETE SET NULL,
    reviewed_at         timestamptz,
    created_at          timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT reports_target_check CHECK (num_nonnulls(reported_post_id, reported_station_id) = 1),
    CONSTRAINT reports_status_check CHECK (status IN ('pending', 'dismissed', 'resolved')),
    CONSTRAINT reports_reason_check CHECK (reason ~ '^[a-z_]{1,64}$'),
    CONSTRAINT reports_details_length_check CHECK (details IS NULL OR char_length(details) <= 1000)
);
CREATE UNIQUE INDEX IF NOT EXISTS reports_reporter_post_key ON public.reports (reporter_id, reported_post_id) WHERE reported_post_id IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS reports_reporter_station_key ON public.reports (reporter_id, reported_station_id) WHERE reported_station_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS reports_status_created_idx ON public.reports (status, created_at DESC);

CREATE TABLE IF NOT EXISTS public.notifications (
    id         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id    uuid NOT NULL CONSTRAINT notifications_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    type       text,
    title      text,
    body       text,
    data       jsonb NOT NULL DEFAULT '{}'::jsonb,
    is_read    boolean NOT NULL DEFAULT false,
    created_at timestamptz NOT NULL DEFAULT clock_timestamp(),
    CONSTRAINT notifications_title_length_check CHECK (title IS NULL OR char_length(title) <= 200),
    CONSTRAINT notifications_body_length_check CHECK (body IS NULL OR char_length(body) <= 2000)
);
CREATE INDEX IF NOT EXISTS notifications_user_created_idx ON public.notifications (user_id, created_at DESC);

CREATE TABLE IF NOT EXISTS public.consent_withdrawal_requests (
    id               uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id          uuid CONSTRAINT consent_withdrawal_requests_user_id_fkey REFERENCES public.users (id) ON DELETE SET NULL,
    email            text,
    preferred_locale text,
    reason           text,
    status           text NOT NULL DEFAULT 'pending',
    created_at       timestamptz NOT NULL DEFAULT now(),
    processed_at     timestamptz,
    CONSTRAINT consent_withdrawal_requests_reason_length_check CHECK (reason IS NULL OR char_length(reason) <= 500)
);

CREATE TABLE IF NOT EXISTS public.account_deletion_requests (
    id               uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id          uuid CONSTRAINT account_deletion_requests_user_id_fkey REFERENCES public.users (id) ON DELETE SET NULL,
    email            text,
    preferred_locale text,
    reason           text,
    status           text NOT NULL DEFAULT 'pending',
    created_at       timestamptz NOT NULL DEFAULT now(),
    processed_at     timestamptz,
    CONSTRAINT account_deletion_requests_reason_length_check CHECK (reason IS NULL OR char_length(reason) <= 500)
);

-- ----------------------------------------------------------------- chat ---

CREATE TABLE IF NOT EXISTS public.chat_rooms (
    id                   uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    name                 text NOT NULL,
    room_type            text NOT NULL,
    country_code         text,
    station_id           uuid CONSTRAINT chat_rooms_station_id_fkey REFERENCES public.stations (id) ON DELETE SET NULL,
    latitude             double precision,
    longitude            double precision,
    radius_km            double precision,
    members_count        integer NOT NULL DEFAULT 0,
    messages_count       integer NOT NULL DEFAULT 0,
    last_message_at      timestamptz,
    last_message_preview text,
    direct_key           text CONSTRAINT chat_rooms_direct_key_key UNIQUE,
    is_active            boolean NOT NULL DEFAULT true,
    created_at           timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT chat_rooms_room_type_check CHECK (room_type IN ('global', 'country', 'local', 'station', 'direct')),
    CONSTRAINT chat_rooms_direct_key_check CHECK ((room_type = 'direct') = (direct_key IS NOT NULL))
);
CREATE UNIQUE INDEX IF NOT EXISTS chat_rooms_country_key ON public.chat_rooms (country_code) WHERE room_type = 'country';
CREATE INDEX IF NOT EXISTS chat_rooms_last_message_idx ON public.chat_rooms (last_message_at DESC NULLS LAST);

CREATE TABLE IF NOT EXISTS public.chat_room_members (
    room_id              uuid NOT NULL CONSTRAINT chat_room_members_room_id_fkey REFERENCES public.chat_rooms (id) ON DELETE CASCADE,
    user_id              uuid NOT NULL CONSTRAINT chat_room_members_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    joined_at            timestamptz NOT NULL DEFAULT now(),
    last_read_at         timestamptz,
    last_read_message_id uuid,
    CONSTRAINT chat_room_members_pkey PRIMARY KEY (room_id, user_id)
);
CREATE INDEX IF NOT EXISTS chat_room_members_user_idx ON public.chat_room_members (user_id);

CREATE TABLE IF NOT EXISTS public.chat_messages (
    id                   uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    room_id              uuid NOT NULL CONSTRAINT chat_messages_room_id_fkey REFERENCES public.chat_rooms (id) ON DELETE CASCADE,
    user_id              uuid NOT NULL CONSTRAINT chat_messages_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    content              text NOT NULL,
    reply_to_id          uuid,
    image_url            text,
    is_system_message    boolean NOT NULL DEFAULT false,
    is_hidden            boolean NOT NULL DEFAULT false,
    deleted_at           timestamptz,
    -- The author's display fields when the message was written, so that the
    -- live insert event already carries them.
    user_display_name    text,
    user_avatar_url      text,
    user_role            text,
    user_is_verified     boolean NOT NULL DEFAULT false,
    user_fuel_hero_badge text,
    created_at           timestamptz NOT NULL DEFAULT clock_timestamp(),
    CONSTRAINT chat_messages_content_length_check CHECK (char_length(content) BETWEEN 1 AND 2000)
);
CREATE INDEX IF NOT EXISTS chat_messages_room_created_idx ON public.chat_messages (room_id, created_at DESC);
CREATE INDEX IF NOT EXISTS chat_messages_user_created_idx ON public.chat_messages (user_id, created_at DESC);

-- Room bans (room_id null: every room). expires_at null: permanent.
CREATE TABLE IF NOT EXISTS public.chat_room_bans (
    id         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    room_id    uuid CONSTRAINT chat_room_bans_room_id_fkey REFERENCES public.chat_rooms (id) ON DELETE CASCADE,
    user_id    uuid NOT NULL CONSTRAINT chat_room_bans_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    banned_by  uuid CONSTRAINT chat_room_bans_banned_by_fkey REFERENCES public.users (id) ON DELETE SET NULL,
    reason     text,
    created_at timestamptz NOT NULL DEFAULT now(),
    expires_at timestamptz
);
CREATE INDEX IF NOT EXISTS chat_room_bans_user_idx ON public.chat_room_bans (user_id, room_id);

-- A personal block: the blocker no longer sees the blocked user's messages.
CREATE TABLE IF NOT EXISTS public.user_blocks (
    blocker_id uuid NOT NULL CONSTRAINT user_blocks_blocker_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    blocked_id uuid NOT NULL CONSTRAINT user_blocks_blocked_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    reason     text,
    created_at timestamptz NOT NULL DEFAULT now(),
    expires_at timestamptz,
    CONSTRAINT user_blocks_pkey PRIMARY KEY (blocker_id, blocked_id),
    CONSTRAINT user_blocks_not_self_check CHECK (blocker_id <> blocked_id)
);

CREATE TABLE IF NOT EXISTS public.chat_reports (
    id          uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    message_id  uuid NOT NULL CONSTRAINT chat_reports_message_id_fkey REFERENCES public.chat_messages (id) ON DELETE CASCADE,
    reporter_id uuid NOT NULL CONSTRAINT chat_reports_reporter_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    reason      text NOT NULL,
    details     text,
    status      text NOT NULL DEFAULT 'pending',
    reviewed_by uuid CONSTRAINT chat_reports_reviewed_by_fkey REFERENCES public.users (id) ON DELETE SET NULL,
    reviewed_at timestamptz,
    created_at  timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT chat_reports_message_reporter_key UNIQUE (message_id, reporter_id),
    CONSTRAINT chat_reports_status_check CHECK (status IN ('pending', 'dismissed', 'resolved')),
    CONSTRAINT chat_reports_reason_check CHECK (reason ~ '^[a-z_]{1,64}$'),
    CONSTRAINT chat_reports_details_length_check CHECK (details IS NULL OR char_length(details) <= 1000)
);
CREATE INDEX IF NOT EXISTS chat_reports_status_created_idx ON public.chat_reports (status, created_at DESC);

-- ------------------------------------------------------------ fuel hero ---

CREATE TABLE IF NOT EXISTS public.fuel_hero_proofs (
    id             uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id        uuid NOT NULL CONSTRAINT fuel_hero_proofs_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    proof_type     text NOT NULL,
    file_url       text,
    external_url   text,
    note           text,
    status         text NOT NULL DEFAULT 'pending',
    points_awarded integer NOT NULL DEFAULT 0,
    reviewed_by    uuid CONSTRAINT fuel_hero_proofs_reviewed_by_fkey REFERENCES public.users (id) ON DELETE SET NULL,
    reviewed_at    timestamptz,
    created_at     timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT fuel_hero_proofs_status_check CHECK (status IN ('pending', 'approved', 'rejected')),
    CONSTRAINT fuel_hero_proofs_points_check CHECK (points_awarded BETWEEN 0 AND 1000),
    CONSTRAINT fuel_hero_proofs_proof_type_check CHECK (char_length(proof_type) BETWEEN 1 AND 64),
    CONSTRAINT fuel_hero_proofs_text_length_check CHECK (
        coalesce(char_length(file_url), 0) <= 2048
        AND coalesce(char_length(external_url), 0) <= 2048
        AND coalesce(char_length(note), 0) <= 2000)
);
CREATE INDEX IF NOT EXISTS fuel_hero_proofs_user_created_idx ON public.fuel_hero_proofs (user_id, created_at DESC);

CREATE TABLE IF NOT EXISTS public.fuel_hero_materials (
    id            uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    material_type text NOT NULL,
    title         text NOT NULL,
    description   text,
    file_url      text,
    lang_code     text NOT NULL DEFAULT 'ru',
    is_active     boolean NOT NULL DEFAULT true,
    created_at    timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS fuel_hero_materials_lang_idx ON public.fuel_hero_materials (lang_code, is_active, created_at DESC);

-- -------------------------------------------------------------- loyalty ---

CREATE TABLE IF NOT EXISTS public.loyalty_programs (
    id                       uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    code                     text NOT NULL CONSTRAINT loyalty_programs_code_key UNIQUE,
    name                     text NOT NULL,
    program_type             text NOT NULL DEFAULT 'fuel',
    brand_keys               text[] NOT NULL DEFAULT '{}',
    logo_color               text,
    default_discount_percent double precision NOT NULL DEFAULT 0,
    default_cashback_percent double precision NOT NULL DEFAULT 0,
    is_active                boolean NOT NULL DEFAULT true,
    created_at               timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT loyalty_programs_program_type_check CHECK (program_type IN ('fuel', 'bank')),
    CONSTRAINT loyalty_programs_percent_check CHECK (
        default_discount_percent BETWEEN 0 AND 100 AND default_cashback_percent BETWEEN 0 AND 100)
);

CREATE TABLE IF NOT EXISTS public.user_loyalty_cards (
    id                    uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id               uuid NOT NULL CONSTRAINT user_loyalty_cards_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    program_id            uuid NOT NULL CONSTRAINT user_loyalty_cards_program_id_fkey REFERENCES public.loyalty_programs (id),
    program_name          text,
    card_alias            text,
    discount_percent      double precision NOT NULL DEFAULT 0,
    cashback_percent      double precision NOT NULL DEFAULT 0,
    bank_cashback_percent double precision NOT NULL DEFAULT 0,
    metadata              jsonb NOT NULL DEFAULT '{}'::jsonb,
    is_active             boolean NOT NULL DEFAULT true,
    last_synced_at        timestamptz,
    created_at            timestamptz NOT NULL DEFAULT now(),
    updated_at            timestamptz,
    CONSTRAINT user_loyalty_cards_percent_check CHECK (
        discount_percent BETWEEN 0 AND 100 AND cashback_percent BETWEEN 0 AND 100
        AND bank_cashback_percent BETWEEN 0 AND 100),
    CONSTRAINT user_loyalty_cards_alias_length_check CHECK (card_alias IS NULL OR char_length(card_alias) <= 120),
    CONSTRAINT user_loyalty_cards_metadata_check CHECK (jsonb_typeof(metadata) = 'object' AND octet_length(metadata::text) <= 4096)
);
CREATE INDEX IF NOT EXISTS user_loyalty_cards_user_idx ON public.user_loyalty_cards (user_id, created_at DESC);

-- ------------------------------------------------------ vehicles and OBD ---

CREATE TABLE IF NOT EXISTS public.user_vehicles (
    id          uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id     uuid NOT NULL CONSTRAINT user_vehicles_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    make        text,
    model       text,
    year        integer,
    vin         text,
    odometer_km integer,
    is_primary  boolean NOT NULL DEFAULT false,
    created_at  timestamptz NOT NULL DEFAULT now(),
    updated_at  timestamptz,
    CONSTRAINT user_vehicles_year_check CHECK (year IS NULL OR year BETWEEN 1900 AND 2100),
    CONSTRAINT user_vehicles_odometer_check CHECK (odometer_km IS NULL OR odometer_km BETWEEN 0 AND 10000000),
    CONSTRAINT user_vehicles_text_length_check CHECK (
        coalesce(char_length(make), 0) <= 80 AND coalesce(char_length(model), 0) <= 80
        AND coalesce(char_length(vin), 0) <= 32)
);
CREATE INDEX IF NOT EXISTS user_vehicles_user_idx ON public.user_vehicles (user_id);

CREATE TABLE IF NOT EXISTS public.obd_sessions (
    id           uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id      uuid NOT NULL CONSTRAINT obd_sessions_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    vehicle_id   uuid CONSTRAINT obd_sessions_vehicle_id_fkey REFERENCES public.user_vehicles (id) ON DELETE SET NULL,
    adapter_name text,
    started_at   timestamptz NOT NULL DEFAULT now(),
    ended_at     timestamptz,
    created_at   timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT obd_sessions_adapter_name_length_check CHECK (adapter_name IS NULL OR char_length(adapter_name) <= 120)
);
CREATE INDEX IF NOT EXISTS obd_sessions_user_idx ON public.obd_sessions (user_id, created_at DESC);

CREATE TABLE IF NOT EXISTS public.obd_dtc_events (
    id          uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    session_id  uuid NOT NULL CONSTRAINT obd_dtc_events_session_id_fkey REFERENCES public.obd_sessions (id) ON DELETE CASCADE,
    user_id     uuid NOT NULL CONSTRAINT obd_dtc_events_user_id_fkey REFERENCES public.users (id) ON DELETE CASCADE,
    dtc_code    text NOT NULL,
    description text,
    created_at  timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT obd_dtc_events_code_check CHECK (char_length(dtc_code) BETWEEN 1 AND 16),
    CONSTRAINT obd_dtc_events_description_length_check CHECK (description IS NULL OR char_length(description) <= 500)
);
CREATE INDEX IF NOT EXISTS obd_dtc_events_user_created_idx ON public.obd_dtc_events (user_id, created_at DESC);

-- ------------------------------------------------------------- roadside ---

CREATE TABLE IF NOT EXISTS public.parts_stores (
    id                uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    chain_code        text NOT NULL,
    name              text NOT NULL,
    latitude          double precision NOT NULL,
    longitude         double precision NOT NULL,
    address           text,
    city              text,
    delivery_same_day boolean NOT NULL DEFAULT false,
    rating            double precision,
    phone             text,
    website           text,
    hours_text        text,
    metadata          jsonb NOT NULL DEFAULT '{}'::jsonb,
    is_active         boolean NOT NULL DEFAULT true,
    created_at        timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT parts_stores_chain_code_check CHECK (chain_code IN ('exist', 'autodoc', 'emex', 'auto49', 'local')),
    CONSTRAINT parts_stores_position_check CHECK (latitude BETWEEN -90 AND 90 AND longitude BETWEEN -180 AND 180)
);
CREATE INDEX IF NOT EXISTS parts_stores_position_idx ON public.parts_stores (latitude, longitude);

CREATE TABLE IF NOT EXISTS public.roadside_poi (
    id          uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    poi_type    text NOT NULL,
    name        text NOT NULL,
    latitude    double precision NOT NULL,
    longitude   double precision NOT NULL,
    address     text,
    hours_text  text,
    phone       text,
    website     text,
    description text,
    highway     text,
    metadata    jsonb NOT NULL DEFAULT '{}'::jsonb,
    is_active   boolean NOT NULL DEFAULT true,
    created_at  timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT roadside_poi_poi_type_check CHECK (poi_type IN ('parking', 'cafe', 'camping', 'dps', 'repair', 'tire', 'car_wash')),
    CONSTRAINT roadside_poi_position_check CHECK (latitude BETWEEN -90 AND 90 AND longitude BETWEEN -180 AND 180)
);
CREATE INDEX IF NOT EXISTS roadside_poi_position_idx ON public.roadside_poi (latitude, longitude);

-- Photo links of a post: https only (an http or other link would be fetched in the clear or
-- not be a picture at all), at most 2048 characters each. NOT VALID: rows stored before the rule
-- are kept as they are; every new or changed row is checked.
CREATE OR REPLACE FUNCTION internal.https_urls(p_urls text[]) RETURNS boolean
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog
AS $$
    SELECT coalesce(bool_and(u IS NOT NULL AND char_length(u) <= 2048 AND u ~* '^https://[^/?#[:space:]]+[^[:space:]]*$'), true)
      FROM unnest(p_urls) AS u
$$;
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'posts_photo_urls_https_check'
                                                 AND conrelid = 'public.posts'::regclass) THEN
        ALTER TABLE public.posts ADD CONSTRAINT posts_photo_urls_https_check
            CHECK (internal.https_urls(photo_urls)) NOT VALID;
    END IF;
END
$$;

-- A link a client stores in a profile or a proof (and that screens open or load, or a server
-- might fetch): an https link to a public host name, or a public object of this backend's own
-- storage, exactly under the prefix start.sh records in the database setting
-- korvanta.storage_public_url (its scheme, host, port and path: the URL the application builds
-- from its SUPABASE_URL). Refused: any other http link and other schemes ("javascript:", "data:",
-- "file:"); a user part ("https://x@host"); a port outside 1..65535 or written otherwise than as
-- a plain number (":0", ":65536", ":00080"), which browsers and servers read each their own way;
-- an address in place of a name, however written
-- (127.0.0.1, 169.254.169.254, 0x7f000001, 2130706433, 0177.0.0.1, [::1]) and local names
-- (localhost, *.local, *.internal); dot segments, also percent-encoded ("../", "%2e%2e/"), and
-- backslashes, which a browser or proxy would resolve to another place; whitespace and control
-- characters; more than 2048 characters. Host names are ASCII (a browser sends an international
-- name as xn--...): Unicode look-alikes of dots and digits cannot spell an address.
CREATE OR REPLACE FUNCTION internal.safe_link(p_url text) RETURNS boolean
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog
AS $$
DECLARE
    own constant text := nullif(current_setting('korvanta.storage_public_url', true), '');
    parts text[];
    name text;
    port text;
    path text;
BEGIN
    IF p_url IS NULL THEN
        RETURN true;
    END IF;
    IF char_length(p_url) > 2048 OR p_url ~ '[[:space:][:cntrl:]\\]' THEN
        RETURN false;
    END IF;
    IF own IS NOT NULL AND starts_with(p_url, own) THEN
        -- A bucket and an object name: plain characters and escapes of anything but a dot, a
        -- slash, a backslash or a control character; no query.
        path := substr(p_url, char_length(own) + 1);
        RETURN path ~ '^[A-Za-z0-9._~!$&''()*+,;=:@%-]+(/[A-Za-z0-9._~!$&''()*+,;=:@%-]+)+$'
           AND path !~* '%(2e|2f|5c|[01][0-9a-f]|7f)'
           AND path !~* '%([^0-9a-f]|.[^0-9a-f]|.?$)'
           AND path !~ '(^|/)\.\.?(/|$)';
    END IF;
    -- https://<host>[:<port>] then a path, query or fragment; no '@' before the path.
    parts := regexp_match(p_url, '^https://([^/?#@]+)([/?#].*)?$', 'i');
    IF parts IS NULL THEN
        RETURN false;
    END IF;
    name := lower(regexp_replace(parts[1], ':[0-9]*$', ''));
    port := substring(parts[1] FROM ':([0-9]*)$');
    -- Labels of letters, digits and inner hyphens; at least two, the last starting with a letter
    -- (a name, never an address in any notation).
    IF name !~ '^([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]([a-z0-9-]{0,61}[a-z0-9])?$'
       OR parts[1] !~ '^[^:]+(:[0-9]+)?$'
       OR name ~ '\.(localhost|local|internal|arpa)$' THEN
        RETURN false;
    END IF;
    -- A port: 1..65535 in its plain decimal form (no leading zero; read as a number only once
    -- it has at most five digits).
    IF port IS NOT NULL AND (CASE WHEN port ~ '^[1-9][0-9]{0,4}$' THEN port::integer > 65535 ELSE true END) THEN
        RETURN false;
    END IF;
    path := coalesce(substring(parts[2] FROM '^[^?#]*'), '');
    RETURN path !~* '(^|/)(\.|%2e){1,2}(/|$)';
END
$$;

-- The link rules used to be checks on the row; they are now kept by triggers (30_triggers.sql)
-- when a link is stored or changed, so that a row holding a link of this backend's storage under
-- an earlier port can still have its other columns changed.
ALTER TABLE public.users DROP CONSTRAINT IF EXISTS users_avatar_url_link_check;
ALTER TABLE public.fuel_hero_proofs DROP CONSTRAINT IF EXISTS fuel_hero_proofs_links_check;

-- Sizes of the texts and JSON values users write (directly or through a procedure): a row cannot
-- grow without bound. Each rule is added NOT VALID (every new or changed row is checked at once,
-- without reading the table) and then validated when no stored row breaks it; older rows that do
-- are kept as they are.
DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT * FROM (VALUES
        ('public.users', 'users_fcm_token_length_check', 'fcm_token IS NULL OR char_length(fcm_token) <= 1024'),
        ('public.users', 'users_preferred_locale_length_check', 'preferred_locale IS NULL OR char_length(preferred_locale) <= 16'),
        ('public.users', 'users_country_code_length_check', 'country_code IS NULL OR char_length(country_code) <= 8'),
        ('public.users', 'users_trusted_contacts_size_check', 'octet_length(trusted_contacts::text) <= 131072'),
        ('public.posts', 'posts_country_code_length_check', 'country_code IS NULL OR char_length(country_code) <= 8'),
        ('public.posts', 'posts_city_length_check', 'city IS NULL OR char_length(city) <= 200'),
        ('public.notifications', 'notifications_type_length_check', 'type IS NULL OR char_length(type) <= 64'),
        ('public.notifications', 'notifications_data_size_check', 'octet_length(data::text) <= 16384'),
        ('public.consent_withdrawal_requests', 'consent_withdrawal_requests_text_length_check',
         'coalesce(char_length(email), 0) <= 320 AND coalesce(char_length(preferred_locale), 0) <= 16'),
        ('public.account_deletion_requests', 'account_deletion_requests_text_length_check',
         'coalesce(char_length(email), 0) <= 320 AND coalesce(char_length(preferred_locale), 0) <= 16'),
        ('public.chat_room_bans', 'chat_room_bans_reason_length_check', 'reason IS NULL OR char_length(reason) <= 500'),
        ('public.user_blocks', 'user_blocks_reason_length_check', 'reason IS NULL OR char_length(reason) <= 500')
    ) AS t(tbl, name, expr)
    LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = r.name AND conrelid = r.tbl::regclass) THEN
            EXECUTE format('ALTER TABLE %s ADD CONSTRAINT %I CHECK (%s) NOT VALID', r.tbl, r.name, r.expr);
            BEGIN
                EXECUTE format('ALTER TABLE %s VALIDATE CONSTRAINT %I', r.tbl, r.name);
            EXCEPTION WHEN check_violation THEN
                NULL;  -- rows stored before the rule break it: they stay, unchecked
            END;
        END IF;
    END LOOP;
END
$$;

-- Rows written in one transaction still get distinct, ordered times (the
-- lists read newest first). Kept as statements for databases made by an
-- older version of this file.
ALTER TABLE public.posts ALTER COLUMN created_at SET DEFAULT clock_timestamp();
ALTER TABLE public.comments ALTER COLUMN created_at SET DEFAULT clock_timestamp();
ALTER TABLE public.notifications ALTER COLUMN created_at SET DEFAULT clock_timestamp();
ALTER TABLE public.chat_messages ALTER COLUMN created_at SET DEFAULT clock_timestamp();
