#!/usr/bin/env python3
"""A crowd guessing at one account's sign-in code, with the figures of what the gateway judged:
    python3 bench/backend/code_guess_crowd.py <statedir> [--owner] [addresses ...]   (default: 100 200)
<statedir> is a running backend's state folder (backend/scripts/start.sh <statedir> <builddir>),
best a Release gateway. For each crowd size, a fresh account: every address of the crowd asks
for the account's code and then sends 6 wrong codes, on a connection of its own, 16 addresses at
a time; that is one "minute", and four of them run, the account's rows (and the crowd's guesses)
moved a minute into the past between two, as the wire tests do, so no real minute is waited.
With --owner the account's owner signs in once before, and after each minute asks for a code
from that same address and signs in with it (so every minute the crowd guesses at a new code).
Per minute and over the four: the wrong guesses the gateway judged (compared with the code: the
rows it counted, read from the database) against those it refused, by answer, and how long the
crowd's requests took. Every address is a loopback address of its own (127.x.y.z); nothing is
sent anywhere but the gateway on loopback. The database is reached through psql on the state
folder's socket as the gateway's role.
"""
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import attack_run as ar  # noqa: E402  (the HTTP-by-hand helpers of the attack run)

GUESSES = 6
MINUTES = 4
WORKERS = 16


def psql(b, sql, *args):
    env = ar.read_env_file(os.path.join(b.state, "backend.env"))
    cmd = ["psql", "-X", "-q", "-t", "-A", "-h", env["PGHOST"], "-p", env["PGPORT"], "-U", "korvanta_gateway",
           "-d", env.get("PGDATABASE", "korvanta"), "-v", "ON_ERROR_STOP=1"]
    for i, a in enumerate(args):
        cmd += ["-v", "a%d=%s" % (i + 1, a)]
    return subprocess.run(cmd, input=sql, capture_output=True, text=True, check=True).stdout.strip()


def judged(b, email):
    return int(psql(b, "SELECT count(*) FROM auth.code_failures WHERE email = :'a1' AND code_id IS NOT NULL;", email))


def a_minute_passes(b, email, clients):
    psql(b, """
UPDATE auth.outbox SET created_at = created_at - interval '61 seconds' WHERE email = :'a1';
UPDATE auth.one_time_codes SET created_at = created_at - interval '61 seconds',
    expires_at = expires_at - interval '61 seconds' WHERE email = :'a1';
UPDATE auth.code_requests SET first_at = first_at - interval '61 seconds',
    last_at = last_at - interval '61 seconds' WHERE email = :'a1';
UPDATE auth.code_failures SET failed_at = failed_at - interval '61 seconds'
    WHERE email = :'a1' OR client = ANY (string_to_array(:'a2', ','));
""", email, ",".join(clients))


def one_address(b, source, email):
    """Asks for the code, then sends the wrong guesses; answers (status, error code) of each guess."""
    answers = []
    try:
        s = ar.connect(b, source)
    except OSError as e:
        return [("connect", e.__class__.__name__)] * GUESSES
    reader = ar.Reader(s)
    try:
        def post(path, obj):
            body = json.dumps(obj).encode()
            s.sendall(ar.request_bytes(b, "POST", path, headers={"Content-Type": "application/json"}, body=body))
            return reader.reply(30)

        post("/functions/v1/send-email-otp", {"email": email})
        for i in range(GUESSES):
            r = post("/auth/v1/verify", {"email": email, "token": "%08d" % (i * 7 + 3), "type": "email"})
            answers.append((r.status, r.headers.get("x-sb-error-code", r.note)))
    finally:
        s.close()
    return answers


def newest_code(b, email):
    try:
        with open(os.path.join(b.outbox, email + ".txt")) as f:
            found = re.search(r"\b(\d{8})\b", f.read())
            return found.group(1) if found else ""
    except OSError:
        return ""


def owner_signs_in(b, source, email):
    """The owner asks for a code from its machine and signs in with the newest mail's: the status."""
    asked = ar.json_call(b, "POST", "/functions/v1/send-email-otp", {"email": email}, source=source)
    if asked.status != 200:
        return "asked: %s" % asked.text()
    return ar.json_call(b, "POST", "/auth/v1/verify", {"email": email, "token": newest_code(b, email), "type": "email"},
                        source=source).text()


def crowd(b, size, owner):
    email = "crowd-%s@example.com" % uuid.uuid4().hex[:12]
    sources = [ar.ADDRESSES.new() for _ in range(size)]
    ar.out("== %d addresses, %d wrong codes each a minute, at %s%s"
           % (size, GUESSES, email, " (the owner signs in every minute)" if owner else ""))
    owner_source = ar.ADDRESSES.new() if owner else None
    if owner:
        ar.out("  the owner signs in: %s" % owner_signs_in(b, owner_source, email))
        a_minute_passes(b, email, [])
    total_judged = 0
    total_answers = collections.Counter()
    total_seconds = 0.0
    for minute in range(MINUTES):
        before = judged(b, email)
        started = time.monotonic()
        answers = collections.Counter()
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            for result in pool.map(lambda src: one_address(b, src, email), sources):
                answers.update(result)
        seconds = time.monotonic() - started
        now_judged = judged(b, email) - before
        sent = sum(answers.values())
        ar.out("  minute %d: %d wrong codes sent in %.1f s: %d judged, %d refused (%s)"
               % (minute + 1, sent, seconds, now_judged, sent - now_judged,
                  ", ".join("%s %s: %d" % (k[0], k[1], v) for k, v in sorted(answers.items(), key=str))))
        total_judged += now_judged
        total_answers.update(answers)
        total_seconds += seconds
        a_minute_passes(b, email, sources)
        if owner:
            ar.out("    the owner, from its machine: %s" % owner_signs_in(b, owner_source, email))
            a_minute_passes(b, email, sources)
    sent = sum(total_answers.values())
    ar.out("  four minutes: %d wrong codes sent in %.1f s: %d judged, %d refused"
           % (sent, total_seconds, total_judged, sent - total_judged))


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    b = ar.Backend(sys.argv[1])
    owner = "--owner" in sys.argv[2:]
    sizes = [int(a) for a in sys.argv[2:] if a != "--owner"] or [100, 200]
    ar.out("code guesses against %s (gateway pid %d)" % (b.hostport, b.pid))
    for size in sizes:
        crowd(b, size, owner)


if __name__ == "__main__":
    main()
