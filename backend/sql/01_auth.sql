-- Auth schema of the local development backend: sign-in users, one-time
-- codes, refresh tokens, sessions and the development mail outbox, plus the
-- claim readers auth.uid(), auth.role() and auth.jwt() that row rules and
-- procedures use.
--
-- The gateway issues and checks codes and tokens; it stores SHA-256 hex
-- digests of them here, never the tokens themselves, and a code only sealed
-- with the gateway's secret (to mail the same code again while it is live).

SET client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS auth;

CREATE TABLE IF NOT EXISTS auth.users (
    id                 uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    email              text UNIQUE,
    phone              text,
    email_confirmed_at timestamptz,
    raw_user_meta_data jsonb NOT NULL DEFAULT '{}'::jsonb,
    created_at         timestamptz NOT NULL DEFAULT now(),
    updated_at         timestamptz NOT NULL DEFAULT now(),
    last_sign_in_at    timestamptz
);

-- The metadata a user writes (PUT /user; the gateway holds it to USER_METADATA_LIMIT_BYTES, at
-- most 16 KiB). NOT VALID: rows stored before the rule are kept.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'users_raw_user_meta_data_size_check'
                                                 AND conrelid = 'auth.users'::regclass) THEN
        ALTER TABLE auth.users ADD CONSTRAINT users_raw_user_meta_data_size_check
            CHECK (octet_length(raw_user_meta_data::text) <= 16384) NOT VALID;
    END IF;
END
$$;

CREATE TABLE IF NOT EXISTS auth.one_time_codes (
    id          bigserial PRIMARY KEY,
    email       text NOT NULL,
    code_hash   text NOT NULL,
    created_at  timestamptz NOT NULL DEFAULT now(),
    expires_at  timestamptz NOT NULL DEFAULT now() + interval '10 minutes',
    attempts    integer NOT NULL DEFAULT 0,
    consumed_at timestamptz,
    CONSTRAINT one_time_codes_code_hash_check CHECK (code_hash ~ '^[0-9a-f]{64}$')
);
-- Set by earlier versions for a code ended by too many wrong guesses; wrong guesses no longer end
-- a code (kept so old rows stay readable).
ALTER TABLE auth.one_time_codes ADD COLUMN IF NOT EXISTS locked_out boolean NOT NULL DEFAULT false;
-- Wrong codes by client address, so one client cannot exhaust everyone's codes.
CREATE TABLE IF NOT EXISTS auth.code_failures (
    id         bigserial PRIMARY KEY,
    client     text NOT NULL,
    failed_at  timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS code_failures_client_idx ON auth.code_failures (client, failed_at DESC);
-- The code a wrong guess was made at: too many from one address lock that address out of the code.
ALTER TABLE auth.code_failures ADD COLUMN IF NOT EXISTS code_id bigint;
CREATE INDEX IF NOT EXISTS code_failures_code_idx ON auth.code_failures (code_id, client);
CREATE INDEX IF NOT EXISTS one_time_codes_email_created_idx
    ON auth.one_time_codes (email, created_at DESC);
-- The client address that asked for the code: its own guesses are its own, and guesses from every
-- other address together have a budget of their own, so strangers cannot use up the owner's code.
ALTER TABLE auth.one_time_codes ADD COLUMN IF NOT EXISTS requested_by text;
-- When the code signed someone in (codes asked for and never used count against the asking address).
ALTER TABLE auth.one_time_codes ADD COLUMN IF NOT EXISTS used_at timestamptz;
CREATE INDEX IF NOT EXISTS one_time_codes_requested_by_idx
    ON auth.one_time_codes (requested_by, created_at DESC);
CREATE INDEX IF NOT EXISTS one_time_codes_created_idx ON auth.one_time_codes (created_at);
-- The account a wrong guess was made at, and whether it came from the address that asked for the
-- code: the guesses of other addresses are bounded per account over a day.
ALTER TABLE auth.code_failures ADD COLUMN IF NOT EXISTS email text;
ALTER TABLE auth.code_failures ADD COLUMN IF NOT EXISTS by_requester boolean NOT NULL DEFAULT false;
CREATE INDEX IF NOT EXISTS code_failures_email_idx ON auth.code_failures (email, failed_at DESC);
CREATE INDEX IF NOT EXISTS code_failures_failed_at_idx ON auth.code_failures (failed_at);
-- The code sealed with a key of the gateway's, so that a request while it is live mails the same
-- code again rather than a new one that would end the code its owner may be typing.
ALTER TABLE auth.one_time_codes ADD COLUMN IF NOT EXISTS code_sealed text;
-- Every client address that asked for a code, first and last: each one that asked guesses at it on
-- a budget of its own, whatever strangers guess, and may ask again for the address once a minute.
CREATE TABLE IF NOT EXISTS auth.code_requests (
    code_id  bigint NOT NULL REFERENCES auth.one_time_codes (id) ON DELETE CASCADE,
    client   text NOT NULL,
    email    text NOT NULL,
    first_at timestamptz NOT NULL DEFAULT now(),
    last_at  timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (code_id, client)
);
CREATE INDEX IF NOT EXISTS code_requests_client_idx ON auth.code_requests (client, first_at DESC);
CREATE INDEX IF NOT EXISTS code_requests_email_client_idx ON auth.code_requests (email, client, last_at DESC);
-- Codes asked for before the table existed keep the address that asked for them.
INSERT INTO auth.code_requests (code_id, client, email, first_at, last_at)
SELECT id, requested_by, email, created_at, created_at FROM auth.one_time_codes WHERE requested_by IS NOT NULL
ON CONFLICT (code_id, client) DO NOTHING;

-- The client addresses each account signed in from lately (the gateway keeps the newest few, for
-- a few months): guesses from them are judged on budgets of their own, so that strangers using up
-- an account's wrong guesses never keep its owner out on a machine it signed in from before.
CREATE TABLE IF NOT EXISTS auth.sign_in_addresses (
    email        text NOT NULL,
    client       text NOT NULL,
    signed_in_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (email, client)
);
CREATE INDEX IF NOT EXISTS sign_in_addresses_email_idx ON auth.sign_in_addresses (email, signed_in_at DESC);
CREATE INDEX IF NOT EXISTS sign_in_addresses_signed_in_idx ON auth.sign_in_addresses (signed_in_at);
-- Whether a wrong guess came from an address its account signed in from (every wrong guess counts
-- towards the account's bounds; the others are held to them). by_requester is no longer written:
-- asking for a code gives an address no guesses beyond those bounds.
ALTER TABLE auth.code_failures ADD COLUMN IF NOT EXISTS known boolean NOT NULL DEFAULT false;

CREATE TABLE IF NOT EXISTS auth.sessions (
    id         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id    uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
    created_at timestamptz NOT NULL DEFAULT now(),
    not_after  timestamptz
);
CREATE INDEX IF NOT EXISTS sessions_user_idx ON auth.sessions (user_id);

CREATE TABLE IF NOT EXISTS auth.refresh_tokens (
    id          bigserial PRIMARY KEY,
    token_hash  text UNIQUE NOT NULL,
    user_id     uuid REFERENCES auth.users (id) ON DELETE CASCADE,
    session_id  uuid NOT NULL,
    created_at  timestamptz NOT NULL DEFAULT now(),
    revoked     boolean NOT NULL DEFAULT false,
    parent_hash text,
    CONSTRAINT refresh_tokens_token_hash_check CHECK (token_hash ~ '^[0-9a-f]{64}$')
);
CREATE INDEX IF NOT EXISTS refresh_tokens_session_idx ON auth.refresh_tokens (session_id);
CREATE INDEX IF NOT EXISTS refresh_tokens_user_idx ON auth.refresh_tokens (user_id);

-- Mail that the development backend "sends": the gateway writes the one-time
-- code messages here (and prints them), so a developer or a test can read them.
CREATE TABLE IF NOT EXISTS auth.outbox (
    id         bigserial PRIMARY KEY,
    email      text NOT NULL,
    subject    text NOT NULL,
    body       text NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS outbox_email_idx ON auth.outbox (email, created_at DESC);
-- The client address that asked for a mail, and whether the account had signed in from it: such
-- an address has a day's number of mails of its own, so strangers using up the address's mails
-- never keep a code from its owner.
ALTER TABLE auth.outbox ADD COLUMN IF NOT EXISTS client text;
ALTER TABLE auth.outbox ADD COLUMN IF NOT EXISTS known boolean NOT NULL DEFAULT false;

-- Claims of the current request. The gateway sets them per transaction with
-- set_config('request.jwt.claims', '<json>', true). Outside a request (or
-- after the transaction ended) the setting is missing or empty: no claims.
CREATE OR REPLACE FUNCTION auth.jwt() RETURNS jsonb
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog
AS $$
DECLARE
    raw text := nullif(current_setting('request.jwt.claims', true), '');
BEGIN
    IF raw IS NULL THEN
        RETURN '{}'::jsonb;
    END IF;
    BEGIN
        RETURN CASE WHEN jsonb_typeof(raw::jsonb) = 'object' THEN raw::jsonb ELSE '{}'::jsonb END;
    EXCEPTION WHEN others THEN
        -- Malformed claims count as none: the caller is then anonymous.
        RETURN '{}'::jsonb;
    END;
END
$$;

-- The signed-in user's id, or null for an anonymous caller (or a "sub" that
-- is not a UUID).
CREATE OR REPLACE FUNCTION auth.uid() RETURNS uuid
LANGUAGE sql STABLE
SET search_path = pg_catalog
AS $$
    SELECT CASE
        WHEN (auth.jwt() ->> 'sub') ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
        THEN (auth.jwt() ->> 'sub')::uuid
    END
$$;

CREATE OR REPLACE FUNCTION auth.role() RETURNS text
LANGUAGE sql STABLE
SET search_path = pg_catalog
AS $$
    SELECT coalesce(auth.jwt() ->> 'role', 'anon')
$$;

CREATE OR REPLACE FUNCTION auth.email() RETURNS text
LANGUAGE sql STABLE
SET search_path = pg_catalog
AS $$
    SELECT auth.jwt() ->> 'email'
$$;

-- E-mail addresses are kept trimmed and lower-cased, so one address is one
-- user whatever the letter case the client typed.
CREATE OR REPLACE FUNCTION auth.normalize_user() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog
AS $$
BEGIN
    NEW.email := nullif(lower(btrim(NEW.email)), '');
    NEW.raw_user_meta_data := coalesce(NEW.raw_user_meta_data, '{}'::jsonb);
    IF TG_OP = 'UPDATE' THEN
        NEW.updated_at := now();
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER users_normalize
    BEFORE INSERT OR UPDATE ON auth.users
    FOR EACH ROW EXECUTE FUNCTION auth.normalize_user();

-- Privileges: the request roles may call the claim readers but never touch
-- the auth tables; the gateway owns the auth data.
REVOKE ALL ON ALL TABLES IN SCHEMA auth FROM PUBLIC, anon, authenticated;
GRANT USAGE ON SCHEMA auth TO anon, authenticated, service_role, korvanta_gateway;
GRANT EXECUTE ON FUNCTION auth.jwt(), auth.uid(), auth.role(), auth.email()
    TO anon, authenticated, service_role, korvanta_gateway;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA auth TO korvanta_gateway;
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA auth TO korvanta_gateway;
