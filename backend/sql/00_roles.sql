-- Roles of the local development backend.
--
-- The gateway logs in as korvanta_gateway and, for every request, switches to
-- the caller's role (anon or authenticated) inside the request's transaction,
-- so the row rules of the tables decide what a caller may read and write.
-- service_role bypasses the row rules and is used only by trusted server code
-- (server functions, realtime re-reads). Re-running this file changes nothing.

SET client_min_messages = warning;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'anon') THEN
        CREATE ROLE anon NOLOGIN NOINHERIT;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN
        CREATE ROLE authenticated NOLOGIN NOINHERIT;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'service_role') THEN
        CREATE ROLE service_role NOLOGIN NOINHERIT BYPASSRLS;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'korvanta_gateway') THEN
        -- No password: the gateway connects over the cluster's local unix
        -- socket, which the development cluster trusts.
        CREATE ROLE korvanta_gateway LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE;
    END IF;
END
$$;

-- Keep the attributes right even when the roles came from an older run.
ALTER ROLE anon NOLOGIN NOINHERIT NOBYPASSRLS;
ALTER ROLE authenticated NOLOGIN NOINHERIT NOBYPASSRLS;
ALTER ROLE service_role NOLOGIN NOINHERIT BYPASSRLS;
ALTER ROLE korvanta_gateway LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOBYPASSRLS;

-- Membership lets the gateway SET ROLE to each of them.
GRANT anon TO korvanta_gateway;
GRANT authenticated TO korvanta_gateway;
GRANT service_role TO korvanta_gateway;

DO $$
BEGIN
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO korvanta_gateway', current_database());
END
$$;
GRANT USAGE ON SCHEMA public TO anon, authenticated, service_role, korvanta_gateway;

-- Nobody but the owner creates objects in public.
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
