#!/usr/bin/env python3
"""Writes moscow_route.nmea: a demo drive through central Moscow as an NMEA 0183 log.

A closed loop of waypoints (Tverskaya street down to Manezhnaya square, along the Kremlin
embankment, up the Boulevard Ring and back to Tverskaya), walked at a steady town speed with
one fix per second: a GGA sentence (position, fix quality, HDOP, altitude) and an RMC sentence
(position, speed, course, date) for each second. Run it again after changing the waypoints.
"""
import math
import pathlib

WAYPOINTS = [
    (55.77040, 37.59540),  # Tverskaya at Mayakovskaya
    (55.76740, 37.60110),  # Tverskaya at Tverskoy Boulevard
    (55.76490, 37.60580),  # Pushkinskaya square
    (55.76080, 37.61030),  # Tverskaya at Kamergersky
    (55.75740, 37.61350),  # Okhotny Ryad
    (55.75590, 37.61550),  # Manezhnaya square
    (55.75270, 37.61250),  # Mokhovaya at Vozdvizhenka
    (55.75020, 37.60960),  # Borovitskaya square
    (55.74740, 37.61280),  # Kremlin embankment
    (55.74800, 37.61960),  # Kremlin embankment, east
    (55.75070, 37.62640),  # Moskvoretskaya embankment
    (55.75560, 37.63240),  # Kitay-gorod
    (55.75950, 37.63700),  # Pokrovsky Boulevard
    (55.76460, 37.63910),  # Chistoprudny Boulevard
    (55.76830, 37.63720),  # Sretensky Boulevard
    (55.76880, 37.62780),  # Rozhdestvensky Boulevard
    (55.76800, 37.61890),  # Petrovsky Boulevard
    (55.76720, 37.61020),  # Strastnoy Boulevard
    (55.76880, 37.60380),  # Tverskoy Boulevard, north end
    (55.77040, 37.59540),  # back at Mayakovskaya
]
SPEED_MS = 12.0            # about 43 km/h
START_SECONDS = 9 * 3600   # 09:00:00 UTC
DATE = "150524"            # 15 May 2024, ddmmyy
EARTH_RADIUS = 6378137.0


def distance(a, b):
    la1, lo1, la2, lo2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    h = math.sin((la2 - la1) / 2) ** 2 + math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    return 2 * EARTH_RADIUS * math.atan2(math.sqrt(h), math.sqrt(1 - h))


def bearing(a, b):
    la1, lo1, la2, lo2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    y = math.sin(lo2 - lo1) * math.cos(la2)
    x = math.cos(la1) * math.sin(la2) - math.sin(la1) * math.cos(la2) * math.cos(lo2 - lo1)
    return (math.degrees(math.atan2(y, x)) + 360) % 360


def nmea_angle(value, degree_digits):
    degrees = int(abs(value))
    minutes = (abs(value) - degrees) * 60
    return f"{degrees:0{degree_digits}d}{minutes:07.4f}"


def sentence(body):
    checksum = 0
    for ch in body:
        checksum ^= ord(ch)
    return f"${body}*{checksum:02X}\r\n"


def fixes():
    t = 0
    for a, b in zip(WAYPOINTS, WAYPOINTS[1:]):
        leg = distance(a, b)
        steps = max(1, round(leg / SPEED_MS))
        course = bearing(a, b)
        for i in range(steps):
            f = i / steps
            yield t, a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, course
            t += 1


def main():
    lines = []
    for t, lat, lon, course in fixes():
        s = START_SECONDS + t
        hms = f"{s // 3600:02d}{s // 60 % 60:02d}{s % 60:02d}.00"
        la = nmea_angle(lat, 2)
        lo = nmea_angle(lon, 3)
        lines.append(sentence(f"GPGGA,{hms},{la},N,{lo},E,1,09,0.9,145.0,M,14.0,M,,"))
        knots = SPEED_MS * 3600 / 1852
        lines.append(sentence(f"GPRMC,{hms},A,{la},N,{lo},E,{knots:.1f},{course:.1f},{DATE},,,A"))
    out = pathlib.Path(__file__).with_name("moscow_route.nmea")
    out.write_text("".join(lines), newline="")


if __name__ == "__main__":
    main()
