-- File storage schema: buckets and the rows of stored objects. The gateway
-- keeps the bytes on disk and one row per object here; it writes the row as
-- the calling user, so the row rules below decide who may upload where.

SET client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS storage;

CREATE TABLE IF NOT EXISTS storage.buckets (
    id         text PRIMARY KEY,
    name       text NOT NULL,
    public     boolean NOT NULL DEFAULT false,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS storage.objects (
    id            uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    bucket_id     text NOT NULL REFERENCES storage.buckets (id),
    name          text NOT NULL,
    owner         uuid DEFAULT auth.uid(),
    content_type  text,
    size          bigint,
    cache_control text,
    created_at    timestamptz NOT NULL DEFAULT now(),
    updated_at    timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT objects_bucket_id_name_key UNIQUE (bucket_id, name),
    -- Object names are relative paths: no empty, "." or ".." segment, no
    -- leading slash, no backslash or control character.
    CONSTRAINT objects_name_check CHECK (
        char_length(name) BETWEEN 1 AND 1024
        AND name !~ '(^|/)\.{0,2}(/|$)'
        AND name !~ '[\\[:cntrl:]]'
    ),
    CONSTRAINT objects_size_check CHECK (size IS NULL OR size >= 0)
);
-- The texts a caller's upload sets (the gateway checks their form; these bound what any writer
-- stores). NOT VALID: rows stored before the rule are kept.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'objects_text_length_check'
                                                 AND conrelid = 'storage.objects'::regclass) THEN
        ALTER TABLE storage.objects ADD CONSTRAINT objects_text_length_check CHECK (
            coalesce(char_length(content_type), 0) <= 255 AND coalesce(char_length(cache_control), 0) <= 200) NOT VALID;
    END IF;
END
$$;

-- What the ETag of an object's bytes is made of: every write of a row gives it a new version
-- (rows stored before get one each as well), and the gateway records the SHA-256 of the bytes it
-- stored (hex; NULL for bytes stored before it did).
ALTER TABLE storage.objects ADD COLUMN IF NOT EXISTS version uuid NOT NULL DEFAULT gen_random_uuid();
ALTER TABLE storage.objects ADD COLUMN IF NOT EXISTS sha256 text
    CONSTRAINT objects_sha256_check CHECK (sha256 ~ '^[0-9a-f]{64}$');

-- The folders of an object name ("u1/a/avatar.png" gives {u1,a}).
CREATE OR REPLACE FUNCTION storage.foldername(name text) RETURNS text[]
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog
AS $$
    SELECT (string_to_array(name, '/'))[1:greatest(array_length(string_to_array(name, '/'), 1) - 1, 0)]
$$;

CREATE OR REPLACE FUNCTION storage.filename(name text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog
AS $$
    SELECT (string_to_array(name, '/'))[array_length(string_to_array(name, '/'), 1)]
$$;

-- Whether an object lies in the avatars bucket below the folder named by the
-- caller's id; never true for an anonymous caller.
CREATE OR REPLACE FUNCTION storage.in_own_avatar_folder(p_bucket_id text, p_name text) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog
AS $$
    SELECT p_bucket_id = 'avatars' AND (storage.foldername(p_name))[1] = (SELECT auth.uid())::text
$$;

CREATE OR REPLACE FUNCTION storage.touch_object() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog
AS $$
BEGIN
    IF TG_OP = 'UPDATE' THEN
        NEW.updated_at := now();
        NEW.created_at := OLD.created_at;
    END IF;
    NEW.version := gen_random_uuid();
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER objects_touch
    BEFORE INSERT OR UPDATE ON storage.objects
    FOR EACH ROW EXECUTE FUNCTION storage.touch_object();

INSERT INTO storage.buckets (id, name, public)
VALUES ('avatars', 'avatars', true)
ON CONFLICT (id) DO NOTHING;

ALTER TABLE storage.buckets ENABLE ROW LEVEL SECURITY;
ALTER TABLE storage.objects ENABLE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS buckets_read ON storage.buckets;
CREATE POLICY buckets_read ON storage.buckets
    FOR SELECT TO anon, authenticated USING (true);

-- Objects of a public bucket are readable by anyone; others by their owner.
DROP POLICY IF EXISTS objects_read ON storage.objects;
CREATE POLICY objects_read ON storage.objects
    FOR SELECT TO anon, authenticated
    USING (
        EXISTS (SELECT 1 FROM storage.buckets b WHERE b.id = bucket_id AND b.public)
        OR owner = (SELECT auth.uid())
    );

-- A signed-in user writes only below the folder named by their own id, in
-- the avatars bucket ("<uid>/avatar.png"); the owner of a new row is the
-- writer.
DROP POLICY IF EXISTS objects_insert_own_folder ON storage.objects;
CREATE POLICY objects_insert_own_folder ON storage.objects
    FOR INSERT TO authenticated
    WITH CHECK (storage.in_own_avatar_folder(bucket_id, name) AND owner = (SELECT auth.uid()));

DROP POLICY IF EXISTS objects_update_own_folder ON storage.objects;
CREATE POLICY objects_update_own_folder ON storage.objects
    FOR UPDATE TO authenticated
    USING (storage.in_own_avatar_folder(bucket_id, name))
    WITH CHECK (storage.in_own_avatar_folder(bucket_id, name) AND owner = (SELECT auth.uid()));

DROP POLICY IF EXISTS objects_delete_own_folder ON storage.objects;
CREATE POLICY objects_delete_own_folder ON storage.objects
    FOR DELETE TO authenticated
    USING (storage.in_own_avatar_folder(bucket_id, name));

GRANT USAGE ON SCHEMA storage TO anon, authenticated, service_role, korvanta_gateway;
GRANT SELECT ON storage.buckets TO anon, authenticated;
GRANT SELECT ON storage.objects TO anon, authenticated;
GRANT INSERT, UPDATE, DELETE ON storage.objects TO authenticated;
GRANT ALL ON ALL TABLES IN SCHEMA storage TO service_role;
GRANT EXECUTE ON FUNCTION storage.foldername(text), storage.filename(text),
    storage.in_own_avatar_folder(text, text)
    TO anon, authenticated, service_role;
