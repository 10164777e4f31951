-- Triggers: the "users" row of a new sign-in user, the counters the screens
-- show (votes and comments of a post, a user's posts, points and badge, a
-- room's last message and members), the effects of moderation decisions, and
-- the realtime notifications the gateway turns into change events.
--
-- Functions that change rows the caller may not write are SECURITY DEFINER
-- with a fixed search_path.

SET client_min_messages = warning;

-- ---------------------------------------------------------- text guards ---

-- Text as the guards compare it: NFKC (full-width, stylised and compatibility letters become
-- plain ones, "ｈｔｔｐｓ：／／" becomes "https://") with the invisible characters removed
-- (zero-width spaces and joiners, soft hyphens, direction marks, variation selectors, Hangul
-- fillers, tag characters), which could otherwise split a word so a pattern no longer matches.
CREATE OR REPLACE FUNCTION internal.guard_text(p text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog
AS $$
    SELECT regexp_replace(normalize(p, NFKC),
        '[\u00AD\u034F\u061C\u115F\u1160\u17B4\u17B5\u180B-\u180F\u200B-\u200F\u202A-\u202E\u2060-\u206F\u3164\uFE00-\uFE0F\uFEFF\uFFA0\U000E0000-\U000E007F]',
        '', 'g')
$$;

-- Greek and Cyrillic letters that look like Latin ones made those Latin letters (in either case),
-- and the ideographic, half-width and full-width full stops made ".": "ΑDΜΙΝ", "Admiп" and
-- "ѕсаm。ru" read "ADMIN", "Admin" and "scam.ru". A small table of the look-alikes that matter
-- for names and web addresses, not every confusable character there is.
CREATE OR REPLACE FUNCTION internal.fold_lookalikes(p text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog
AS $$
    SELECT translate(p,
                     'АВЕКМНОРСТУХЅІЈӀаеорсухѕіјԁһӏпԛԝΑΒΕΖΗΙΚΜΝΟΡΤΥΧαικνορυχ。｡．',
                     'ABEKMHOPCTYXSIJIaeopcyxsijdhlnqwABEZHIKMNOPTYXaikvopux...')
$$;

-- A name reduced to what it looks like: guard_text, accents removed, lower case, Latin, Cyrillic
-- and Greek letters of the same shape (fold_lookalikes first, in either case, then the lower-case
-- ones and look-alike digits and signs) made one letter, and everything but letters and digits
-- dropped. "Аdmіn", "ΑDΜΙΝ", "A D M I N" and "ａｄｍｉｎ" all become "admin".
CREATE OR REPLACE FUNCTION internal.name_skeleton(p text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog
AS $$
    SELECT regexp_replace(
        translate(lower(internal.fold_lookalikes(
                      regexp_replace(normalize(internal.guard_text(p), NFKD), '[\u0300-\u036F]', '', 'g'))),
                  'авекмнорстухѕіјԁһӏαβεικμορτυχl10|!@$5',
                  'abekmhopctyxsijdhiabeikmoptyxiioiiass'),
        '[^[:alnum:]]', '', 'g')
$$;

-- What makes two chat messages "the same": guard_text, any letter case, runs of spaces as one.
CREATE OR REPLACE FUNCTION internal.repeat_key(p text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog
AS $$
    SELECT lower(regexp_replace(btrim(internal.guard_text(p)), '\s+', ' ', 'g'))
$$;

-- Whether a display name or user name passes for the service's staff: it holds, after
-- name_skeleton, one of the words the staff and the service's own accounts go by. Only
-- administrators, moderators and the service's system account may carry such a name.
CREATE OR REPLACE FUNCTION internal.is_reserved_name(p text) RETURNS boolean
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog
AS $$
    SELECT p IS NOT NULL AND EXISTS (
        SELECT 1 FROM unnest(ARRAY['korvanta', 'корванта', 'admin', 'админ', 'moderator', 'модератор',
                                   'support', 'поддержк', 'staff'])
                      AS w
         WHERE strpos(internal.name_skeleton(p), internal.name_skeleton(w)) > 0)
$$;

-- ------------------------------------------------------------- realtime ---

-- The text of one realtime notification: schema, table, type,
-- commit_timestamp, id and record (the whole row). NOTIFY payloads are
-- limited to 8000 bytes, so a row whose text would not fit is sent with
-- "record": null and the gateway reads the row back by its id.
CREATE OR REPLACE FUNCTION internal.realtime_payload(p_schema text, p_table text, p_type text,
                                                     p_id uuid, p_record jsonb) RETURNS text
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog
AS $$
DECLARE
    head    jsonb := jsonb_build_object(
        'schema', p_schema,
        'table', p_table,
        'type', p_type,
        'commit_timestamp', to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
        'id', p_id);
    payload text := (head || jsonb_build_object('record', p_record))::text;
BEGIN
    IF octet_length(payload) > 7900 THEN
        payload := (head || jsonb_build_object('record', NULL))::text;
    END IF;
    RETURN payload;
END
$$;

-- Sends one notification on the channel "realtime" per inserted row; it is
-- delivered when the transaction commits.
CREATE OR REPLACE FUNCTION internal.notify_realtime() RETURNS trigger
LANGUAGE plpgsql
SET search_path = public, pg_temp
AS $$
BEGIN
    PERFORM pg_notify('realtime', internal.realtime_payload(TG_TABLE_SCHEMA, TG_TABLE_NAME, TG_OP, NEW.id, to_jsonb(NEW)));
    RETURN NULL;
END
$$;

-- --------------------------------------------------------- shared bits ---

CREATE OR REPLACE FUNCTION internal.touch_updated_at() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog
AS $$
BEGIN
    NEW.updated_at := now();
    RETURN NEW;
END
$$;

-- Confidence in a station's status from the confirmations of the last two
-- hours (posts included).
CREATE OR REPLACE FUNCTION internal.station_confidence(p_station_id uuid) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
    WITH recent AS (
        SELECT count(*) AS n FROM (
            SELECT 1 FROM public.station_confirmations c
             WHERE c.station_id = p_station_id AND c.created_at > now() - interval '2 hours'
            UNION ALL
            SELECT 1 FROM public.posts p
             WHERE p.station_id = p_station_id AND NOT p.is_hidden AND p.created_at > now() - interval '2 hours'
        ) x
    )
    SELECT CASE WHEN n >= 5 THEN 'high' WHEN n >= 2 THEN 'medium' ELSE 'low' END FROM recent
$$;

CREATE OR REPLACE FUNCTION internal.badge_for_points(p_points integer) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE
        WHEN p_points >= 250 THEN 'legend'
        WHEN p_points >= 100 THEN 'expert'
        WHEN p_points >= 25 THEN 'contributor'
        ELSE 'novice'
    END
$$;

-- Points of an approved proof when the reviewer gave none.
CREATE OR REPLACE FUNCTION internal.default_proof_points(p_type text) RETURNS integer
LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE p_type
        WHEN 'public_post_large' THEN 10
        WHEN 'public_post_small' THEN 5
        WHEN 'video_short' THEN 15
        WHEN 'station_outreach' THEN 20
        ELSE 5
    END
$$;

-- Recomputes every derived field of a user's row from the data:
--   posts_count          visible fuel reports
--   helpful_count        "helpful" votes other users gave the user's reports
--   rating               0..5, the share of helpful votes among all votes received
--   hero_points          bonus_points + 2 per report + 1 per helpful vote + approved proof points
--   fuel_hero_points     same value (older clients read this column)
--   weekly_reports_count reports since Monday 00:00 UTC
--   weekly_streak        consecutive weeks with a report, ending this week (or last week)
--   fuel_hero_badge      by points: 25 contributor, 100 expert, 250 legend
-- A rising badge adds a "badge_earned" notification.
CREATE OR REPLACE FUNCTION internal.recompute_user_stats(p_uid uuid) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    n_posts   integer;
    n_helpful integer;
    n_not     integer;
    n_proof   integer;
    n_week    integer;
    streak    integer := 0;
    wk        timestamptz;
    points    integer;
    old_badge text;
    new_badge text;
BEGIN
    IF p_uid IS NULL OR NOT EXISTS (SELECT 1 FROM public.users WHERE id = p_uid) THEN
        RETURN;
    END IF;

    SELECT count(*) INTO n_posts FROM public.posts WHERE user_id = p_uid AND NOT is_hidden;
    SELECT count(*) FILTER (WHERE v.vote_type = 'helpful'),
           count(*) FILTER (WHERE v.vote_type = 'not_helpful')
      INTO n_helpful, n_not
      FROM public.votes v JOIN public.posts p ON p.id = v.post_id
     WHERE p.user_id = p_uid AND v.user_id <> p_uid AND NOT p.is_hidden;
    SELECT coalesce(sum(points_awarded), 0) INTO n_proof
      FROM public.fuel_hero_proofs WHERE user_id = p_uid AND status = 'approved';
    SELECT count(*) INTO n_week FROM public.posts
     WHERE user_id = p_uid AND NOT is_hidden
       AND created_at >= date_trunc('week', now() AT TIME ZONE 'UTC') AT TIME ZONE 'UTC';

    wk := date_trunc('week', now() AT TIME ZONE 'UTC') AT TIME ZONE 'UTC';
    IF n_week = 0 THEN
        wk := wk - interval '7 days';
    END IF;
    WHILE streak < 520 AND EXISTS (
        SELECT 1 FROM public.posts
         WHERE user_id = p_uid AND NOT is_hidden
           AND created_at >= wk AND created_at < wk + interval '7 days')
    LOOP
        streak := streak + 1;
        wk := wk - interval '7 days';
    END LOOP;

    SELECT fuel_hero_badge, bonus_points INTO old_badge, points FROM public.users WHERE id = p_uid;
    points := greatest(0, points + 2 * n_posts + n_helpful + n_proof);
    new_badge := internal.badge_for_points(points);

    UPDATE public.users SET
        posts_count = n_posts,
        helpful_count = n_helpful,
        rating = CASE WHEN n_helpful + n_not > 0 THEN round(5.0 * n_helpful / (n_helpful + n_not), 1) ELSE 0 END,
        hero_points = points,
        fuel_hero_points = points,
        weekly_reports_count = n_week,
        weekly_streak = streak,
        fuel_hero_badge = new_badge
     WHERE id = p_uid
       AND (posts_count, helpful_count, hero_points, weekly_reports_count, weekly_streak, fuel_hero_badge, rating)
           IS DISTINCT FROM
           (n_posts, n_helpful, points, n_week, streak, new_badge,
            CASE WHEN n_helpful + n_not > 0 THEN round(5.0 * n_helpful / (n_helpful + n_not), 1) ELSE 0 END);

    IF array_position(ARRAY['novice', 'contributor', 'expert', 'legend'], new_badge)
       > array_position(ARRAY['novice', 'contributor', 'expert', 'legend'], old_badge) THEN
        INSERT INTO public.notifications (user_id, type, title, body, data)
        VALUES (p_uid, 'badge_earned', 'Новый значок',
                'Вы получили значок «' || CASE new_badge WHEN 'contributor' THEN 'Участник'
                    WHEN 'expert' THEN 'Эксперт' ELSE 'Легенда' END || '»',
                jsonb_build_object('badge', new_badge));
    END IF;
END
$$;

-- ------------------------------------------------------ new auth users ---

-- Creates the public profile row of a new sign-in user. Display fields may
-- come from the sign-up metadata; roles and flags never do.
CREATE OR REPLACE FUNCTION internal.handle_new_auth_user() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    meta     jsonb := CASE WHEN jsonb_typeof(NEW.raw_user_meta_data) = 'object' THEN NEW.raw_user_meta_data ELSE '{}'::jsonb END;
    name     text := left(nullif(btrim(coalesce(meta ->> 'display_name', meta ->> 'full_name', meta ->> 'name')), ''), 80);
    uname    text := nullif(btrim(meta ->> 'username'), '');
    locale   text := lower(nullif(btrim(meta ->> 'preferred_locale'), ''));
    country  text := upper(nullif(btrim(meta ->> 'country_code'), ''));
BEGIN
    IF uname IS NOT NULL AND (uname !~ '^[A-Za-z0-9_.]{3,32}$' OR internal.is_reserved_name(uname)
                              OR EXISTS (SELECT 1 FROM public.users WHERE username = uname)) THEN
        uname := NULL;
    END IF;
    -- A new user is never staff: a staff name from the sign-up metadata gives the default name.
    IF internal.is_reserved_name(name) THEN
        name := NULL;
    END IF;
    IF locale IS NULL OR locale !~ '^[a-z]{2}(_[a-z]{2})?$' THEN
        locale := 'ru';
    END IF;
    IF country IS NULL OR country !~ '^[A-Z]{2}$' THEN
        country := 'RU';
    END IF;

    INSERT INTO public.users (id, email, phone, display_name, username, avatar_url, bio,
                              preferred_locale, country_code, created_at, last_active_at)
    VALUES (NEW.id, NEW.email, NEW.phone,
            coalesce(name, 'Водитель ' || upper(substr(replace(NEW.id::text, '-', ''), 1, 4))),
            uname,
            (SELECT a FROM left(nullif(btrim(meta ->> 'avatar_url'), ''), 1024) AS a WHERE internal.safe_link(a)),
            left(nullif(btrim(meta ->> 'bio'), ''), 500),
            locale, country, NEW.created_at, NULL)
    ON CONFLICT (id) DO NOTHING;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER on_auth_user_created
    AFTER INSERT ON auth.users
    FOR EACH ROW EXECUTE FUNCTION internal.handle_new_auth_user();

CREATE OR REPLACE FUNCTION internal.handle_auth_user_contact_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
BEGIN
    UPDATE public.users SET email = NEW.email, phone = NEW.phone WHERE id = NEW.id;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER on_auth_user_contact_changed
    AFTER UPDATE OF email, phone ON auth.users
    FOR EACH ROW
    WHEN (OLD.email IS DISTINCT FROM NEW.email OR OLD.phone IS DISTINCT FROM NEW.phone)
    EXECUTE FUNCTION internal.handle_auth_user_contact_change();

-- ---------------------------------------------------------------- users ---

CREATE OR REPLACE FUNCTION internal.users_before_update() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog
AS $$
BEGIN
    -- An empty user name means "no user name" (the unique key ignores nulls).
    NEW.username := nullif(btrim(NEW.username), '');
    NEW.country_code := upper(nullif(btrim(NEW.country_code), ''));
    NEW.updated_at := now();
    -- The names staff go by are for staff: a user's own request may not take one (the seed
    -- and server code, which carry no claims, name the staff accounts).
    IF auth.uid() IS NOT NULL
       AND NOT (NEW.is_admin OR NEW.role IN ('admin', 'moderator') OR NEW.is_system_demo)
       AND ((NEW.display_name IS DISTINCT FROM OLD.display_name AND internal.is_reserved_name(NEW.display_name))
            OR (NEW.username IS DISTINCT FROM OLD.username AND internal.is_reserved_name(NEW.username))) THEN
        RAISE EXCEPTION 'reserved_name'
            USING DETAIL = 'Names such as "admin", "moderator", "support" or the service''s own are kept for its staff.';
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER users_before_update
    BEFORE UPDATE ON public.users
    FOR EACH ROW EXECUTE FUNCTION internal.users_before_update();

-- ---------------------------------------------------------------- posts ---

CREATE OR REPLACE FUNCTION internal.posts_before_insert() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    st public.stations%ROWTYPE;
BEGIN
    -- Requests of signed-in users are rate-limited; seeding and server code
    -- (no claims) are not.
    IF auth.uid() IS NOT NULL THEN
        PERFORM pg_advisory_xact_lock(hashtextextended('posts:' || NEW.user_id::text, 0));
    END IF;
    IF auth.uid() IS NOT NULL AND (
        SELECT count(*) FROM public.posts
         WHERE user_id = NEW.user_id AND created_at > now() - interval '10 minutes') >= 10 THEN
        RAISE EXCEPTION 'rate_limit'
            USING DETAIL = 'Too many fuel reports in a short time; try again in a few minutes.';
    END IF;

    NEW.station_name := nullif(btrim(NEW.station_name), '');
    NEW.city := nullif(btrim(NEW.city), '');
    NEW.country_code := upper(nullif(btrim(NEW.country_code), ''));
    NEW.description := nullif(btrim(NEW.description), '');
    NEW.photo_urls := coalesce(NEW.photo_urls, '{}');
    IF NEW.station_id IS NOT NULL THEN
        SELECT * INTO st FROM public.stations WHERE id = NEW.station_id;
        IF FOUND THEN
            NEW.station_name := coalesce(NEW.station_name, st.name);
            NEW.city := coalesce(NEW.city, st.city);
            NEW.country_code := coalesce(NEW.country_code, upper(st.country_code));
        END IF;
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER posts_before_insert
    BEFORE INSERT ON public.posts
    FOR EACH ROW EXECUTE FUNCTION internal.posts_before_insert();

-- A new report about a station sets the station's latest status; the same
-- status again counts as one more confirmation, a new one starts over.
CREATE OR REPLACE FUNCTION internal.posts_after_insert() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
BEGIN
    PERFORM internal.recompute_user_stats(NEW.user_id);
    IF NEW.station_id IS NOT NULL THEN
        UPDATE public.stations s SET
            total_posts = s.total_posts + 1,
            latest_status = NEW.fuel_status,
            latest_wait_minutes = NEW.wait_time_minutes,
            last_updated_at = NEW.created_at,
            confirmation_count = CASE WHEN s.latest_status IS NOT DISTINCT FROM NEW.fuel_status
                                      THEN s.confirmation_count + 1 ELSE 1 END,
            last_confirmed_at = NEW.created_at,
            available_fuel_types = CASE
                WHEN NEW.fuel_status <> 'empty' AND NOT (NEW.fuel_type = ANY (s.available_fuel_types))
                THEN s.available_fuel_types || NEW.fuel_type
                ELSE s.available_fuel_types END
         WHERE s.id = NEW.station_id;
        UPDATE public.stations SET status_confidence = internal.station_confidence(NEW.station_id)
         WHERE id = NEW.station_id;
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER posts_after_insert
    AFTER INSERT ON public.posts
    FOR EACH ROW EXECUTE FUNCTION internal.posts_after_insert();

CREATE OR REPLACE TRIGGER posts_realtime
    AFTER INSERT ON public.posts
    FOR EACH ROW EXECUTE FUNCTION internal.notify_realtime();

CREATE OR REPLACE FUNCTION internal.posts_after_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    r record;
BEGIN
    r := CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    PERFORM internal.recompute_user_stats(r.user_id);
    IF r.station_id IS NOT NULL THEN
        UPDATE public.stations SET total_posts = (
            SELECT count(*) FROM public.posts WHERE station_id = r.station_id AND NOT is_hidden)
         WHERE id = r.station_id;
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER posts_after_delete
    AFTER DELETE ON public.posts
    FOR EACH ROW EXECUTE FUNCTION internal.posts_after_change();

CREATE OR REPLACE TRIGGER posts_after_hide
    AFTER UPDATE OF is_hidden ON public.posts
    FOR EACH ROW WHEN (OLD.is_hidden IS DISTINCT FROM NEW.is_hidden)
    EXECUTE FUNCTION internal.posts_after_change();

-- ---------------------------------------------------------------- votes ---

CREATE OR REPLACE FUNCTION internal.votes_after_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    pid    uuid;
    author uuid;
BEGIN
    FOR pid IN SELECT DISTINCT x FROM unnest(ARRAY[
                   CASE WHEN TG_OP <> 'INSERT' THEN OLD.post_id END,
                   CASE WHEN TG_OP <> 'DELETE' THEN NEW.post_id END]) AS x WHERE x IS NOT NULL
    LOOP
        UPDATE public.posts p SET
            helpful_count = (SELECT count(*) FROM public.votes WHERE post_id = pid AND vote_type = 'helpful'),
            not_helpful_count = (SELECT count(*) FROM public.votes WHERE post_id = pid AND vote_type = 'not_helpful')
         WHERE p.id = pid
        RETURNING p.user_id INTO author;
        PERFORM internal.recompute_user_stats(author);
    END LOOP;

    -- The author hears of each voter's "helpful" once: switching away and back adds nothing.
    IF TG_OP <> 'DELETE' AND NEW.vote_type = 'helpful'
       AND (TG_OP = 'INSERT' OR OLD.vote_type IS DISTINCT FROM 'helpful') THEN
        SELECT user_id INTO author FROM public.posts WHERE id = NEW.post_id;
        IF author IS NOT NULL AND author <> NEW.user_id THEN
            INSERT INTO internal.vote_notices (voter_id, post_id) VALUES (NEW.user_id, NEW.post_id)
                ON CONFLICT DO NOTHING;
        END IF;
        IF author IS NOT NULL AND author <> NEW.user_id AND FOUND THEN
            INSERT INTO public.notifications (user_id, type, title, body, data)
            VALUES (author, 'post_helpful', 'Ваш отчёт полезен',
                    coalesce((SELECT display_name FROM public.users WHERE id = NEW.user_id), 'Водитель')
                        || ' отметил ваш отчёт как полезный',
                    jsonb_build_object('post_id', NEW.post_id, 'voter_id', NEW.user_id));
        END IF;
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER votes_after_change
    AFTER INSERT OR UPDATE OR DELETE ON public.votes
    FOR EACH ROW EXECUTE FUNCTION internal.votes_after_change();

-- Helpful votes cast before the notices were kept have already told their authors.
INSERT INTO internal.vote_notices (voter_id, post_id)
SELECT v.user_id, v.post_id FROM public.votes v JOIN public.posts p ON p.id = v.post_id
 WHERE v.vote_type = 'helpful' AND p.user_id <> v.user_id
ON CONFLICT DO NOTHING;

-- Vote rate limit of signed-in callers: at most 20 votes cast or changed a minute and 200 an
-- hour (P0001 rate_limit). Sending the same vote again changes nothing and is not counted;
-- seeding and server code (no claims) are not limited.
CREATE OR REPLACE FUNCTION internal.votes_before_write() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    uid uuid := auth.uid();
BEGIN
    IF uid IS NULL OR (TG_OP = 'UPDATE' AND NEW.vote_type IS NOT DISTINCT FROM OLD.vote_type
                                        AND NEW.post_id IS NOT DISTINCT FROM OLD.post_id) THEN
        RETURN NEW;
    END IF;
    -- An upsert of an existing vote fires this before it turns into an update: the update is
    -- what counts (when it changes the vote).
    IF TG_OP = 'INSERT' AND EXISTS (SELECT 1 FROM public.votes WHERE user_id = NEW.user_id AND post_id = NEW.post_id) THEN
        RETURN NEW;
    END IF;
    PERFORM pg_advisory_xact_lock(hashtextextended('votes:' || uid::text, 0));
    DELETE FROM internal.vote_events WHERE user_id = uid AND created_at < now() - interval '1 hour';
    IF (SELECT count(*) FROM internal.vote_events WHERE user_id = uid AND created_at > now() - interval '1 minute') >= 20
       OR (SELECT count(*) FROM internal.vote_events WHERE user_id = uid) >= 200 THEN
        RAISE EXCEPTION 'rate_limit' USING DETAIL = 'Too many votes in a short time; try again in a minute.';
    END IF;
    INSERT INTO internal.vote_events (user_id) VALUES (uid);
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER votes_before_write
    BEFORE INSERT OR UPDATE ON public.votes
    FOR EACH ROW EXECUTE FUNCTION internal.votes_before_write();

CREATE OR REPLACE TRIGGER votes_touch_updated_at
    BEFORE UPDATE ON public.votes
    FOR EACH ROW EXECUTE FUNCTION internal.touch_updated_at();

-- ------------------------------------------------------------- comments ---

CREATE OR REPLACE FUNCTION internal.comments_before_write() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog
AS $$
BEGIN
    NEW.content := btrim(NEW.content);
    IF TG_OP = 'UPDATE' THEN
        NEW.updated_at := now();
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER comments_before_write
    BEFORE INSERT OR UPDATE ON public.comments
    FOR EACH ROW EXECUTE FUNCTION internal.comments_before_write();

-- Comments of signed-in users: one row per request, and at most 5 a minute
-- and 30 in 10 minutes per user (seeding and server code have no claims and
-- are not limited). Parallel requests of one user wait for each other, so
-- the count is exact.
CREATE OR REPLACE FUNCTION internal.comments_before_insert() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
BEGIN
    IF auth.uid() IS NOT NULL THEN
        PERFORM pg_advisory_xact_lock(hashtextextended('comments:' || NEW.user_id::text, 0));
        IF (SELECT count(*) FROM public.comments
             WHERE user_id = NEW.user_id AND created_at > now() - interval '1 minute') >= 5
           OR (SELECT count(*) FROM public.comments
                WHERE user_id = NEW.user_id AND created_at > now() - interval '10 minutes') >= 30 THEN
            RAISE EXCEPTION 'rate_limit'
                USING DETAIL = 'Too many comments in a short time; try again in a few minutes.';
        END IF;
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER comments_before_insert
    BEFORE INSERT ON public.comments
    FOR EACH ROW EXECUTE FUNCTION internal.comments_before_insert();

CREATE OR REPLACE FUNCTION internal.comments_one_per_request() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog
AS $$
BEGIN
    IF auth.uid() IS NOT NULL AND (SELECT count(*) FROM new_comments) > 1 THEN
        RAISE EXCEPTION 'too_many_rows'
            USING ERRCODE = '22023', DETAIL = 'A comment is stored one at a time.';
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER comments_one_per_request
    AFTER INSERT ON public.comments
    REFERENCING NEW TABLE AS new_comments
    FOR EACH STATEMENT EXECUTE FUNCTION internal.comments_one_per_request();

CREATE OR REPLACE FUNCTION internal.comments_after_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    pid    uuid := CASE WHEN TG_OP = 'DELETE' THEN OLD.post_id ELSE NEW.post_id END;
    author uuid;
BEGIN
    UPDATE public.posts SET comments_count = (SELECT count(*) FROM public.comments WHERE post_id = pid)
     WHERE id = pid
    RETURNING user_id INTO author;
    IF TG_OP = 'INSERT' AND author IS NOT NULL AND author <> NEW.user_id THEN
        -- Comments on one post within 10 minutes collapse into the author's
        -- unread notification: it shows the newest comment.
        UPDATE public.notifications n
           SET body = left(NEW.content, 200),
               data = n.data || jsonb_build_object('comment_id', NEW.id)
         WHERE n.id = (SELECT x.id FROM public.notifications x
                        WHERE x.user_id = author AND x.type = 'post_reply' AND NOT x.is_read
                          AND x.data->>'post_id' = pid::text
                          AND x.created_at > now() - interval '10 minutes'
                        ORDER BY x.created_at DESC LIMIT 1);
        IF NOT FOUND THEN
            INSERT INTO public.notifications (user_id, type, title, body, data)
            VALUES (author, 'post_reply', 'Новый комментарий',
                    left(NEW.content, 200),
                    jsonb_build_object('post_id', pid, 'comment_id', NEW.id));
        END IF;
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER comments_after_change
    AFTER INSERT OR DELETE ON public.comments
    FOR EACH ROW EXECUTE FUNCTION internal.comments_after_change();

-- ----------------------------------------------------------------- chat ---

-- Keeps a room's last message time, preview and message count.
CREATE OR REPLACE FUNCTION internal.refresh_room_summary(p_room_id uuid) RETURNS void
LANGUAGE sql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
    UPDATE public.chat_rooms r SET
        messages_count = (SELECT count(*) FROM public.chat_messages m WHERE m.room_id = r.id AND NOT m.is_hidden),
        last_message_at = (SELECT max(m.created_at) FROM public.chat_messages m WHERE m.room_id = r.id AND NOT m.is_hidden),
        last_message_preview = (SELECT left(m.content, 140) FROM public.chat_messages m
                                 WHERE m.room_id = r.id AND NOT m.is_hidden
                                 ORDER BY m.created_at DESC, m.id DESC LIMIT 1)
     WHERE r.id = p_room_id
$$;

CREATE OR REPLACE FUNCTION internal.chat_messages_before_insert() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    u public.users%ROWTYPE;
BEGIN
    SELECT * INTO u FROM public.users WHERE id = NEW.user_id;
    IF FOUND THEN
        NEW.user_display_name := u.display_name;
        NEW.user_avatar_url := u.avatar_url;
        NEW.user_role := u.role;
        NEW.user_is_verified := u.is_verified;
        NEW.user_fuel_hero_badge := u.fuel_hero_badge;
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER chat_messages_before_insert
    BEFORE INSERT ON public.chat_messages
    FOR EACH ROW EXECUTE FUNCTION internal.chat_messages_before_insert();

CREATE OR REPLACE FUNCTION internal.chat_messages_after_insert() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
BEGIN
    IF NOT NEW.is_hidden THEN
        UPDATE public.chat_rooms SET
            messages_count = messages_count + 1,
            last_message_at = greatest(coalesce(last_message_at, NEW.created_at), NEW.created_at),
            last_message_preview = CASE WHEN last_message_at IS NULL OR NEW.created_at >= last_message_at
                                        THEN left(NEW.content, 140) ELSE last_message_preview END
         WHERE id = NEW.room_id;
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER chat_messages_after_insert
    AFTER INSERT ON public.chat_messages
    FOR EACH ROW EXECUTE FUNCTION internal.chat_messages_after_insert();

CREATE OR REPLACE TRIGGER chat_messages_realtime
    AFTER INSERT ON public.chat_messages
    FOR EACH ROW EXECUTE FUNCTION internal.notify_realtime();

CREATE OR REPLACE FUNCTION internal.chat_messages_after_hide() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
BEGIN
    PERFORM internal.refresh_room_summary(NEW.room_id);
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER chat_messages_after_hide
    AFTER UPDATE OF is_hidden ON public.chat_messages
    FOR EACH ROW WHEN (OLD.is_hidden IS DISTINCT FROM NEW.is_hidden)
    EXECUTE FUNCTION internal.chat_messages_after_hide();

CREATE OR REPLACE FUNCTION internal.chat_members_after_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
DECLARE
    rid uuid := CASE WHEN TG_OP = 'DELETE' THEN OLD.room_id ELSE NEW.room_id END;
BEGIN
    UPDATE public.chat_rooms SET members_count = (SELECT count(*) FROM public.chat_room_members WHERE room_id = rid)
     WHERE id = rid;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER chat_members_after_change
    AFTER INSERT OR DELETE ON public.chat_room_members
    FOR EACH ROW EXECUTE FUNCTION internal.chat_members_after_change();

-- ----------------------------------------------------------- moderation ---

-- A decision records who made it and when; the reviewer is always the
-- signed-in caller, whatever the request said.
CREATE OR REPLACE FUNCTION internal.report_before_review() RETURNS trigger
LANGUAGE plpgsql
SET search_path = public, pg_temp
AS $$
BEGIN
    IF NEW.status IS DISTINCT FROM OLD.status THEN
        NEW.reviewed_at := now();
        NEW.reviewed_by := coalesce(auth.uid(), NEW.reviewed_by);
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER reports_before_review
    BEFORE UPDATE ON public.reports
    FOR EACH ROW EXECUTE FUNCTION internal.report_before_review();

CREATE OR REPLACE TRIGGER chat_reports_before_review
    BEFORE UPDATE ON public.chat_reports
    FOR EACH ROW EXECUTE FUNCTION internal.report_before_review();

-- "resolved" hides the reported content: the post or the chat message.
CREATE OR REPLACE FUNCTION internal.report_after_resolve() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
BEGIN
    IF TG_TABLE_NAME = 'chat_reports' THEN
        UPDATE public.chat_messages SET is_hidden = true WHERE id = NEW.message_id AND NOT is_hidden;
    ELSIF NEW.reported_post_id IS NOT NULL THEN
        UPDATE public.posts SET is_hidden = true WHERE id = NEW.reported_post_id AND NOT is_hidden;
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER reports_after_resolve
    AFTER UPDATE OF status ON public.reports
    FOR EACH ROW WHEN (NEW.status = 'resolved' AND OLD.status IS DISTINCT FROM 'resolved')
    EXECUTE FUNCTION internal.report_after_resolve();

CREATE OR REPLACE TRIGGER chat_reports_after_resolve
    AFTER UPDATE OF status ON public.chat_reports
    FOR EACH ROW WHEN (NEW.status = 'resolved' AND OLD.status IS DISTINCT FROM 'resolved')
    EXECUTE FUNCTION internal.report_after_resolve();

-- ------------------------------------------------------------ fuel hero ---

CREATE OR REPLACE FUNCTION internal.proofs_before_write() RETURNS trigger
LANGUAGE plpgsql
SET search_path = public, pg_temp
AS $$
BEGIN
    IF TG_OP = 'UPDATE' AND NEW.status IS DISTINCT FROM OLD.status THEN
        NEW.reviewed_at := now();
        NEW.reviewed_by := coalesce(auth.uid(), NEW.reviewed_by);
    END IF;
    IF NEW.status = 'approved' AND NEW.points_awarded = 0 THEN
        NEW.points_awarded := internal.default_proof_points(NEW.proof_type);
    ELSIF NEW.status <> 'approved' THEN
        NEW.points_awarded := 0;
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER fuel_hero_proofs_before_write
    BEFORE INSERT OR UPDATE ON public.fuel_hero_proofs
    FOR EACH ROW EXECUTE FUNCTION internal.proofs_before_write();

CREATE OR REPLACE FUNCTION internal.proofs_after_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
BEGIN
    PERFORM internal.recompute_user_stats(NEW.user_id);
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER fuel_hero_proofs_after_change
    AFTER INSERT OR UPDATE OF status, points_awarded ON public.fuel_hero_proofs
    FOR EACH ROW EXECUTE FUNCTION internal.proofs_after_change();

-- ---------------------------------------------------------------- links ---

-- The links users store in their profile and proofs (internal.safe_link), checked when a row gets
-- one or changes it: a link kept from before (of this backend's storage under an earlier port)
-- does not stop the row's other columns from changing. Refused as the row checks were: 23514.
CREATE OR REPLACE FUNCTION internal.check_links() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog
AS $$
DECLARE
    bad text;
BEGIN
    IF TG_TABLE_NAME = 'users' THEN
        IF TG_OP = 'INSERT' THEN
            bad := CASE WHEN NOT internal.safe_link(NEW.avatar_url) THEN 'users_avatar_url_link_check' END;
        ELSIF NEW.avatar_url IS DISTINCT FROM OLD.avatar_url AND NOT internal.safe_link(NEW.avatar_url) THEN
            bad := 'users_avatar_url_link_check';
        END IF;
    ELSIF TG_OP = 'INSERT' THEN
        bad := CASE WHEN NOT (internal.safe_link(NEW.file_url) AND internal.safe_link(NEW.external_url))
                    THEN 'fuel_hero_proofs_links_check' END;
    ELSIF (NEW.file_url IS DISTINCT FROM OLD.file_url AND NOT internal.safe_link(NEW.file_url))
       OR (NEW.external_url IS DISTINCT FROM OLD.external_url AND NOT internal.safe_link(NEW.external_url)) THEN
        bad := 'fuel_hero_proofs_links_check';
    END IF;
    IF bad IS NOT NULL THEN
        RAISE EXCEPTION 'new row for relation "%" violates check constraint "%"', TG_TABLE_NAME, bad
            USING ERRCODE = 'check_violation', CONSTRAINT = bad, TABLE = TG_TABLE_NAME, SCHEMA = TG_TABLE_SCHEMA;
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER users_links_check
    BEFORE INSERT OR UPDATE OF avatar_url ON public.users
    FOR EACH ROW EXECUTE FUNCTION internal.check_links();
CREATE OR REPLACE TRIGGER fuel_hero_proofs_links_check
    BEFORE INSERT OR UPDATE OF file_url, external_url ON public.fuel_hero_proofs
    FOR EACH ROW EXECUTE FUNCTION internal.check_links();

-- -------------------------------------------------------------- loyalty ---

CREATE OR REPLACE FUNCTION internal.cards_before_write() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
BEGIN
    NEW.card_alias := nullif(btrim(NEW.card_alias), '');
    IF TG_OP = 'INSERT' THEN
        NEW.program_name := (SELECT name FROM public.loyalty_programs WHERE id = NEW.program_id);
    ELSE
        NEW.updated_at := now();
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER user_loyalty_cards_before_write
    BEFORE INSERT OR UPDATE ON public.user_loyalty_cards
    FOR EACH ROW EXECUTE FUNCTION internal.cards_before_write();

-- ------------------------------------------------------------- vehicles ---

CREATE OR REPLACE TRIGGER user_vehicles_touch_updated_at
    BEFORE UPDATE ON public.user_vehicles
    FOR EACH ROW EXECUTE FUNCTION internal.touch_updated_at();

-- One primary vehicle per user: marking one primary clears the others.
CREATE OR REPLACE FUNCTION internal.vehicles_single_primary() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp
AS $$
BEGIN
    UPDATE public.user_vehicles SET is_primary = false
     WHERE user_id = NEW.user_id AND id <> NEW.id AND is_primary;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER user_vehicles_single_primary
    AFTER INSERT OR UPDATE OF is_primary ON public.user_vehicles
    FOR EACH ROW WHEN (NEW.is_primary)
    EXECUTE FUNCTION internal.vehicles_single_primary();

-- Trigger helpers are not for direct calls.
REVOKE ALL ON FUNCTION internal.recompute_user_stats(uuid), internal.refresh_room_summary(uuid),
    internal.station_confidence(uuid) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION internal.recompute_user_stats(uuid), internal.refresh_room_summary(uuid),
    internal.station_confidence(uuid) TO service_role;
