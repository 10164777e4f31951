#!/usr/bin/env python3
"""How long a plain read takes while other clients load the gateway, in one run:
    python3 bench/backend/reads_under_load.py <statedir>
<statedir> is a running backend's state folder (backend/scripts/start.sh <statedir> <builddir>).
Appends to the file KORVANTA_BENCH_MEASUREMENTS names (else prints) lines <key> TAB <ms>:
  plain_read_ms:calm              the slowest of five plain reads with nothing else running
  plain_read_ms:pattern_flood     the slowest of five while one client sends 64 requests of
                                  hundreds of pattern filters each (seconds of work each)
  plain_read_ms:pattern_readers   the slowest of five while three clients send 16 costly pattern
                                  reads each
Each client, and each plain read, comes from a loopback address of its own (127.x.y.z), as the
gateway's per-client limits count by address. The tests check only that such a read does not
wait behind that work (a bound far above these goals); the goals themselves are rows here.
"""
import os
import random
import socket
import sys
import time
import urllib.parse


def env_of(state):
    values = {}
    with open(os.path.join(state, "backend.env")) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                k, v = line.rstrip("\n").split("=", 1)
                values[k] = v
    return values


def private_address():
    return "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255), random.randint(1, 254))


class Client:
    def __init__(self, host, port, key, source):
        self.key = key
        self.host = "%s:%d" % (host, port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind((source, 0))
        self.sock.settimeout(60)
        self.sock.connect((host, port))

    def send(self, target):
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\napikey: %s\r\nAuthorization: Bearer %s\r\n\r\n"
                           % (target, self.host, self.key, self.key)).encode())

    def status(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.sock.recv(65536)
            if not chunk:
                return 0
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
        while len(body) < length:
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            body += chunk
        return int(lines[0].split()[1])

    def close(self):
        self.sock.close()


def slowest_plain_read(host, port, key, count=5):
    slowest = 0.0
    for _ in range(count):
        started = time.monotonic()
        c = Client(host, port, key, private_address())
        c.send("/rest/v1/stations?select=id&limit=1")
        status = c.status()
        c.close()
        if status != 200:
            raise SystemExit("reads_under_load.py: a plain read answered %d" % status)
        slowest = max(slowest, (time.monotonic() - started) * 1000)
    return slowest


def main():
    state = sys.argv[1]
    env = env_of(state)
    url = urllib.parse.urlparse(env["SUPABASE_URL"])
    host, port, key = url.hostname, url.port, env["SUPABASE_ANON_KEY"]
    results = [("calm", slowest_plain_read(host, port, key))]

    def flood_target(count):
        items = ",".join("name.imatch.(.*)*(.*)*[0-9]{%d}x" % (i % 50 + 1) for i in range(count))
        return "/rest/v1/stations?select=id&or=" + urllib.parse.quote("(" + items + ")", safe="") + "&limit=1000"

    source = private_address()
    flood = []
    for i in range(64):
        c = Client(host, port, key, source)
        c.send(flood_target(400 if i % 2 == 0 else 16))
        flood.append(c)
    results.append(("pattern_flood", slowest_plain_read(host, port, key)))
    for c in flood:
        c.close()

    readers = []
    for a in range(3):
        source = private_address()
        for i in range(16):
            pattern = urllib.parse.quote("((.{1,20}){1,20}){1,%d}x" % (20 - i % 4), safe="")
            c = Client(host, port, key, source)
            c.send("/rest/v1/stations?select=id&source_meta=imatch." + pattern + "&limit=1000")
            readers.append(c)
    results.append(("pattern_readers", slowest_plain_read(host, port, key)))
    for c in readers:
        c.close()

    lines = "".join("plain_read_ms:%s\t%.1f\n" % (name, ms) for name, ms in results)
    out = os.environ.get("KORVANTA_BENCH_MEASUREMENTS")
    if out:
        with open(out, "a") as f:
            f.write(lines)
    sys.stdout.write(lines)


if __name__ == "__main__":
    main()
