#!/usr/bin/env python3
"""Builds the station list shipped with the application and the matching
seed of the development backend, from one source, so both hold the same
stations under the same ids.

Two sources:
  sample  a deterministic, realistic sample of stations around large
          Russian cities (brands, addresses, fuel kinds, OpenStreetMap-style
          tags);
  osm     an OpenStreetMap Overpass JSON export of amenity=fuel nodes and
          ways (ways exported with "out center").

Both write:
  app/assets/data/stations_bundle.json   {"data": [[id, lat, lng, name, brand, country], ...]}
  backend/sql/80_seed_stations.sql        rows of public.stations with the same ids

Only the Python standard library is used. Run with --help for the options.
"""

import argparse
import json
import math
import random
import re
import sys
import uuid
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
DEFAULT_BUNDLE = REPO / "app" / "assets" / "data" / "stations_bundle.json"
DEFAULT_SQL = REPO / "backend" / "sql" / "80_seed_stations.sql"

# Station ids are name-based UUIDs in this namespace, so the same source
# station always gets the same id.
ID_NAMESPACE = uuid.UUID("6f1c2a8e-3b7d-4c55-9a61-0e4d2f9b7c31")

FUEL_TYPES = ("petrol_92", "petrol_95", "diesel", "super_diesel", "kerosene", "lpg", "cng", "ev_charging")
STATION_CREATED_AT = "2024-01-15T00:00:00Z"
MAX_TAG_VALUE = 255
MAX_TAGS = 60

# ----------------------------------------------------------------- sample ---

# Coastal cities keep their stations on land: the compass bearings (degrees
# from north) in which stations are placed.
BEARINGS = {
    "Saint Petersburg": (-60, 200),
    "Sochi": (-40, 125),
    "Vladivostok": (-25, 35),
    "Samara": (-30, 160),
}

# name (ru), name (en), latitude, longitude, stations, radius in km, brand weights
CITIES = [
    ("Москва", "Moscow", 55.7558, 37.6173, 40, 22.0,
     {"lukoil": 9, "rosneft": 7, "gpn": 6, "teboil": 4, "tatneft": 3, "shell": 2, "bp": 2, "neftmag": 3, "trassa": 2, "indep": 2}),
    ("Санкт-Петербург", "Saint Petersburg", 59.9343, 30.3351, 34, 17.0,
     {"gpn": 7, "lukoil": 5, "rosneft": 5, "neste": 4, "teboil": 3, "surgut": 4, "shell": 2, "indep": 2}),
    ("Казань", "Kazan", 55.7887, 49.1221, 26, 11.0,
     {"tatneft": 9, "lukoil": 5, "rosneft": 3, "gpn": 3, "indep": 2}),
    ("Новосибирск", "Novosibirsk", 55.0084, 82.9357, 26, 13.0,
     {"gpn": 8, "rosneft": 6, "lukoil": 4, "shell": 1, "indep": 3}),
    ("Екатеринбург", "Yekaterinburg", 56.8389, 60.6057, 26, 12.0,
     {"lukoil": 7, "gpn": 6, "rosneft": 4, "tatneft": 3, "bashneft": 2, "indep": 2}),
    ("Нижний Новгород", "Nizhny Novgorod", 56.2965, 43.9361, 24, 11.0,
     {"lukoil": 8, "rosneft": 5, "tatneft": 3, "gpn": 3, "indep": 2}),
    ("Самара", "Samara", 53.1959, 50.1002, 24, 11.0,
     {"rosneft": 8, "lukoil": 6, "gpn": 3, "tatneft": 3, "indep": 2}),
    ("Ростов-на-Дону", "Rostov-on-Don", 47.2357, 39.7015, 24, 11.0,
     {"lukoil": 7, "rosneft": 7, "gpn": 4, "tatneft": 2, "indep": 3}),
    ("Краснодар", "Krasnodar", 45.0355, 38.9753, 24, 11.0,
     {"lukoil": 7, "rosneft": 7, "gpn": 4, "tatneft": 2, "nnk": 2, "indep": 2}),
    ("Уфа", "Ufa", 54.7388, 55.9721, 22, 11.0,
     {"bashneft": 10, "lukoil": 4, "rosneft": 3, "gpn": 2, "tatneft": 2}),
    ("Воронеж", "Voronezh", 51.6720, 39.1843, 22, 10.0,
     {"lukoil": 7, "rosneft": 7, "gpn": 3, "tatneft": 3, "indep": 2}),
    ("Сочи", "Sochi", 43.6028, 39.7342, 20, 9.0,
     {"rosneft": 8, "lukoil": 7, "gpn": 2, "indep": 2}),
    ("Тула", "Tula", 54.1961, 37.6182, 20, 9.0,
     {"lukoil": 6, "rosneft": 5, "gpn": 3, "tatneft": 3, "indep": 2}),
    ("Владивосток", "Vladivostok", 43.1155, 131.8855, 20, 10.0,
     {"nnk": 9, "rosneft": 6, "indep": 4}),
]

# key: brand column, name (ru), name (en), operator, extra fuels
BRANDS = {
    "lukoil": ("Lukoil", "Лукойл", "Lukoil", "ООО «Лукойл-Нефтепродукт»", ("super_diesel", "lpg")),
    "rosneft": ("Rosneft", "Роснефть", "Rosneft", "ПАО «НК «Роснефть»", ("super_diesel", "lpg")),
    "gpn": ("Gazprom Neft", "Газпромнефть", "Gazprom Neft", "ООО «Газпромнефть-Центр»", ("super_diesel", "lpg", "cng")),
    "tatneft": ("Tatneft", "Татнефть", "Tatneft", "ООО «Татнефть-АЗС Центр»", ("super_diesel", "lpg")),
    "shell": ("Shell", "Shell", "Shell", "Shell", ("super_diesel",)),
    "bp": ("BP", "BP", "BP", "BP", ("super_diesel",)),
    "teboil": ("Teboil", "Teboil", "Teboil", "Teboil", ("super_diesel",)),
    "neste": ("Neste", "Neste", "Neste", "Neste", ("super_diesel",)),
    "bashneft": ("Bashneft", "Башнефть", "Bashneft", "ООО «Башнефть-Розница»", ("super_diesel", "lpg")),
    "surgut": ("Surgutneftegas", "Сургутнефтегаз", "Surgutneftegas", "ООО «Киришиавтосервис»", ("lpg",)),
    "neftmag": ("Нефтьмагистраль", "Нефтьмагистраль", "Neftmagistral", "ООО «Нефтьмагистраль»", ("lpg",)),
    "nnk": ("ННК", "ННК", "NNK", "АО «ННК-Приморнефтепродукт»", ("lpg",)),
    "trassa": ("Трасса", "Трасса", "Trassa", "ООО «Трасса»", ("lpg",)),
}
INDEPENDENT_NAMES = ("АЗС «Октан»", "АЗС «Феникс»", "АЗС «Ойл»", "АЗС «Нефтеком»", "АЗС «Эко»", "АЗС «Прайм»",
                     "АЗС «Викинг»", "АЗС «Факел»")

STREETS = (
    ("улица", "Ленина"), ("проспект", "Мира"), ("улица", "Советская"), ("улица", "Гагарина"),
    ("улица", "Кирова"), ("шоссе", "Московское"), ("улица", "Промышленная"), ("улица", "Октябрьская"),
    ("улица", "Садовая"), ("улица", "Заводская"), ("проспект", "Победы"), ("улица", "Строителей"),
    ("улица", "Молодёжная"), ("улица", "Лесная"), ("улица", "Комсомольская"), ("улица", "Пушкина"),
    ("шоссе", "Объездное"), ("улица", "Чапаева"), ("улица", "Калинина"), ("улица", "Южная"),
    ("проспект", "Ленинский"), ("улица", "Вокзальная"), ("улица", "Индустриальная"), ("шоссе", "Кольцевое"),
    ("улица", "Северная"), ("улица", "Транспортная"), ("улица", "Энергетиков"), ("улица", "Автомобилистов"),
)
STREET_ABBR = {"улица": "ул.", "проспект": "пр-т", "шоссе": "ш."}
STREET_EN = {"улица": "Street", "проспект": "Avenue", "шоссе": "Highway"}

TRANSLIT = {
    "а": "a", "б": "b", "в": "v", "г": "g", "д": "d", "е": "e", "ё": "yo", "ж": "zh", "з": "z", "и": "i",
    "й": "y", "к": "k", "л": "l", "м": "m", "н": "n", "о": "o", "п": "p", "р": "r", "с": "s", "т": "t",
    "у": "u", "ф": "f", "х": "kh", "ц": "ts", "ч": "ch", "ш": "sh", "щ": "shch", "ъ": "", "ы": "y", "ь": "",
    "э": "e", "ю": "yu", "я": "ya",
}


def transliterate(text):
    out = []
    for ch in text:
        low = ch.lower()
        if low in TRANSLIT:
            t = TRANSLIT[low]
            out.append(t.capitalize() if ch != low and t else t)
        else:
            out.append(ch)
    return "".join(out)


def weighted_choice(rng, weights):
    keys = sorted(weights)
    total = sum(weights[k] for k in keys)
    pick = rng.uniform(0, total)
    acc = 0.0
    for k in keys:
        acc += weights[k]
        if pick <= acc:
            return k
    return keys[-1]


def fuel_tags(fuels):
    tags = {}
    mapping = {"petrol_92": "fuel:octane_92", "petrol_95": "fuel:octane_95", "diesel": "fuel:diesel",
               "super_diesel": "fuel:GTL_diesel", "lpg": "fuel:lpg", "cng": "fuel:cng",
               "ev_charging": "fuel:electricity", "kerosene": "fuel:kerosene"}
    for f in fuels:
        tags[mapping[f]] = "yes"
    return tags


def sample_stations():
    stations = []
    for city_ru, city_en, clat, clng, count, radius_km, weights in CITIES:
        rng = random.Random("korvanta-stations:" + city_en)
        used_numbers = set()
        for i in range(count):
            key = weighted_choice(rng, weights)
            # Uniform over a disc, denser towards the centre like real cities.
            dist = radius_km * math.sqrt(rng.random()) * (0.35 + 0.65 * rng.random())
            low, high = BEARINGS.get(city_en, (0, 360))
            bearing = math.radians(rng.uniform(low, high))
            lat = clat + (dist / 111.0) * math.cos(bearing)
            lng = clng + (dist / (111.0 * math.cos(math.radians(clat)))) * math.sin(bearing)
            kind, street = STREETS[rng.randrange(len(STREETS))]
            house = str(rng.randint(1, 180))
            if rng.random() < 0.2:
                house += "к" + str(rng.randint(1, 4))
            street_full = f"{street} {kind}" if kind == "шоссе" else f"{kind} {street}"
            address_ru = f"{STREET_ABBR[kind]} {street}, {house}" if kind != "шоссе" else f"{street} ш., {house}"
            address_en = f"{transliterate(street)} {STREET_EN[kind]}, {transliterate(house)}"

            fuels = ["petrol_92", "petrol_95", "diesel"]
            if key == "indep":
                brand = None
                name_ru = INDEPENDENT_NAMES[rng.randrange(len(INDEPENDENT_NAMES))]
                name_en = transliterate(name_ru).replace("«", "\"").replace("»", "\"")
                operator = "ИП " + ("Смирнов", "Кузнецов", "Попов", "Васильев", "Новиков")[rng.randrange(5)]
                extra = ("lpg",)
                number = None
            else:
                brand, brand_ru, brand_en, operator, extra = BRANDS[key]
                while True:
                    number = rng.randint(1, 899)
                    if number not in used_numbers:
                        used_numbers.add(number)
                        break
                name_ru = f"{brand_ru} №{number}"
                name_en = f"{brand_en} No. {number}"
            for f in extra:
                if rng.random() < 0.45:
                    fuels.append(f)
            if city_en in ("Moscow", "Saint Petersburg", "Kazan") and rng.random() < 0.15:
                fuels.append("ev_charging")
            if rng.random() < 0.1:
                fuels.remove("petrol_92")
            fuels = [f for f in FUEL_TYPES if f in fuels]

            source_key = f"sample:{city_en}:{i}"
            tags = {
                "amenity": "fuel",
                "name": name_ru,
                "name:ru": name_ru,
                "name:en": name_en,
                "operator": operator,
                "addr:street": street_full,
                "addr:housenumber": house,
                "addr:city": city_ru,
                "addr:city:en": city_en,
                "opening_hours": "24/7" if rng.random() < 0.8 else "Mo-Su 06:00-23:00",
            }
            if brand:
                tags.update({"brand": BRANDS[key][1], "brand:ru": BRANDS[key][1], "brand:en": BRANDS[key][2]})
            if number is not None:
                tags["ref"] = str(number)
            tags.update(fuel_tags(fuels))
            if rng.random() < 0.4:
                tags["car_wash"] = "yes"
            if rng.random() < 0.6:
                tags["shop"] = "convenience"

            stations.append({
                "id": str(uuid.uuid5(ID_NAMESPACE, source_key)),
                "name": name_ru,
                "brand": brand,
                "latitude": round(lat, 6),
                "longitude": round(lng, 6),
                "address": address_ru,
                "city": city_ru,
                "country_code": "RU",
                "available_fuel_types": fuels,
                "source_meta": {
                    "source": "sample",
                    "raw_tags": tags,
                    "localized_fallback": {
                        "ru": {"name": name_ru, "city": city_ru, "address": address_ru},
                        "en": {"name": name_en, "city": city_en, "address": address_en},
                    },
                },
            })
    return stations

# -------------------------------------------------------------------- osm ---

OSM_FUEL_TAGS = {
    "fuel:octane_92": "petrol_92", "fuel:octane_95": "petrol_95", "fuel:diesel": "diesel",
    "fuel:GTL_diesel": "super_diesel", "fuel:HGV_diesel": "diesel", "fuel:kerosene": "kerosene",
    "fuel:lpg": "lpg", "fuel:cng": "cng", "fuel:electricity": "ev_charging",
}


def clean_text(value, limit=MAX_TAG_VALUE):
    """A tag value as safe, bounded text (control characters dropped)."""
    if value is None:
        return None
    if not isinstance(value, str):
        value = str(value)
    value = re.sub(r"[\x00-\x1f\x7f]", " ", value).strip()
    return value[:limit] if value else None


def number_or_none(value, low, high):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    if not math.isfinite(value) or not (low <= value <= high):
        return None
    return float(value)


def osm_stations(data, country):
    if not isinstance(data, dict) or not isinstance(data.get("elements"), list):
        raise ValueError("not an Overpass JSON export: the object has no \"elements\" array")
    stations = []
    seen = set()
    skipped = 0
    for el in data["elements"]:
        if not isinstance(el, dict):
            skipped += 1
            continue
        etype = el.get("type")
        eid = el.get("id")
        if etype not in ("node", "way", "relation") or isinstance(eid, bool) or not isinstance(eid, int):
            skipped += 1
            continue
        raw = el.get("tags") if isinstance(el.get("tags"), dict) else {}
        if raw.get("amenity") != "fuel":
            skipped += 1
            continue
        if etype == "node":
            lat, lng = el.get("lat"), el.get("lon")
        else:
            center = el.get("center") if isinstance(el.get("center"), dict) else {}
            lat, lng = center.get("lat"), center.get("lon")
        lat = number_or_none(lat, -90, 90)
        lng = number_or_none(lng, -180, 180)
        if lat is None or lng is None:
            skipped += 1
            continue
        source_key = f"osm:{etype}:{eid}"
        if source_key in seen:
            continue
        seen.add(source_key)

        tags = {}
        for k, v in list(raw.items())[:MAX_TAGS]:
            k = clean_text(k, 64)
            v = clean_text(v)
            if k and v:
                tags[k] = v
        brand = tags.get("brand:en") or tags.get("brand")
        name = tags.get("name:ru") or tags.get("name") or tags.get("brand:ru") or tags.get("brand") or "АЗС"
        city = tags.get("addr:city") or tags.get("addr:town") or tags.get("addr:village")
        street = tags.get("addr:street") or tags.get("addr:place")
        address = None
        if street:
            address = street + (", " + tags["addr:housenumber"] if tags.get("addr:housenumber") else "")
        cc = (tags.get("addr:country") or country or "").strip().upper()
        fuels = {OSM_FUEL_TAGS[k] for k, v in tags.items() if k in OSM_FUEL_TAGS and v in ("yes", "true")}
        fallback = {"ru": {"name": name, "city": city, "address": address}}
        if tags.get("name:en") or tags.get("addr:city:en"):
            fallback["en"] = {"name": tags.get("name:en") or name, "city": tags.get("addr:city:en") or city,
                              "address": address}
        stations.append({
            "id": str(uuid.uuid5(ID_NAMESPACE, source_key)),
            "name": name,
            "brand": brand,
            "latitude": round(lat, 7),
            "longitude": round(lng, 7),
            "address": address,
            "city": city,
            "country_code": cc if re.fullmatch(r"[A-Z]{2}", cc) else None,
            "available_fuel_types": [f for f in FUEL_TYPES if f in fuels],
            "source_meta": {"source": "osm", "osm_type": etype, "osm_id": eid, "raw_tags": tags,
                            "localized_fallback": fallback},
        })
    stations.sort(key=lambda s: s["id"])
    return stations, skipped

# ----------------------------------------------------------------- output ---


def write_bundle(stations, path):
    rows = [[s["id"], s["latitude"], s["longitude"], s["name"], s["brand"], s["country_code"]] for s in stations]
    text = json.dumps({"version": 1, "count": len(rows), "data": rows}, ensure_ascii=False, separators=(",", ":"))
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text + "\n", encoding="utf-8")


def sql_text(value):
    if value is None:
        return "NULL"
    value = str(value).replace("\x00", "")
    return "'" + value.replace("'", "''") + "'"


def sql_number(value):
    if value is None:
        return "NULL"
    if not math.isfinite(float(value)):
        raise ValueError("non-finite coordinate")
    return repr(float(value))


def write_sql(stations, path, source_label):
    lines = [
        "-- Stations of the list shipped with the application (same ids as",
        "-- app/assets/data/stations_bundle.json). Generated by",
        f"-- tools/stations/make_stations.py from: {source_label}. Do not edit by hand.",
        "-- Re-running it keeps the rows in step with the list; the live fields",
        "-- (status, confirmations, counters) are left as they are.",
        "",
        "SET client_min_messages = warning;",
        "",
    ]
    batch = 200
    for start in range(0, len(stations), batch):
        chunk = stations[start:start + batch]
        lines.append("INSERT INTO public.stations (id, name, brand, latitude, longitude, address, city, country_code,")
        lines.append("                             available_fuel_types, source_meta, created_at) VALUES")
        values = []
        for s in chunk:
            fuels = "ARRAY[" + ", ".join(sql_text(f) for f in s["available_fuel_types"]) + "]::text[]" \
                if s["available_fuel_types"] else "'{}'::text[]"
            meta = json.dumps(s["source_meta"], ensure_ascii=False, separators=(",", ":"), sort_keys=True)
            values.append("    (" + ", ".join([
                sql_text(s["id"]) + "::uuid", sql_text(s["name"]), sql_text(s["brand"]),
                sql_number(s["latitude"]), sql_number(s["longitude"]), sql_text(s["address"]),
                sql_text(s["city"]), sql_text(s["country_code"]), fuels, sql_text(meta) + "::jsonb",
                sql_text(STATION_CREATED_AT) + "::timestamptz"]) + ")")
        lines.append(",\n".join(values))
        lines.append("ON CONFLICT (id) DO UPDATE SET")
        lines.append("    name = EXCLUDED.name, brand = EXCLUDED.brand, latitude = EXCLUDED.latitude,")
        lines.append("    longitude = EXCLUDED.longitude, address = EXCLUDED.address, city = EXCLUDED.city,")
        lines.append("    country_code = EXCLUDED.country_code, source_meta = EXCLUDED.source_meta,")
        lines.append("    available_fuel_types = (SELECT array_agg(DISTINCT f ORDER BY f) FROM unnest(")
        lines.append("        stations.available_fuel_types || EXCLUDED.available_fuel_types) AS f);")
        lines.append("")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("\n".join(lines), encoding="utf-8")


def main(argv=None):
    outputs = argparse.ArgumentParser(add_help=False)
    outputs.add_argument("--bundle", type=Path, default=DEFAULT_BUNDLE,
                         help=f"output JSON bundle (default {DEFAULT_BUNDLE.relative_to(REPO)})")
    outputs.add_argument("--sql", type=Path, default=DEFAULT_SQL,
                         help=f"output SQL seed (default {DEFAULT_SQL.relative_to(REPO)})")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="source", required=True)
    sub.add_parser("sample", parents=[outputs], help="generate the deterministic sample around large Russian cities")
    osm = sub.add_parser("osm", parents=[outputs], help="convert an Overpass JSON export of amenity=fuel")
    osm.add_argument("input", type=Path, help="Overpass JSON file (use 'out center;' for ways)")
    osm.add_argument("--country", default="RU", help="country code for stations without addr:country (default RU)")
    osm.add_argument("--limit", type=int, default=0, help="keep at most this many stations (0: all)")
    args = parser.parse_args(argv)

    if args.source == "sample":
        stations = sample_stations()
        label = "the built-in sample"
    else:
        try:
            data = json.loads(args.input.read_text(encoding="utf-8"))
            stations, skipped = osm_stations(data, args.country)
        except (OSError, ValueError) as err:
            print(f"make_stations: cannot read {args.input}: {err}", file=sys.stderr)
            return 1
        if args.limit > 0:
            stations = stations[:args.limit]
        label = f"OpenStreetMap export {args.input.name}"
        if skipped:
            print(f"make_stations: skipped {skipped} elements that are not fuel stations with a position",
                  file=sys.stderr)
    ids = [s["id"] for s in stations]
    if len(ids) != len(set(ids)):
        print("make_stations: duplicate station ids", file=sys.stderr)
        return 1
    write_bundle(stations, args.bundle)
    write_sql(stations, args.sql, label)
    print(f"make_stations: {len(stations)} stations -> {args.bundle} and {args.sql}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
