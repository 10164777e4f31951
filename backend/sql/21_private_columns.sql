-- Private columns of publicly readable rows.
--
-- Everyone reads public profiles ("users"), but some of a profile's columns
-- belong to its owner alone: the e-mail address, the phone number, the push
-- token, the trusted contacts (other people's names and phone numbers) and the
-- permission flags. Row rules cannot hide a column, so the gateway masks them:
-- for every column listed here it reads
--
--     CASE WHEN <alias>.<owner_column> = auth.uid() THEN <alias>.<column> END
--
-- wherever the column is read (named, through "*", in embeds at any depth, in
-- the rows a write answers, in realtime records): the row's owner reads the
-- value, everyone else null, administrators included (the moderation page reads
-- only display names). Filters and order on these columns are refused unless
-- the request pins the owner column to the caller's own id. service_role (the
-- trusted server key) reads them unmasked.
--
-- The gateway reads this table into its catalogue at start and on
-- NOTIFY pgrst, 'reload schema'. A direct SQL session is not masked: the
-- masking protects the HTTP interface, which is the only way in for clients.

SET client_min_messages = warning;

CREATE TABLE IF NOT EXISTS internal.private_columns (
    table_name   text NOT NULL,
    column_name  text NOT NULL,
    owner_column text NOT NULL,
    CONSTRAINT private_columns_pkey PRIMARY KEY (table_name, column_name)
);

INSERT INTO internal.private_columns (table_name, column_name, owner_column) VALUES
    ('users', 'email', 'id'),
    ('users', 'phone', 'id'),
    ('users', 'fcm_token', 'id'),
    ('users', 'trusted_contacts', 'id'),
    ('users', 'location_permission_granted', 'id'),
    ('users', 'camera_permission_granted', 'id'),
    ('users', 'contacts_permission_granted', 'id')
ON CONFLICT (table_name, column_name) DO UPDATE SET owner_column = EXCLUDED.owner_column;

-- A listed name that does not exist would silently protect nothing: refuse it.
DO $$
DECLARE
    bad text;
BEGIN
    SELECT string_agg(format('%s.%s (owner %s)', p.table_name, p.column_name, p.owner_column), ', ')
      INTO bad
      FROM internal.private_columns p
     WHERE NOT EXISTS (SELECT 1 FROM information_schema.columns c
                        WHERE c.table_schema = 'public' AND c.table_name = p.table_name
                          AND c.column_name = p.column_name)
        OR NOT EXISTS (SELECT 1 FROM information_schema.columns c
                        WHERE c.table_schema = 'public' AND c.table_name = p.table_name
                          AND c.column_name = p.owner_column)
        OR p.column_name = p.owner_column;
    IF bad IS NOT NULL THEN
        RAISE EXCEPTION 'internal.private_columns names unknown columns: %', bad;
    END IF;
END
$$;

REVOKE ALL ON internal.private_columns FROM PUBLIC, anon, authenticated;
GRANT SELECT ON internal.private_columns TO service_role;
GRANT USAGE ON SCHEMA internal TO korvanta_gateway;
GRANT SELECT ON internal.private_columns TO korvanta_gateway;
