-- Demonstration data of the development backend: users (one administrator),
-- chat rooms and messages, fuel reports with comments and votes, board
-- prices, loyalty programmes and cards, fuel-hero materials and proofs,
-- vehicles and trouble codes, parts stores, roadside places, notifications
-- and pending reports, so that every screen has something real to show.
--
-- Every row has a fixed id and is inserted with ON CONFLICT DO NOTHING:
-- re-running the file adds what is missing and never overwrites what a
-- developer changed. Stations come from 80_seed_stations.sql; rows that
-- refer to stations pick them by position (the stations nearest to a
-- point), so the seed also works over a station list converted from an
-- OpenStreetMap export.
--
-- Demo logins (codes arrive in the development outbox):
--   admin@korvanta.local      administrator (moderation screen)
--   moderator@korvanta.local  moderator
--   driver1@korvanta.local .. driver5@korvanta.local
--   business@korvanta.local   business account
--   news@korvanta.local       system account (left out of the user counts)

SET client_min_messages = warning;

-- The n-th station nearest to a point (0 = nearest); null when there is none.
CREATE OR REPLACE FUNCTION internal.nearest_station(p_lat double precision, p_lng double precision, p_n integer DEFAULT 0)
RETURNS uuid
LANGUAGE sql STABLE
SET search_path = public, pg_temp
AS $$
    SELECT id FROM public.stations
     ORDER BY power(latitude - p_lat, 2) + power((longitude - p_lng) * cos(radians(p_lat)), 2), id
     LIMIT 1 OFFSET greatest(p_n, 0)
$$;
REVOKE ALL ON FUNCTION internal.nearest_station(double precision, double precision, integer) FROM PUBLIC;

-- ---------------------------------------------------------------- users ---

DO $$
DECLARE
    r record;
BEGIN
    FOR r IN
        SELECT * FROM (VALUES
            ('a1000000-0000-4000-8000-000000000001'::uuid, 'admin@korvanta.local', 'Администратор Korvanta', 'korvanta_admin',
             'Модерация сообщества Korvanta. Пишите, если заметили ошибку в данных АЗС.', true, 'admin', true, true, false, 40, 3),
            ('a1000000-0000-4000-8000-000000000002'::uuid, 'driver1@korvanta.local', 'Алексей Смирнов', 'alex_msk',
             'Езжу по Москве и области, отмечаю очереди и цены на АЗС.', true, 'user', false, false, false, 30, 2),
            ('a1000000-0000-4000-8000-000000000003'::uuid, 'driver2@korvanta.local', 'Мария Иванова', 'maria_spb',
             'Петербург и трасса М-11. Дизель, семейный минивэн.', true, 'user', false, true, false, 60, 12),
            ('a1000000-0000-4000-8000-000000000004'::uuid, 'driver3@korvanta.local', 'Рустам Хабибуллин', 'rustam_kzn',
             'Казань, такси. Знаю, где заправиться ночью.', true, 'user', false, false, false, 12, 45),
            ('a1000000-0000-4000-8000-000000000005'::uuid, 'driver4@korvanta.local', 'Дмитрий Орлов', 'dima_nsk',
             'Новосибирск, дальнобой по Сибири.', true, 'user', false, true, false, 120, 240),
            ('a1000000-0000-4000-8000-000000000006'::uuid, 'driver5@korvanta.local', 'Ольга Петрова', NULL,
             NULL, false, 'user', false, false, false, 0, 1440),
            ('a1000000-0000-4000-8000-000000000007'::uuid, 'moderator@korvanta.local', 'Игорь Волков', 'igor_mod',
             'Модератор чатов.', true, 'moderator', false, true, false, 20, 30),
            ('a1000000-0000-4000-8000-000000000008'::uuid, 'business@korvanta.local', 'АЗС «Октан»', 'octane_azs',
             'Сеть АЗС «Октан»: честный литр, кофе и шиномонтаж.', true, 'business', false, true, false, 0, 600),
            ('a1000000-0000-4000-8000-000000000009'::uuid, 'news@korvanta.local', 'Korvanta', 'korvanta',
             'Новости сервиса и подсказки.', true, 'user', false, true, true, 0, 60)
        ) AS t(id, email, display_name, username, bio, has_avatar, role, is_admin, is_verified, is_demo, bonus, minutes_ago)
    LOOP
        INSERT INTO auth.users (id, email, email_confirmed_at, raw_user_meta_data, created_at)
        VALUES (r.id, r.email, now() - interval '30 days',
                jsonb_build_object('display_name', r.display_name, 'preferred_locale', 'ru'),
                now() - interval '30 days')
        ON CONFLICT DO NOTHING;
        IF FOUND THEN
            UPDATE public.users SET
                display_name = r.display_name,
                username = r.username,
                bio = r.bio,
                -- Under this backend's own storage (none when start.sh has not recorded it).
                avatar_url = CASE WHEN r.has_avatar
                    THEN nullif(current_setting('korvanta.storage_public_url', true), '') || 'avatars/' || r.id || '/avatar.png' END,
                role = r.role,
                is_admin = r.is_admin,
                is_verified = r.is_verified,
                is_system_demo = r.is_demo,
                bonus_points = r.bonus,
                last_active_at = now() - make_interval(mins => r.minutes_ago)
             WHERE id = r.id;
        END IF;
    END LOOP;
END
$$;

-- ----------------------------------------------------------- chat rooms ---

INSERT INTO public.chat_rooms (id, name, room_type, country_code, latitude, longitude, radius_km, created_at) VALUES
    ('c1000000-0000-4000-8000-000000000001', 'Global chat', 'global', NULL, NULL, NULL, NULL, now() - interval '60 days'),
    ('c1000000-0000-4000-8000-000000000002', 'Россия', 'country', 'RU', 55.7558, 37.6173, NULL, now() - interval '60 days'),
    ('c1000000-0000-4000-8000-000000000003', 'Москва', 'local', 'RU', 55.7558, 37.6173, 60, now() - interval '50 days'),
    ('c1000000-0000-4000-8000-000000000004', 'Санкт-Петербург', 'local', 'RU', 59.9343, 30.3351, 50, now() - interval '50 days'),
    ('c1000000-0000-4000-8000-000000000005', 'Казань', 'local', 'RU', 55.7887, 49.1221, 40, now() - interval '45 days'),
    ('c1000000-0000-4000-8000-000000000006', 'Новосибирск', 'local', 'RU', 55.0084, 82.9357, 40, now() - interval '45 days'),
    ('c1000000-0000-4000-8000-000000000007', 'Екатеринбург', 'local', 'RU', 56.8389, 60.6057, 40, now() - interval '45 days'),
    ('c1000000-0000-4000-8000-000000000008', 'Краснодар', 'local', 'RU', 45.0355, 38.9753, 40, now() - interval '40 days')
ON CONFLICT DO NOTHING;

INSERT INTO public.chat_rooms (id, name, room_type, country_code, station_id, latitude, longitude, radius_km, created_at)
SELECT 'c1000000-0000-4000-8000-000000000009', s.name, 'station', s.country_code, s.id, s.latitude, s.longitude, 1,
       now() - interval '20 days'
  FROM public.stations s
 WHERE s.id = internal.nearest_station(55.7558, 37.6173)
ON CONFLICT DO NOTHING;

-- The direct room of driver1 and driver2.
INSERT INTO public.chat_rooms (id, name, room_type, direct_key, created_at) VALUES
    ('c1000000-0000-4000-8000-000000000010', 'Direct', 'direct',
     'a1000000-0000-4000-8000-000000000002:a1000000-0000-4000-8000-000000000003', now() - interval '3 days')
ON CONFLICT DO NOTHING;

INSERT INTO public.chat_room_members (room_id, user_id, joined_at, last_read_at)
SELECT r::uuid, u::uuid, now() - interval '20 days', now() - interval '3 hours'
  FROM (VALUES
    ('c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000002'),
    ('c1000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000002'),
    ('c1000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000002'),
    ('c1000000-0000-4000-8000-000000000010', 'a1000000-0000-4000-8000-000000000002'),
    ('c1000000-0000-4000-8000-000000000010', 'a1000000-0000-4000-8000-000000000003'),
    ('c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000003'),
    ('c1000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000003'),
    ('c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000004'),
    ('c1000000-0000-4000-8000-000000000005', 'a1000000-0000-4000-8000-000000000004'),
    ('c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000005'),
    ('c1000000-0000-4000-8000-000000000006', 'a1000000-0000-4000-8000-000000000005')
  ) AS m(r, u)
ON CONFLICT DO NOTHING;

-- Messages, oldest first; the room counters follow from the triggers.
INSERT INTO public.chat_messages (id, room_id, user_id, content, is_system_message, created_at)
SELECT m.id::uuid, m.room::uuid, m.usr::uuid, m.content, m.sys, now() - make_interval(mins => m.minutes_ago)
  FROM (VALUES
    ('e1000000-0000-4000-8000-000000000001', 'c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000009',
     'Добро пожаловать в общий чат Korvanta! Делитесь наличием топлива и очередями, будьте вежливы.', true, 2880),
    ('e1000000-0000-4000-8000-000000000002', 'c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000005',
     'Всем привет из Новосибирска. На выезде по М-52 дизель есть, очередей нет.', false, 600),
    ('e1000000-0000-4000-8000-000000000003', 'c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000003',
     'В Питере на КАДе АИ-95 везде в наличии, на Неste у Пулково небольшая очередь.', false, 320),
    ('e1000000-0000-4000-8000-000000000004', 'c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000004',
     'Казань: на Татнефти у Кремлёвской дамбы бензовоз только что приехал.', false, 150),
    ('e1000000-0000-4000-8000-000000000005', 'c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000002',
     'Спасибо! Кто-нибудь знает, где в Москве есть газ (LPG) рядом с ТТК?', false, 95),
    ('e1000000-0000-4000-8000-000000000006', 'c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000007',
     'Напоминаю: ссылки и реклама в чате запрещены, спасибо за понимание.', false, 40),
    ('e1000000-0000-4000-8000-000000000007', 'c1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000005',
     'Кто поедет завтра по М-4 — отпишитесь, как там с топливом после Воронежа.', false, 12),
    ('e1000000-0000-4000-8000-000000000011', 'c1000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000009',
     'Чат водителей России. Сообщайте о дефиците топлива в вашем регионе.', true, 4000),
    ('e1000000-0000-4000-8000-000000000012', 'c1000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000006',
     'В Екатеринбурге на Лукойлах АИ-92 снова по норме, без ограничений.', false, 700),
    ('e1000000-0000-4000-8000-000000000013', 'c1000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000004',
     'Под Казанью на трассе М-7 ограничение 30 литров в одни руки.', false, 210),
    ('e1000000-0000-4000-8000-000000000014', 'c1000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000002',
     'В Подмосковье всё спокойно, очереди только вечером.', false, 55),
    ('e1000000-0000-4000-8000-000000000021', 'c1000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000002',
     'На Лукойле на Ленинском очередь минут на 15, но АИ-95 есть.', false, 180),
    ('e1000000-0000-4000-8000-000000000022', 'c1000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000008',
     'АЗС «Октан» на Промышленной: сегодня скидка на кофе для водителей Korvanta.', false, 120),
    ('e1000000-0000-4000-8000-000000000023', 'c1000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000005',
     'Проезжаю Москву транзитом — где удобнее заправиться дизелем у МКАД на юге?', false, 70),
    ('e1000000-0000-4000-8000-000000000024', 'c1000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000002',
     'Роснефть у Варшавского шоссе, там обычно без очередей.', false, 64),
    ('e1000000-0000-4000-8000-000000000031', 'c1000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000003',
     'На Газпромнефти на Московском проспекте нет АИ-92, только 95 и дизель.', false, 240),
    ('e1000000-0000-4000-8000-000000000032', 'c1000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000003',
     'Обновление: АИ-92 привезли, очередь небольшая.', false, 90),
    ('e1000000-0000-4000-8000-000000000041', 'c1000000-0000-4000-8000-000000000005', 'a1000000-0000-4000-8000-000000000004',
     'Ночью открыты все Татнефти на проспекте Победы, проверял.', false, 500),
    ('e1000000-0000-4000-8000-000000000051', 'c1000000-0000-4000-8000-000000000006', 'a1000000-0000-4000-8000-000000000005',
     'На Красном проспекте пробка, заправки в центре загружены.', false, 300),
    ('e1000000-0000-4000-8000-000000000091', 'c1000000-0000-4000-8000-000000000010', 'a1000000-0000-4000-8000-000000000002',
     'Мария, привет! Ты писала про М-11 — платные участки уже открыты полностью?', false, 1500),
    ('e1000000-0000-4000-8000-000000000092', 'c1000000-0000-4000-8000-000000000010', 'a1000000-0000-4000-8000-000000000003',
     'Привет! Да, вся трасса открыта, заправки каждые 50 км.', false, 1440),
    ('e1000000-0000-4000-8000-000000000093', 'c1000000-0000-4000-8000-000000000010', 'a1000000-0000-4000-8000-000000000003',
     'Если поедешь в выходные — выезжай рано, у Твери обычно пробка.', false, 60)
  ) AS m(id, room, usr, content, sys, minutes_ago)
ON CONFLICT DO NOTHING;

-- ---------------------------------------------------------------- posts ---

INSERT INTO public.posts (id, user_id, station_id, latitude, longitude, fuel_type, fuel_status, wait_time_minutes,
                          description, tanker_arrived, fuel_limit_liters, created_at, expires_at)
SELECT p.id::uuid, p.usr::uuid, s.id, s.latitude, s.longitude, p.fuel_type, p.status, p.wait, p.descr, p.tanker,
       p.limit_l, now() - make_interval(mins => p.minutes_ago), now() - make_interval(mins => p.minutes_ago) + interval '24 hours'
  FROM (VALUES
    ('b1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000002', 55.7558, 37.6173, 0,
     'petrol_95', 'queue', 15, 'АИ-95 есть, очередь машин восемь, колонок работает четыре.', false, NULL::integer, 35),
    ('b1000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000002', 55.70, 37.55, 1,
     'petrol_92', 'available', 0, 'Всё есть, без очереди.', false, NULL, 130),
    ('b1000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000003', 59.9343, 30.3351, 0,
     'diesel', 'available', 5, 'Дизель есть, Евро-5, очередь маленькая.', true, NULL, 50),
    ('b1000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000003', 59.85, 30.30, 2,
     'petrol_92', 'empty', 0, 'АИ-92 закончился, обещают привезти к вечеру.', false, NULL, 260),
    ('b1000000-0000-4000-8000-000000000005', 'a1000000-0000-4000-8000-000000000004', 55.7887, 49.1221, 0,
     'petrol_95', 'available', 0, 'Бензовоз только что приехал, заправляют без ограничений.', true, NULL, 20),
    ('b1000000-0000-4000-8000-000000000006', 'a1000000-0000-4000-8000-000000000004', 55.83, 49.08, 1,
     'lpg', 'queue', 25, 'Газ есть, но очередь из такси.', false, NULL, 400),
    ('b1000000-0000-4000-8000-000000000007', 'a1000000-0000-4000-8000-000000000005', 55.0084, 82.9357, 0,
     'diesel', 'queue', 40, 'Дизель по 30 литров в одни руки, очередь из грузовиков.', false, 30, 90),
    ('b1000000-0000-4000-8000-000000000008', 'a1000000-0000-4000-8000-000000000005', 55.05, 82.90, 1,
     'petrol_92', 'available', 0, NULL, false, NULL, 1600),
    ('b1000000-0000-4000-8000-000000000009', 'a1000000-0000-4000-8000-000000000006', 56.8389, 60.6057, 0,
     'petrol_92', 'available', 10, 'Лимит сняли, заправляют полный бак.', false, NULL, 75),
    ('b1000000-0000-4000-8000-000000000010', 'a1000000-0000-4000-8000-000000000002', 45.0355, 38.9753, 0,
     'petrol_95', 'empty', 0, 'Проездом в Краснодаре: АИ-95 нет, только 92.', false, NULL, 2900),
    ('b1000000-0000-4000-8000-000000000011', 'a1000000-0000-4000-8000-000000000008', 55.72, 37.70, 0,
     'super_diesel', 'available', 0, 'Премиальный дизель в наличии, при оплате картой лояльности скидка 2 ₽.', false, NULL, 200),
    ('b1000000-0000-4000-8000-000000000012', 'a1000000-0000-4000-8000-000000000003', 59.95, 30.40, 3,
     'petrol_95', 'queue', 20, 'Вечерняя очередь, но топливо есть.', false, 40, 15)
  ) AS p(id, usr, lat, lng, nth, fuel_type, status, wait, descr, tanker, limit_l, minutes_ago)
  JOIN public.stations s ON s.id = internal.nearest_station(p.lat, p.lng, p.nth)
ON CONFLICT DO NOTHING;

INSERT INTO public.comments (id, post_id, user_id, content, created_at)
SELECT c.id::uuid, c.post::uuid, c.usr::uuid, c.content, now() - make_interval(mins => c.minutes_ago)
  FROM (VALUES
    ('d1000000-0000-4000-8000-000000000001', 'b1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000005', 'Спасибо, объеду по ТТК.', 30),
    ('d1000000-0000-4000-8000-000000000002', 'b1000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000003', 'Сейчас очередь уже меньше.', 20),
    ('d1000000-0000-4000-8000-000000000003', 'b1000000-0000-4000-8000-000000000005', 'a1000000-0000-4000-8000-000000000002', 'Отлично, еду!', 15),
    ('d1000000-0000-4000-8000-000000000004', 'b1000000-0000-4000-8000-000000000007', 'a1000000-0000-4000-8000-000000000004', 'У нас в Казани такого лимита нет.', 80),
    ('d1000000-0000-4000-8000-000000000005', 'b1000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000002', 'Привезли? Кто-нибудь проверял?', 200),
    ('d1000000-0000-4000-8000-000000000006', 'b1000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000003', 'Да, в 19:00 бензовоз был.', 120),
    ('d1000000-0000-4000-8000-000000000007', 'b1000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000006', 'Подтверждаю, заправилась без очереди.', 40)
  ) AS c(id, post, usr, content, minutes_ago)
 WHERE EXISTS (SELECT 1 FROM public.posts WHERE id = c.post::uuid)
ON CONFLICT DO NOTHING;

INSERT INTO public.votes (id, user_id, post_id, vote_type, created_at)
SELECT v.id::uuid, v.usr::uuid, v.post::uuid, v.kind, now() - interval '10 minutes'
  FROM (VALUES
    ('f2000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000003', 'b1000000-0000-4000-8000-000000000001', 'helpful'),
    ('f2000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000004', 'b1000000-0000-4000-8000-000000000001', 'helpful'),
    ('f2000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000005', 'b1000000-0000-4000-8000-000000000001', 'helpful'),
    ('f2000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000002', 'b1000000-0000-4000-8000-000000000003', 'helpful'),
    ('f2000000-0000-4000-8000-000000000005', 'a1000000-0000-4000-8000-000000000005', 'b1000000-0000-4000-8000-000000000003', 'helpful'),
    ('f2000000-0000-4000-8000-000000000006', 'a1000000-0000-4000-8000-000000000002', 'b1000000-0000-4000-8000-000000000005', 'helpful'),
    ('f2000000-0000-4000-8000-000000000007', 'a1000000-0000-4000-8000-000000000003', 'b1000000-0000-4000-8000-000000000005', 'helpful'),
    ('f2000000-0000-4000-8000-000000000008', 'a1000000-0000-4000-8000-000000000006', 'b1000000-0000-4000-8000-000000000005', 'helpful'),
    ('f2000000-0000-4000-8000-000000000009', 'a1000000-0000-4000-8000-000000000002', 'b1000000-0000-4000-8000-000000000007', 'helpful'),
    ('f2000000-0000-4000-8000-000000000010', 'a1000000-0000-4000-8000-000000000004', 'b1000000-0000-4000-8000-000000000007', 'not_helpful'),
    ('f2000000-0000-4000-8000-000000000011', 'a1000000-0000-4000-8000-000000000002', 'b1000000-0000-4000-8000-000000000004', 'helpful'),
    ('f2000000-0000-4000-8000-000000000012', 'a1000000-0000-4000-8000-000000000005', 'b1000000-0000-4000-8000-000000000010', 'not_helpful'),
    ('f2000000-0000-4000-8000-000000000013', 'a1000000-0000-4000-8000-000000000003', 'b1000000-0000-4000-8000-000000000011', 'helpful')
  ) AS v(id, usr, post, kind)
 WHERE EXISTS (SELECT 1 FROM public.posts WHERE id = v.post::uuid)
ON CONFLICT DO NOTHING;

-- ---------------------------------------------------------- board prices ---

-- The six stations nearest to each of a few city centres publish prices
-- for their main fuels; prices vary a little by city, brand and station.
INSERT INTO public.station_prices (station_id, fuel_type, price, published_at)
SELECT s.id, f.fuel_type,
       round((f.base * c.factor
              + CASE lower(coalesce(s.brand, '')) WHEN 'lukoil' THEN 0.9 WHEN 'shell' THEN 1.6 WHEN 'teboil' THEN 1.2
                                                  WHEN 'rosneft' THEN 0.3 WHEN 'tatneft' THEN -0.4 ELSE 0 END
              + (abs(hashtext(s.id::text || f.fuel_type)) % 120) / 100.0)::numeric, 2),
       now() - make_interval(mins => c.rank * 41 + n.n * 7)
  FROM (VALUES (55.7558, 37.6173, 1.04, 0), (59.9343, 30.3351, 1.03, 1), (55.7887, 49.1221, 0.99, 2),
               (55.0084, 82.9357, 1.02, 3), (56.8389, 60.6057, 1.00, 4), (45.0355, 38.9753, 1.01, 5),
               (54.7388, 55.9721, 0.98, 6), (43.1155, 131.8855, 1.08, 7)) AS c(lat, lng, factor, rank)
 CROSS JOIN generate_series(0, 5) AS n(n)
  JOIN public.stations s ON s.id = internal.nearest_station(c.lat, c.lng, n.n)
 CROSS JOIN (VALUES ('petrol_92', 54.3), ('petrol_95', 59.8), ('diesel', 68.1), ('lpg', 29.5)) AS f(fuel_type, base)
 WHERE f.fuel_type <> 'lpg' OR 'lpg' = ANY (s.available_fuel_types)
ON CONFLICT DO NOTHING;

-- ------------------------------------------------------------- loyalty ---

INSERT INTO public.loyalty_programs (id, code, name, program_type, brand_keys, logo_color,
                                     default_discount_percent, default_cashback_percent) VALUES
    ('f1000000-0000-4000-8000-000000000001', 'lukoil', 'Лукойл «Ваши баллы»', 'fuel', '{lukoil,лукойл}', '#D71920', 1, 3),
    ('f1000000-0000-4000-8000-000000000002', 'rosneft', 'Роснефть «Семейная команда»', 'fuel', '{rosneft,роснефть}', '#F9B200', 2, 2),
    ('f1000000-0000-4000-8000-000000000003', 'gpn', 'Газпромнефть «Нам по пути»', 'fuel', '{gazprom,газпром}', '#0079C2', 1.5, 3),
    ('f1000000-0000-4000-8000-000000000004', 'tatneft', 'Татнефть «Мы»', 'fuel', '{tatneft,татнефть}', '#00A651', 2, 1),
    ('f1000000-0000-4000-8000-000000000005', 'sber', 'СберСпасибо', 'bank', '{}', '#21A038', 0, 1.5),
    ('f1000000-0000-4000-8000-000000000006', 'tinkoff', 'Т-Банк Кэшбэк', 'bank', '{}', '#FFDD2D', 0, 3)
ON CONFLICT DO NOTHING;

INSERT INTO public.user_loyalty_cards (id, user_id, program_id, card_alias, discount_percent, cashback_percent,
                                       bank_cashback_percent, metadata, created_at) VALUES
    ('f3000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000002', 'f1000000-0000-4000-8000-000000000001',
     'Лукойл ···4821', 3, 3, 0,
     '{"barcode": "7701234500004821", "barcode_format": "code128", "scanned_at": "2025-01-10T09:30:00Z"}', now() - interval '20 days'),
    ('f3000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000002', 'f1000000-0000-4000-8000-000000000005',
     'СберСпасибо ···7310', 0, 0, 1.5,
     '{"barcode": "4276000012347310", "barcode_format": "ean13", "scanned_at": "2025-01-12T18:05:00Z"}', now() - interval '15 days'),
    ('f3000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000003', 'f1000000-0000-4000-8000-000000000003',
     'Нам по пути ···1177', 2, 3, 0, '{}', now() - interval '9 days')
ON CONFLICT DO NOTHING;

-- ------------------------------------------------------------ fuel hero ---

INSERT INTO public.fuel_hero_materials (id, material_type, title, description, file_url, lang_code, created_at) VALUES
    ('f4000000-0000-4000-8000-000000000001', 'social_post', 'Пакет постов для соцсетей',
     'Шаблоны для Telegram / ВКонтакте / TikTok', 'https://example.com/korvanta/fuel-hero?lang=ru', 'ru', now() - interval '30 days'),
    ('f4000000-0000-4000-8000-000000000002', 'poster_a4', 'Плакат А4 для АЗС',
     'Плакат с QR-кодом приложения для доски объявлений', 'https://example.com/korvanta/materials/poster_a4_ru.png', 'ru', now() - interval '20 days'),
    ('f4000000-0000-4000-8000-000000000003', 'sticker', 'Наклейка на заднее стекло',
     'Круглая наклейка 10 см «Я сообщаю о топливе»', 'https://example.com/korvanta/materials/sticker_ru.png', 'ru', now() - interval '10 days'),
    ('f4000000-0000-4000-8000-000000000004', 'flyer_a5', 'Листовка А5',
     'Листовка для раздачи на АЗС', 'https://example.com/korvanta/materials/flyer_a5_ru.pdf', 'ru', now() - interval '5 days'),
    ('f4000000-0000-4000-8000-000000000005', 'social_post', 'Social Post Pack',
     'Telegram / VK / TikTok post templates', 'https://example.com/korvanta/fuel-hero?lang=en', 'en', now() - interval '30 days'),
    ('f4000000-0000-4000-8000-000000000006', 'poster_a4', 'A4 station poster',
     'Poster with the app QR code', 'https://example.com/korvanta/materials/poster_a4_en.png', 'en', now() - interval '20 days')
ON CONFLICT DO NOTHING;

INSERT INTO public.fuel_hero_proofs (id, user_id, proof_type, external_url, note, status, created_at) VALUES
    ('f5000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000002', 'public_post_small',
     'https://example.com/posts/korvanta-1', 'Пост в районном чате', 'approved', now() - interval '6 days'),
    ('f5000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000002', 'video_short',
     'https://example.com/videos/korvanta-2', 'Короткое видео про приложение', 'pending', now() - interval '1 day'),
    ('f5000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000005', 'station_outreach',
     NULL, 'Договорился с АЗС о плакате', 'approved', now() - interval '12 days'),
    ('f5000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000003', 'public_post_large',
     'https://example.com/posts/korvanta-3', NULL, 'rejected', now() - interval '4 days')
ON CONFLICT DO NOTHING;

-- -------------------------------------------------------- vehicles, OBD ---

INSERT INTO public.user_vehicles (id, user_id, make, model, year, vin, odometer_km, is_primary, created_at) VALUES
    ('f6000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000002', 'Lada', 'Vesta', 2021, NULL, 48200, true, now() - interval '40 days'),
    ('f6000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000002', 'Kia', 'Rio', 2017, NULL, 131500, false, now() - interval '35 days'),
    ('f6000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000005', 'КамАЗ', '5490', 2019, NULL, 612000, true, now() - interval '25 days')
ON CONFLICT DO NOTHING;

INSERT INTO public.obd_sessions (id, user_id, vehicle_id, adapter_name, started_at, ended_at, created_at) VALUES
    ('f7000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000002', 'f6000000-0000-4000-8000-000000000001',
     'OBDII', now() - interval '3 days', now() - interval '3 days' + interval '12 minutes', now() - interval '3 days'),
    ('f7000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000002', NULL,
     'manual', now() - interval '1 day', NULL, now() - interval '1 day')
ON CONFLICT DO NOTHING;

INSERT INTO public.obd_dtc_events (id, session_id, user_id, dtc_code, description, created_at) VALUES
    ('f8000000-0000-4000-8000-000000000001', 'f7000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000002',
     'P0301', 'Пропуски зажигания в цилиндре 1', now() - interval '3 days'),
    ('f8000000-0000-4000-8000-000000000002', 'f7000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000002',
     'P0420', 'Эффективность катализатора ниже порога', now() - interval '3 days'),
    ('f8000000-0000-4000-8000-000000000003', 'f7000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000002',
     'P0171', NULL, now() - interval '1 day')
ON CONFLICT DO NOTHING;

-- ------------------------------------------------------- notifications ---

INSERT INTO public.notifications (id, user_id, type, title, body, is_read, created_at) VALUES
    ('f9000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000002', 'system',
     'Добро пожаловать в Korvanta', 'Отмечайте наличие топлива и очереди — это помогает другим водителям.', true, now() - interval '30 days'),
    ('f9000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000002', 'fuel_alert',
     'АИ-95 рядом с вами', 'На АЗС в 2 км от вас появился АИ-95, очереди нет.', false, now() - interval '50 minutes'),
    ('f9000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000002', 'tanker_alert',
     'Бензовоз приехал', 'На АЗС в вашем районе только что разгрузился бензовоз.', false, now() - interval '3 hours'),
    ('f9000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000003', 'system',
     'Добро пожаловать в Korvanta', 'Отмечайте наличие топлива и очереди — это помогает другим водителям.', false, now() - interval '30 days')
ON CONFLICT DO NOTHING;

-- ------------------------------------------------------ pending reports ---

INSERT INTO public.reports (id, reporter_id, reported_post_id, reason, details, created_at)
SELECT 'fa000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000004',
       'b1000000-0000-4000-8000-000000000010', 'misleading', 'На этой АЗС АИ-95 был весь день', now() - interval '2 hours'
 WHERE EXISTS (SELECT 1 FROM public.posts WHERE id = 'b1000000-0000-4000-8000-000000000010')
ON CONFLICT DO NOTHING;

INSERT INTO public.reports (id, reporter_id, reported_station_id, reason, details, created_at)
SELECT 'fa000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000003',
       internal.nearest_station(59.9343, 30.3351, 4), 'other', 'АЗС закрыта на реконструкцию', now() - interval '5 hours'
 WHERE internal.nearest_station(59.9343, 30.3351, 4) IS NOT NULL
ON CONFLICT DO NOTHING;

INSERT INTO public.chat_reports (id, message_id, reporter_id, reason, details, created_at) VALUES
    ('fb000000-0000-4000-8000-000000000001', 'e1000000-0000-4000-8000-000000000022', 'a1000000-0000-4000-8000-000000000005',
     'spam', 'Реклама в чате', now() - interval '1 hour')
ON CONFLICT DO NOTHING;

-- ------------------------------------------------------- parts stores ---

INSERT INTO public.parts_stores (id, chain_code, name, latitude, longitude, address, city, delivery_same_day, rating,
                                 phone, website, hours_text, metadata) VALUES
    ('a460cdbb-acb8-5cb7-81c0-c39eaba43290', 'exist', 'Exist.ru — пункт выдачи', 55.794900, 37.571713, 'ул. Промышленная, 48', 'Москва', true, 4.4, '+7 (854) 813-72-74', 'https://www.exist.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('90cadfb4-da47-5ac0-865a-c1030997b739', 'autodoc', 'Автодок', 55.754578, 37.742039, 'ул. Заводская, 4', 'Москва', true, 3.9, '+7 (852) 273-47-59', 'https://www.autodoc.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('7a70d07e-7ef8-5f54-b1e3-0a4e9efff75c', 'emex', 'Emex', 55.716030, 37.720064, 'ул. Транспортная, 61', 'Москва', true, 4.0, '+7 (890) 696-18-99', 'https://emex.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('4e404af1-8b99-5ac0-b676-b70b5536e5b8', 'auto49', 'Автозапчасти 49', 55.774107, 37.595436, 'ул. Транспортная, 116', 'Москва', false, 4.3, '+7 (939) 399-32-59', 'https://auto49.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('de3b71e1-5e4c-5565-b149-baa8b7ab0117', 'local', 'Автомагазин «Запчасть»', 55.753337, 37.475939, 'ул. Промышленная, 78', 'Москва', false, 4.7, NULL, NULL, 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed", "phone": "+7 (918) 379-23-53"}'::jsonb),
    ('e178029d-1e79-58b6-81f2-1e129d7f40d4', 'local', 'Магазин «Мотор»', 55.768008, 37.685849, 'пр-т Мира, 57', 'Москва', false, 3.9, NULL, NULL, 'Круглосуточно', '{"source": "seed", "phone": "+7 (988) 901-65-91"}'::jsonb),
    ('d9cbbbbf-261e-5272-84a0-2ef9cce79137', 'exist', 'Exist.ru — пункт выдачи', 59.967488, 30.368887, 'ш. Объездное, 38', 'Санкт-Петербург', true, NULL, '+7 (935) 445-60-78', 'https://www.exist.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('71673d70-482f-5a92-9ca2-f2c07cbd4b70', 'autodoc', 'Автодок', 59.934222, 30.437915, 'ш. Объездное, 68', 'Санкт-Петербург', true, 4.6, '+7 (878) 220-56-16', 'https://www.autodoc.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('d1cf26b4-a42c-5102-b978-8c7cb369ff5f', 'emex', 'Emex', 59.879160, 30.273081, 'ул. Заводская, 79', 'Санкт-Петербург', true, 4.4, '+7 (842) 987-69-44', 'https://emex.ru', 'Круглосуточно', '{"source": "seed"}'::jsonb),
    ('35b44262-54e9-5255-85ca-d1bccd0df527', 'auto49', 'Автозапчасти 49', 59.993792, 30.280777, 'ул. Ленина, 75', 'Санкт-Петербург', false, 4.9, '+7 (870) 358-15-29', 'https://auto49.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('ed5026d7-0f94-5079-8bd9-d424624f654c', 'local', 'Автомагазин «Запчасть»', 59.907870, 30.386244, 'ул. Промышленная, 12', 'Санкт-Петербург', true, 4.7, NULL, NULL, 'Круглосуточно', '{"source": "seed", "phone": "+7 (925) 358-71-26"}'::jsonb),
    ('807b9a03-fe4e-5c1c-800f-62b7b607e65f', 'local', 'Магазин «Мотор»', 59.956283, 30.353811, 'пр-т Мира, 43', 'Санкт-Петербург', false, NULL, NULL, NULL, 'Круглосуточно', '{"source": "seed", "phone": "+7 (851) 429-19-64"}'::jsonb),
    ('94dd613f-852f-5fed-97e8-21bd426de34f', 'exist', 'Exist.ru — пункт выдачи', 55.796644, 49.146820, 'ул. Ленина, 12', 'Казань', true, 4.3, '+7 (823) 519-75-61', 'https://www.exist.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('bec0e451-799c-596d-b12b-9518ed7bc795', 'autodoc', 'Автодок', 55.808998, 49.211282, 'ул. Заводская, 19', 'Казань', true, 4.0, '+7 (863) 229-73-71', 'https://www.autodoc.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('cd6d0a08-3e2a-5989-893d-97262ed84339', 'emex', 'Emex', 55.822941, 49.013630, 'ул. Автомобилистов, 27', 'Казань', true, 4.7, '+7 (920) 298-74-96', 'https://emex.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('68a27dad-55d8-51fa-960c-c9b47d661120', 'auto49', 'Автозапчасти 49', 55.791157, 49.160983, 'ул. Транспортная, 110', 'Казань', true, 4.1, '+7 (935) 507-18-39', 'https://auto49.ru', 'Круглосуточно', '{"source": "seed"}'::jsonb),
    ('c6c1e664-f8b9-5b49-83c6-ce5291565c2a', 'local', 'Автомагазин «Запчасть»', 55.767434, 49.044250, 'ул. Промышленная, 44', 'Казань', false, 4.5, NULL, NULL, 'Ежедневно 09:00-21:00', '{"source": "seed", "phone": "+7 (987) 145-46-41"}'::jsonb),
    ('52fe878b-fd42-558e-92ff-58412f35b448', 'local', 'Магазин «Мотор»', 55.738734, 49.138660, 'пр-т Мира, 75', 'Казань', false, 4.4, NULL, NULL, 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed", "phone": "+7 (993) 678-76-35"}'::jsonb),
    ('509d3bec-6074-5145-92da-e4a6cb891970', 'exist', 'Exist.ru — пункт выдачи', 54.985678, 82.861245, 'ул. Ленина, 116', 'Новосибирск', true, 4.8, '+7 (941) 640-48-99', 'https://www.exist.ru', 'Круглосуточно', '{"source": "seed"}'::jsonb),
    ('ed9a06ba-7832-58e5-a995-57d5f3499656', 'autodoc', 'Автодок', 55.031081, 82.985816, 'ул. Автомобилистов, 29', 'Новосибирск', true, 4.1, '+7 (813) 421-43-57', 'https://www.autodoc.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('543bc6c6-51c2-5b4f-9959-fabe201e0b36', 'emex', 'Emex', 55.011125, 82.875182, 'ш. Объездное, 61', 'Новосибирск', true, 4.3, '+7 (881) 253-17-34', 'https://emex.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('e379c04c-f74b-5eef-b7da-66b6e11b10d3', 'auto49', 'Автозапчасти 49', 54.986445, 82.962242, 'ул. Ленина, 88', 'Новосибирск', false, 4.3, '+7 (862) 206-10-53', 'https://auto49.ru', 'Круглосуточно', '{"source": "seed"}'::jsonb),
    ('7f862e61-911e-5736-91e7-a9d9533ede37', 'local', 'Автомагазин «Запчасть»', 54.964728, 82.945227, 'ул. Автомобилистов, 44', 'Новосибирск', false, 4.1, NULL, NULL, 'Круглосуточно', '{"source": "seed", "phone": "+7 (984) 912-74-96"}'::jsonb),
    ('62d67a17-186b-5fe3-a825-05305040f391', 'local', 'Магазин «Мотор»', 54.972108, 82.972664, 'пр-т Мира, 37', 'Новосибирск', false, 4.4, NULL, NULL, 'Круглосуточно', '{"source": "seed", "phone": "+7 (863) 484-78-37"}'::jsonb),
    ('5881460b-5015-563c-b186-4bc2e7706b4e', 'exist', 'Exist.ru — пункт выдачи', 56.820596, 60.598652, 'ул. Автомобилистов, 43', 'Екатеринбург', true, 4.7, '+7 (892) 609-99-15', 'https://www.exist.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('13eba580-9431-51a5-acad-f4ad5fbbd07b', 'autodoc', 'Автодок', 56.777484, 60.658431, 'ул. Автомобилистов, 11', 'Екатеринбург', true, 3.9, '+7 (925) 867-48-58', 'https://www.autodoc.ru', 'Круглосуточно', '{"source": "seed"}'::jsonb),
    ('2117ce1f-e2ce-596e-b4c8-c42b6c19a6b0', 'emex', 'Emex', 56.861175, 60.630354, 'пр-т Мира, 99', 'Екатеринбург', true, NULL, '+7 (846) 620-91-69', 'https://emex.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('496b66c4-9003-591e-8181-7a85922486a3', 'auto49', 'Автозапчасти 49', 56.822080, 60.656605, 'ул. Ленина, 106', 'Екатеринбург', false, NULL, '+7 (943) 260-67-72', 'https://auto49.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('df4fdc18-da75-5590-b7a3-014e22d45ffc', 'local', 'Автомагазин «Запчасть»', 56.801925, 60.587378, 'ул. Ленина, 18', 'Екатеринбург', false, 4.1, NULL, NULL, 'Ежедневно 09:00-21:00', '{"source": "seed", "phone": "+7 (890) 753-62-97"}'::jsonb),
    ('1ee746c1-772e-51b3-80e2-125501644df7', 'local', 'Магазин «Мотор»', 56.847264, 60.576979, 'ул. Промышленная, 31', 'Екатеринбург', true, 4.8, NULL, NULL, 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed", "phone": "+7 (989) 337-66-10"}'::jsonb),
    ('f5b0dd5a-0cc8-5590-8e66-a2c7a2546b21', 'exist', 'Exist.ru — пункт выдачи', 45.061084, 38.891173, 'ул. Ленина, 82', 'Краснодар', true, 4.6, '+7 (926) 324-20-97', 'https://www.exist.ru', 'Круглосуточно', '{"source": "seed"}'::jsonb),
    ('2f5c277a-77a4-5707-aaab-315907a0b014', 'autodoc', 'Автодок', 45.018391, 38.974523, 'ул. Промышленная, 43', 'Краснодар', true, 4.6, '+7 (891) 122-27-67', 'https://www.autodoc.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('92b6964d-54ab-5b91-b8b4-a0dd7f112ee1', 'emex', 'Emex', 45.007078, 39.053962, 'ш. Объездное, 28', 'Краснодар', true, 4.5, '+7 (940) 846-91-47', 'https://emex.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('a995f857-6ba4-562c-81a1-1692d41a6dd7', 'auto49', 'Автозапчасти 49', 45.018600, 39.056244, 'ш. Объездное, 3', 'Краснодар', false, 4.4, '+7 (837) 351-84-24', 'https://auto49.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('858d3aa9-4631-5b02-a824-9714b6d2bfba', 'local', 'Автомагазин «Запчасть»', 45.039930, 38.957221, 'ул. Ленина, 6', 'Краснодар', false, 4.1, NULL, NULL, 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed", "phone": "+7 (846) 921-43-25"}'::jsonb),
    ('3be22634-c72a-5786-918b-cd9b3f2adb49', 'local', 'Магазин «Мотор»', 45.011473, 38.866661, 'ул. Автомобилистов, 30', 'Краснодар', false, NULL, NULL, NULL, 'Круглосуточно', '{"source": "seed", "phone": "+7 (988) 463-53-88"}'::jsonb),
    ('9173f81c-91b9-5403-bcf1-82dc9f622120', 'exist', 'Exist.ru — пункт выдачи', 56.247914, 43.865200, 'ул. Ленина, 119', 'Нижний Новгород', true, 4.4, '+7 (801) 171-32-60', 'https://www.exist.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('2edcef35-d767-5e2e-869d-13ed48eb22d3', 'autodoc', 'Автодок', 56.304111, 43.914586, 'ш. Объездное, 74', 'Нижний Новгород', true, 4.1, '+7 (953) 336-54-88', 'https://www.autodoc.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('b5350e5e-1dad-50d2-bee8-fcb319a20aed', 'emex', 'Emex', 56.308138, 43.909093, 'пр-т Мира, 2', 'Нижний Новгород', true, 4.7, '+7 (865) 957-73-69', 'https://emex.ru', 'Круглосуточно', '{"source": "seed"}'::jsonb),
    ('7e7bcb70-685b-5e19-981e-92b4e3fbc2be', 'auto49', 'Автозапчасти 49', 56.280117, 43.944606, 'ул. Ленина, 70', 'Нижний Новгород', false, NULL, '+7 (917) 659-28-83', 'https://auto49.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('85c04a3b-d73f-5054-9b71-99c66693d0e5', 'local', 'Автомагазин «Запчасть»', 56.266704, 43.918583, 'ш. Объездное, 69', 'Нижний Новгород', false, 4.3, NULL, NULL, 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed", "phone": "+7 (994) 143-90-60"}'::jsonb),
    ('5d6b47a0-c9fa-5c7e-8c8e-e1823a9e425f', 'local', 'Магазин «Мотор»', 56.334255, 43.933506, 'ул. Автомобилистов, 44', 'Нижний Новгород', false, NULL, NULL, NULL, 'Ежедневно 09:00-21:00', '{"source": "seed", "phone": "+7 (846) 881-51-99"}'::jsonb),
    ('345f9354-53b7-5e69-bfe2-4807a3ebe15c', 'exist', 'Exist.ru — пункт выдачи', 53.176650, 50.110698, 'ш. Объездное, 91', 'Самара', true, 3.9, '+7 (850) 608-98-20', 'https://www.exist.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('31d5c050-be04-5955-a816-d2be6712dd79', 'autodoc', 'Автодок', 53.143349, 50.061000, 'ул. Ленина, 90', 'Самара', true, 4.2, '+7 (913) 599-56-54', 'https://www.autodoc.ru', 'Ежедневно 09:00-21:00', '{"source": "seed"}'::jsonb),
    ('254bcb5b-edc0-5711-aa1a-991939f2e90e', 'emex', 'Emex', 53.187626, 50.056271, 'ш. Объездное, 34', 'Самара', true, 4.0, '+7 (919) 105-52-98', 'https://emex.ru', 'Пн-Пт 09:00-20:00, Сб-Вс 10:00-18:00', '{"source": "seed"}'::jsonb),
    ('9c3a0b53-4532-58ad-9237-d66b14a6b3ad', 'auto49', 'Автозапчасти 49', 53.155330, 50.194850, 'пр-т Мира, 19', 'Самара', false, NULL, '+7 (961) 990-58-28', 'https://auto49.ru', 'Круглосуточно', '{"source": "seed"}'::jsonb),
    ('b6ec2970-c893-5e6a-857a-afc8693cfb4b', 'local', 'Автомагазин «Запчасть»', 53.217437, 49.986420, 'ул. Ленина, 66', 'Самара', true, 4.1, NULL, NULL, 'Ежедневно 09:00-21:00', '{"source": "seed", "phone": "+7 (979) 272-30-51"}'::jsonb),
    ('99d1540f-dd29-5f3e-9144-6b6750e0085a', 'local', 'Магазин «Мотор»', 53.255626, 50.158714, 'ул. Заводская, 43', 'Самара', true, 4.4, NULL, NULL, 'Круглосуточно', '{"source": "seed", "phone": "+7 (979) 859-25-18"}'::jsonb)
ON CONFLICT DO NOTHING;

-- ------------------------------------------------------ roadside places ---

INSERT INTO public.roadside_poi (id, poi_type, name, latitude, longitude, address, hours_text, phone, description,
                                 highway, metadata) VALUES
    ('01fedffa-21ce-5991-a7fe-dd032f2b4392', 'camping', 'Кемпинг «Берёзка»', 55.515702, 37.822465, 'М-4 «Дон», 90-й км', 'Круглосуточно', '+7 (986) 674-94-83', 'Места для палаток и автодомов, душ', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('7846ad3f-f27c-5b7d-9241-4ca89a0585af', 'car_wash', 'Автомойка «Блеск»', 55.518002, 37.825565, 'М-4 «Дон», 141-й км', 'Ежедневно 08:00-22:00', '+7 (901) 105-38-76', 'Мойка кузова и салона', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('992d1550-d4cd-5004-8223-6e1347133b55', 'cafe', 'Кафе «У дороги»', 55.470564, 37.818832, 'М-4 «Дон», 27-й км', 'Ежедневно 08:00-22:00', '+7 (912) 507-32-91', 'Горячие обеды, кофе с собой', 'm4', '{"source": "seed", "highway": "М-4 «Дон»", "telegram": "@korvanta_cafe_66"}'::jsonb),
    ('15aea453-2db4-59ae-a5a5-36798eaeca19', 'camping', 'Мотель и кемпинг «Лесной»', 55.472864, 37.821932, 'М-4 «Дон», 42-й км', 'Ежедневно 08:00-22:00', '+7 (948) 774-85-90', 'Места для палаток и автодомов, душ', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('0b3206cf-6f19-5aa7-9450-79d86ca6a43e', 'camping', 'Кемпинг «Берёзка»', 55.398958, 37.832698, 'М-4 «Дон», 140-й км', 'Ежедневно 08:00-22:00', '+7 (957) 238-84-62', 'Места для палаток и автодомов, душ', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('8197c63a-8668-592c-b2a1-93e326b48c1d', 'tire', 'Шиномонтаж 24', 55.401258, 37.835798, 'М-4 «Дон», 134-й км', 'Круглосуточно', '+7 (983) 730-53-67', 'Ремонт проколов, балансировка', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('e446c1f9-59aa-5841-9cad-a38006c70f97', 'car_wash', 'Автомойка самообслуживания', 55.335881, 37.827345, 'М-4 «Дон», 71-й км', 'Круглосуточно', '+7 (923) 982-95-10', 'Мойка кузова и салона', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('f6f89a53-07f8-5741-aebc-2ede2141cdd0', 'dps', 'Пост ДПС', 55.338181, 37.830445, 'М-4 «Дон», 21-й км', 'Круглосуточно', NULL, 'Стационарный пост', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('86498ec1-8750-5116-a8df-6c273b81fcda', 'cafe', 'Кафе «У дороги»', 55.278391, 37.840344, 'М-4 «Дон», 158-й км', 'Ежедневно 08:00-22:00', '+7 (901) 538-60-80', 'Горячие обеды, кофе с собой', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('b5ab5736-4a86-50cf-b709-74b8d54066f3', 'repair', 'СТО «Гараж»', 55.280691, 37.843444, 'М-4 «Дон», 140-й км', 'Круглосуточно', '+7 (974) 639-24-44', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', 'm4', '{"source": "seed", "highway": "М-4 «Дон»", "vk": "vk.com/evac526"}'::jsonb),
    ('d6cf4a57-b101-52d7-9d41-2f63980c6b9c', 'parking', 'Охраняемая стоянка', 55.224795, 37.831374, 'М-4 «Дон», 166-й км', 'Круглосуточно', '+7 (978) 961-44-57', 'Освещённая площадка', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('9f2c779a-2859-5a68-b8f0-06dcc51e5da5', 'dps', 'Пост ДПС', 55.227095, 37.834474, 'М-4 «Дон», 98-й км', 'Круглосуточно', NULL, 'Стационарный пост', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('eff0c8a5-a733-5ca9-a7e0-7c981bf984e9', 'parking', 'Стоянка для грузовиков', 55.175914, 37.845277, 'М-4 «Дон», 58-й км', 'Круглосуточно', '+7 (936) 464-85-48', 'Освещённая площадка', 'm4', '{"source": "seed", "highway": "М-4 «Дон»"}'::jsonb),
    ('fdfa2d7d-9f6b-50a4-8453-adcdf813dfcf', 'cafe', 'Столовая «Дальнобойщик»', 55.178214, 37.848377, 'М-4 «Дон», 45-й км', 'Ежедневно 08:00-22:00', '+7 (989) 310-38-94', 'Горячие обеды, кофе с собой', 'm4', '{"source": "seed", "highway": "М-4 «Дон»", "telegram": "@korvanta_cafe_11"}'::jsonb),
    ('e60a5511-23d5-5128-ad0e-028b778016d2', 'repair', 'Автосервис «Мастер»', 59.857529, 30.546562, 'М-11 «Нева», 70-й км', 'Круглосуточно', '+7 (992) 899-60-84', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', 'm11', '{"source": "seed", "highway": "М-11 «Нева»", "vk": "vk.com/evac264"}'::jsonb),
    ('49c57545-dbe8-5594-88ac-256138297524', 'dps', 'Пост ДПС', 59.859829, 30.549662, 'М-11 «Нева», 114-й км', 'Круглосуточно', NULL, 'Стационарный пост', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('9b182ed8-52c2-59a6-ac76-ee228c4444b0', 'cafe', 'Кафе «У дороги»', 59.807028, 30.618302, 'М-11 «Нева», 101-й км', 'Круглосуточно', '+7 (920) 454-56-94', 'Горячие обеды, кофе с собой', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('78683106-ff5e-510c-8985-062a8efdd825', 'car_wash', 'Автомойка самообслуживания', 59.809328, 30.621402, 'М-11 «Нева», 110-й км', 'Ежедневно 08:00-22:00', '+7 (964) 609-57-39', 'Мойка кузова и салона', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('2160ff15-e291-5570-9fce-e798a4cf8ee2', 'dps', 'Пост ДПС', 59.751304, 30.704918, 'М-11 «Нева», 150-й км', 'Круглосуточно', NULL, 'Стационарный пост', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('6efbcf61-9d6a-543e-bac4-0c221b9f5d13', 'tire', 'Шиномонтаж «Колесо»', 59.753604, 30.708018, 'М-11 «Нева», 45-й км', 'Круглосуточно', '+7 (907) 879-64-43', 'Ремонт проколов, балансировка', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('3249e422-b5e1-50fb-b681-18f3b9edd59d', 'cafe', 'Кафе «У дороги»', 59.702609, 30.771265, 'М-11 «Нева», 29-й км', 'Круглосуточно', '+7 (963) 670-95-90', 'Горячие обеды, кофе с собой', 'm11', '{"source": "seed", "highway": "М-11 «Нева»", "telegram": "@korvanta_cafe_89"}'::jsonb),
    ('9674899d-fc11-5ea1-8085-185acfa88f1f', 'repair', 'Эвакуатор и техпомощь «Трасса»', 59.704909, 30.774365, 'М-11 «Нева», 136-й км', 'Круглосуточно', '+7 (915) 162-47-81', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', 'm11', '{"source": "seed", "highway": "М-11 «Нева»", "vk": "vk.com/evac693"}'::jsonb),
    ('695ede40-6b7f-53e2-8d17-5868f8daad93', 'parking', 'Парковка у трассы', 59.658072, 30.855985, 'М-11 «Нева», 127-й км', 'Круглосуточно', '+7 (953) 327-85-64', 'Освещённая площадка', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('baf2af99-d491-5329-b692-f0d07297acf9', 'camping', 'Кемпинг «Берёзка»', 59.660372, 30.859085, 'М-11 «Нева», 151-й км', 'Круглосуточно', '+7 (974) 278-68-25', 'Места для палаток и автодомов, душ', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('060a45b4-8452-52f6-8ba7-c13d58aba8ef', 'tire', 'Шиномонтаж «Колесо»', 59.605948, 30.919468, 'М-11 «Нева», 60-й км', 'Ежедневно 08:00-22:00', '+7 (991) 779-43-82', 'Ремонт проколов, балансировка', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('11ff8127-480b-52cb-96df-cf892d1c9ed4', 'cafe', 'Кафе «У дороги»', 59.608248, 30.922568, 'М-11 «Нева», 160-й км', 'Круглосуточно', '+7 (928) 903-28-88', 'Горячие обеды, кофе с собой', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('5234c373-129c-545c-8c10-b4d9b4ba425a', 'tire', 'Шиномонтаж 24', 59.553055, 31.002649, 'М-11 «Нева», 162-й км', 'Ежедневно 08:00-22:00', '+7 (988) 855-19-89', 'Ремонт проколов, балансировка', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('d9db98e4-0a87-54a7-a74b-d1c00d3b7b1b', 'parking', 'Стоянка для грузовиков', 59.555355, 31.005749, 'М-11 «Нева», 23-й км', 'Круглосуточно', '+7 (908) 657-54-73', 'Освещённая площадка', 'm11', '{"source": "seed", "highway": "М-11 «Нева»"}'::jsonb),
    ('3bacd2a5-13f6-5c75-948f-61c7e7c01bd3', 'car_wash', 'Автомойка самообслуживания', 55.751630, 38.852944, 'М-7 «Волга», 27-й км', 'Круглосуточно', '+7 (981) 185-72-51', 'Мойка кузова и салона', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('4242eae7-672a-517e-97ea-52287bd9c329', 'cafe', 'Кафе «Придорожное»', 55.753930, 38.856044, 'М-7 «Волга», 176-й км', 'Круглосуточно', '+7 (907) 306-76-45', 'Горячие обеды, кофе с собой', 'm7', '{"source": "seed", "highway": "М-7 «Волга»", "telegram": "@korvanta_cafe_44"}'::jsonb),
    ('d9ec7af4-464f-5297-8e2c-d1c781bfbb33', 'dps', 'Пост ДПС', 55.748026, 38.915949, 'М-7 «Волга», 107-й км', 'Круглосуточно', NULL, 'Стационарный пост', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('d7a3fca4-7453-5f02-a088-8650c13d2a9b', 'parking', 'Парковка у трассы', 55.750326, 38.919049, 'М-7 «Волга», 49-й км', 'Круглосуточно', '+7 (949) 126-86-68', 'Освещённая площадка', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('e6b381e0-413f-5e9f-bded-3df853090298', 'cafe', 'Кафе «Придорожное»', 55.751913, 38.988633, 'М-7 «Волга», 98-й км', 'Круглосуточно', '+7 (962) 801-81-45', 'Горячие обеды, кофе с собой', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('c1ccba86-c5f9-5834-9904-403f3bb6c37f', 'tire', 'Шиномонтаж 24', 55.754213, 38.991733, 'М-7 «Волга», 49-й км', 'Круглосуточно', '+7 (911) 754-86-28', 'Ремонт проколов, балансировка', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('2ea268be-aad5-5494-92b8-225afa28ecda', 'dps', 'Пост ДПС', 55.742665, 39.052987, 'М-7 «Волга», 132-й км', 'Круглосуточно', NULL, 'Стационарный пост', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('f4ee0fc3-7206-52d9-8de5-95fb4479de7e', 'tire', 'Шиномонтаж 24', 55.744965, 39.056087, 'М-7 «Волга», 175-й км', 'Ежедневно 08:00-22:00', '+7 (949) 673-98-47', 'Ремонт проколов, балансировка', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('4570efef-4cc3-5391-9ec0-fd711ff25641', 'camping', 'Мотель и кемпинг «Лесной»', 55.737768, 39.107926, 'М-7 «Волга», 40-й км', 'Круглосуточно', '+7 (908) 576-41-37', 'Места для палаток и автодомов, душ', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('67baff80-7979-5726-8d1f-d95dc8b3abd2', 'car_wash', 'Автомойка «Блеск»', 55.740068, 39.111026, 'М-7 «Волга», 150-й км', 'Ежедневно 08:00-22:00', '+7 (953) 478-37-75', 'Мойка кузова и салона', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('0b4d9dfd-dbe1-503a-88d8-4f54899cdf2a', 'tire', 'Шиномонтаж «Колесо»', 55.738554, 39.182913, 'М-7 «Волга», 118-й км', 'Круглосуточно', '+7 (986) 610-87-60', 'Ремонт проколов, балансировка', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('22d5b76e-ac89-5ca6-ad6c-172c680b9f91', 'dps', 'Пост ДПС', 55.740854, 39.186013, 'М-7 «Волга», 106-й км', 'Круглосуточно', NULL, 'Стационарный пост', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('0b9466c5-a208-5180-9758-81d7416ca2cd', 'camping', 'Кемпинг «Берёзка»', 55.733521, 39.241122, 'М-7 «Волга», 140-й км', 'Ежедневно 08:00-22:00', '+7 (963) 585-50-79', 'Места для палаток и автодомов, душ', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('84b6034d-1b19-58d0-b193-09aa0317043c', 'tire', 'Шиномонтаж «Колесо»', 55.735821, 39.244222, 'М-7 «Волга», 120-й км', 'Круглосуточно', '+7 (948) 817-71-53', 'Ремонт проколов, балансировка', 'm7', '{"source": "seed", "highway": "М-7 «Волга»"}'::jsonb),
    ('75243511-4d40-538a-8b59-fdf30fdfa8fd', 'dps', 'Пост ДПС', 55.412050, 36.759276, 'М-1 «Беларусь», 120-й км', 'Круглосуточно', NULL, 'Стационарный пост', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('a34ef44f-8115-5d49-afe3-bc8594e3f798', 'camping', 'Кемпинг «Берёзка»', 55.414350, 36.762376, 'М-1 «Беларусь», 147-й км', 'Ежедневно 08:00-22:00', '+7 (900) 405-48-17', 'Места для палаток и автодомов, душ', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('b53b5470-7b9e-5fa8-a286-cd74223d1495', 'repair', 'Автосервис «Мастер»', 55.401146, 36.686766, 'М-1 «Беларусь», 143-й км', 'Круглосуточно', '+7 (925) 663-30-64', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»", "vk": "vk.com/evac451"}'::jsonb),
    ('172721d0-0374-5c4d-8099-b36f3589cb52', 'dps', 'Пост ДПС', 55.403446, 36.689866, 'М-1 «Беларусь», 88-й км', 'Круглосуточно', NULL, 'Стационарный пост', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('b3136717-fa74-51ad-b976-5951b6235327', 'tire', 'Шиномонтаж «Колесо»', 55.388839, 36.612236, 'М-1 «Беларусь», 168-й км', 'Круглосуточно', '+7 (938) 841-64-98', 'Ремонт проколов, балансировка', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('6fab78c0-0f43-5bb7-b9eb-c80dd583f291', 'cafe', 'Столовая «Дальнобойщик»', 55.391139, 36.615336, 'М-1 «Беларусь», 166-й км', 'Круглосуточно', '+7 (900) 191-20-55', 'Горячие обеды, кофе с собой', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('1b04dcaf-3969-5827-bc96-ea818638719e', 'repair', 'Эвакуатор и техпомощь «Трасса»', 55.366408, 36.557307, 'М-1 «Беларусь», 161-й км', 'Круглосуточно', '+7 (906) 770-85-12', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('2661e047-679f-5af7-a91b-ffa5d36e207a', 'parking', 'Охраняемая стоянка', 55.368708, 36.560407, 'М-1 «Беларусь», 163-й км', 'Круглосуточно', '+7 (944) 557-57-41', 'Освещённая площадка', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('0d5129d7-e27e-5a9b-8df9-09113612ea31', 'camping', 'Мотель и кемпинг «Лесной»', 55.356943, 36.486116, 'М-1 «Беларусь», 150-й км', 'Ежедневно 08:00-22:00', '+7 (985) 121-94-37', 'Места для палаток и автодомов, душ', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('407da872-399f-53e2-8487-ba71b2b8acfa', 'cafe', 'Кофейня «Трасса»', 55.359243, 36.489216, 'М-1 «Беларусь», 33-й км', 'Круглосуточно', '+7 (941) 527-38-83', 'Горячие обеды, кофе с собой', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»", "telegram": "@korvanta_cafe_41"}'::jsonb),
    ('5990dc60-7efd-576b-9a71-e7a81875ad29', 'tire', 'Шиномонтаж 24', 55.331909, 36.411686, 'М-1 «Беларусь», 76-й км', 'Круглосуточно', '+7 (967) 855-10-27', 'Ремонт проколов, балансировка', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('c9f7c90e-9f00-570c-b15a-5d195cd31624', 'car_wash', 'Автомойка «Блеск»', 55.334209, 36.414786, 'М-1 «Беларусь», 168-й км', 'Ежедневно 08:00-22:00', '+7 (913) 771-68-41', 'Мойка кузова и салона', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('903a9e66-0d6a-53a6-b1c8-1886e8365d39', 'dps', 'Пост ДПС', 55.310863, 36.351293, 'М-1 «Беларусь», 82-й км', 'Круглосуточно', NULL, 'Стационарный пост', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('c28b5acf-291a-5246-aaad-ac56fe508a56', 'repair', 'СТО «Гараж»', 55.313163, 36.354393, 'М-1 «Беларусь», 158-й км', 'Круглосуточно', '+7 (994) 537-92-89', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', 'm1', '{"source": "seed", "highway": "М-1 «Беларусь»"}'::jsonb),
    ('fdf38fa7-4c1e-59db-af91-cc115b90a67d', 'cafe', 'Кафе «Придорожное»', 55.695723, 37.570593, NULL, 'Ежедневно 08:00-22:00', '+7 (966) 226-36-94', 'Горячие обеды, кофе с собой', NULL, '{"source": "seed"}'::jsonb),
    ('caa7fa36-12a3-530c-b7be-59805c9637a0', 'cafe', 'Кофейня «Трасса»', 55.702788, 37.572429, NULL, 'Ежедневно 08:00-22:00', '+7 (938) 125-24-86', 'Горячие обеды, кофе с собой', NULL, '{"source": "seed", "telegram": "@korvanta_cafe_32"}'::jsonb),
    ('af7ca70b-f089-5777-9871-f367ccf94688', 'camping', 'Мотель и кемпинг «Лесной»', 55.691498, 37.663603, NULL, 'Круглосуточно', '+7 (978) 991-55-72', 'Места для палаток и автодомов, душ', NULL, '{"source": "seed"}'::jsonb),
    ('8c78408b-3a58-593c-aa21-04abc2bb5a49', 'car_wash', 'Автомойка «Блеск»', 55.704901, 37.733838, NULL, 'Ежедневно 08:00-22:00', '+7 (988) 519-55-14', 'Мойка кузова и салона', NULL, '{"source": "seed"}'::jsonb),
    ('0c4d7da6-9882-5409-8256-ad7ed92bfef4', 'car_wash', 'Автомойка «Блеск»', 55.742206, 37.593371, NULL, 'Ежедневно 08:00-22:00', '+7 (948) 921-86-23', 'Мойка кузова и салона', NULL, '{"source": "seed"}'::jsonb),
    ('ba4582d4-8c93-5c6a-a714-a40213a10634', 'dps', 'Пост ДПС', 55.815863, 37.483114, NULL, 'Круглосуточно', NULL, 'Стационарный пост', NULL, '{"source": "seed"}'::jsonb),
    ('8991b762-e337-54be-91ed-51e212fa7c8b', 'parking', 'Охраняемая стоянка', 55.729284, 37.559307, NULL, 'Круглосуточно', '+7 (939) 316-91-24', 'Освещённая площадка', NULL, '{"source": "seed"}'::jsonb),
    ('8bbeb302-e32a-5465-8904-d2f35e7f9ae2', 'repair', 'Эвакуатор 24', 55.747985, 37.407432, NULL, 'Круглосуточно', '+7 (935) 813-63-44', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', NULL, '{"source": "seed", "vk": "vk.com/evac779"}'::jsonb),
    ('60dd5af6-fadb-50bb-81bd-9e7836d1854d', 'repair', 'Эвакуатор и техпомощь «Трасса»', 55.805256, 37.502530, NULL, 'Круглосуточно', '+7 (913) 465-76-84', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', NULL, '{"source": "seed"}'::jsonb),
    ('9cfb046a-e682-59ea-85e2-05bfd95efc2c', 'tire', 'Шиномонтаж 24', 55.763386, 37.546563, NULL, 'Ежедневно 08:00-22:00', '+7 (944) 714-29-65', 'Ремонт проколов, балансировка', NULL, '{"source": "seed"}'::jsonb),
    ('53541e42-615e-5684-87ca-8e23815d8d7e', 'tire', 'Шиномонтаж 24', 55.828691, 37.575024, NULL, 'Круглосуточно', '+7 (940) 848-20-96', 'Ремонт проколов, балансировка', NULL, '{"source": "seed"}'::jsonb),
    ('d33e5d01-fe81-5d5e-b67f-5b2848d9148d', 'cafe', 'Кафе «Придорожное»', 59.970871, 30.170404, NULL, 'Ежедневно 08:00-22:00', '+7 (920) 457-70-59', 'Горячие обеды, кофе с собой', NULL, '{"source": "seed", "telegram": "@korvanta_cafe_91"}'::jsonb),
    ('edba70d5-ed6f-5b93-b690-0e2305172c54', 'cafe', 'Кафе «Придорожное»', 59.901864, 30.504415, NULL, 'Круглосуточно', '+7 (996) 111-38-59', 'Горячие обеды, кофе с собой', NULL, '{"source": "seed"}'::jsonb),
    ('a625587e-886d-50f8-a1e3-e91bd77a3790', 'camping', 'Кемпинг «Берёзка»', 59.949541, 30.490430, NULL, 'Круглосуточно', '+7 (906) 482-89-40', 'Места для палаток и автодомов, душ', NULL, '{"source": "seed"}'::jsonb),
    ('05216276-d488-5e88-a825-6010002cee3c', 'car_wash', 'Автомойка «Блеск»', 59.904497, 30.322362, NULL, 'Ежедневно 08:00-22:00', '+7 (946) 420-44-99', 'Мойка кузова и салона', NULL, '{"source": "seed"}'::jsonb),
    ('46c50618-bff9-55ff-9418-128ec74ec6dc', 'car_wash', 'Автомойка «Блеск»', 59.878318, 30.147094, NULL, 'Ежедневно 08:00-22:00', '+7 (910) 469-61-58', 'Мойка кузова и салона', NULL, '{"source": "seed"}'::jsonb),
    ('7d025634-bb2e-5475-908d-07267e26a46f', 'dps', 'Пост ДПС', 59.973154, 30.386237, NULL, 'Круглосуточно', NULL, 'Стационарный пост', NULL, '{"source": "seed"}'::jsonb),
    ('c9587a1e-cebb-551e-a5bb-ad728ab64443', 'parking', 'Стоянка для грузовиков', 59.983270, 30.365677, NULL, 'Круглосуточно', '+7 (904) 106-76-16', 'Освещённая площадка', NULL, '{"source": "seed"}'::jsonb),
    ('1239a218-e8f5-5d16-bbb3-3fed3fd1ef2e', 'repair', 'Эвакуатор 24', 59.999033, 30.212851, NULL, 'Круглосуточно', '+7 (908) 439-90-38', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', NULL, '{"source": "seed", "vk": "vk.com/evac669"}'::jsonb),
    ('241333e3-be88-50a5-ae93-91ed1f1c93a0', 'repair', 'Эвакуатор 24', 59.926201, 30.301822, NULL, 'Круглосуточно', '+7 (920) 813-50-69', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', NULL, '{"source": "seed", "vk": "vk.com/evac341"}'::jsonb),
    ('f740c6d8-5087-565a-b318-2ba145f1f2b2', 'tire', 'Шиномонтаж «Колесо»', 59.945935, 30.370299, NULL, 'Круглосуточно', '+7 (948) 989-20-19', 'Ремонт проколов, балансировка', NULL, '{"source": "seed"}'::jsonb),
    ('526a2e01-0f60-5bd3-bb80-1a70bec25afd', 'tire', 'Шиномонтаж 24', 59.912752, 30.295617, NULL, 'Ежедневно 08:00-22:00', '+7 (908) 145-23-26', 'Ремонт проколов, балансировка', NULL, '{"source": "seed"}'::jsonb),
    ('04f823af-1512-522d-9ee8-cefc555e71cf', 'cafe', 'Кафе «Придорожное»', 55.769155, 49.086659, NULL, 'Круглосуточно', '+7 (911) 565-84-70', 'Горячие обеды, кофе с собой', NULL, '{"source": "seed", "telegram": "@korvanta_cafe_24"}'::jsonb),
    ('38b990dc-95ae-5023-9ecd-527ff6681c48', 'cafe', 'Столовая «Дальнобойщик»', 55.678703, 49.157887, NULL, 'Ежедневно 08:00-22:00', '+7 (940) 301-98-95', 'Горячие обеды, кофе с собой', NULL, '{"source": "seed", "telegram": "@korvanta_cafe_15"}'::jsonb),
    ('28714c54-7d60-58fa-b9c7-dc88745eae14', 'camping', 'Кемпинг «Берёзка»', 55.723995, 49.089746, NULL, 'Круглосуточно', '+7 (943) 588-88-70', 'Места для палаток и автодомов, душ', NULL, '{"source": "seed"}'::jsonb),
    ('b49168c0-ce35-511f-b102-3cac80990cc5', 'car_wash', 'Автомойка «Блеск»', 55.783307, 49.088439, NULL, 'Ежедневно 08:00-22:00', '+7 (984) 884-81-84', 'Мойка кузова и салона', NULL, '{"source": "seed"}'::jsonb),
    ('0acfb556-f505-5d41-9f22-8abd9cb3a869', 'car_wash', 'Автомойка «Блеск»', 55.901443, 49.098097, NULL, 'Круглосуточно', '+7 (955) 443-46-48', 'Мойка кузова и салона', NULL, '{"source": "seed"}'::jsonb),
    ('41cd9f78-5e9d-5ea2-91d9-c032040be5e7', 'dps', 'Пост ДПС', 55.675681, 49.059937, NULL, 'Круглосуточно', NULL, 'Стационарный пост', NULL, '{"source": "seed"}'::jsonb),
    ('2bcf6fd1-2775-5e4b-9241-6365793c21e0', 'parking', 'Охраняемая стоянка', 55.847321, 49.126652, NULL, 'Круглосуточно', '+7 (973) 486-27-51', 'Освещённая площадка', NULL, '{"source": "seed"}'::jsonb),
    ('5a9e75e1-7f69-5b6e-886f-ea0a9e23729c', 'repair', 'СТО «Гараж»', 55.830743, 49.189333, NULL, 'Круглосуточно', '+7 (988) 742-12-55', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', NULL, '{"source": "seed"}'::jsonb),
    ('a829a828-79ea-53eb-bb40-5965392a0989', 'repair', 'Эвакуатор 24', 55.686268, 49.198699, NULL, 'Круглосуточно', '+7 (989) 728-22-75', 'Помощь на дороге, эвакуация легковых и лёгких грузовых', NULL, '{"source": "seed"}'::jsonb),
    ('9c8fed6d-6d3d-51a5-a10f-913f868ef34b', 'tire', 'Шиномонтаж «Колесо»', 55.797534, 49.280350, NULL, 'Круглосуточно', '+7 (988) 299-36-61', 'Ремонт проколов, балансировка', NULL, '{"source": "seed"}'::jsonb),
    ('0b39cf47-214d-5eb9-a208-e60da4bd6a12', 'tire', 'Шиномонтаж 24', 55.732768, 49.260465, NULL, 'Ежедневно 08:00-22:00', '+7 (919) 559-59-69', 'Ремонт проколов, балансировка', NULL, '{"source": "seed"}'::jsonb)
ON CONFLICT DO NOTHING;

-- ---------------------------------------------------- derived counters ---

-- Bring the seeded users' points, badges and counters in line with the data.
DO $$
BEGIN
    PERFORM internal.recompute_user_stats(id) FROM public.users WHERE id::text LIKE 'a1000000-0000-4000-8000-%';
END
$$;
