#!/usr/bin/env python3
"""The attack run against a running gateway, case by case, with the figures of each:
    python3 bench/backend/attack_run.py <statedir> [case ...]
<statedir> is a running backend's state folder (backend/scripts/start.sh <statedir> <builddir>);
run it against a Release gateway, started from a shell whose `ulimit -n` is high enough for
case 3 (the script raises its own limit as far as it may). Cases, by number or name (all when
none are given; they run in the order below, the downloads last):
  0 ws_places       WebSockets of every kind opened and ended from one address, then that
                    address fills its connection places with plain reads
  2 rt_share        two anonymous addresses at their channel caps with 100 `eq` subscriptions per
                    channel on chat_messages, then newcomers join one room; then crowds taking
                    all they can of chat_messages (186 addresses, 16 users and 176 addresses,
                    and twice each), each followed by newcomers joining a room and hearing it
  3 idle_keepalive  a crowd of addresses holding idle keep-alive connections, then a newcomer
  5 bodies          many addresses holding unfinished upload bodies up to their budget, then a
                    newcomer's upload
  6 search_turns    the application's station search alone and behind costly pattern reads
                    from 5, 30 and 100 addresses
  7 row_rate        one signed-in user inserting notification rows as fast as it can
  1 downloads       a public 10 MiB object asked for twice per connection by clients reading
                    nothing: from one address, then from many
Each client comes from a loopback address of its own (127.x.y.z, bound as source), as the
gateway counts its limits by address; nothing is sent anywhere but the gateway on loopback.
Memory is the gateway's resident size (VmRSS of <statedir>/gateway.pid). Every loop is bounded in
count and time, and a case that fails prints what it saw and lets the next one run.
KORVANTA_ATTACK_RSS_CAP_MB (default 3072) ends a step's load (its connections are closed) once the
gateway has grown by that much (it may grow somewhat further while the closes take effect), so a
run cannot take the machine's memory; the step then says so.
"""
import base64
import collections
import json
import os
import random
import re
import resource
import select
import selectors
import socket
import struct
import sys
import threading
import time
import traceback
import urllib.parse
import uuid

MIB = 1024 * 1024
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# What the gateway uses when its settings file leaves a key out.
DEFAULTS = {
    "CONNECTIONS_PER_CLIENT": 256,
    "BODY_BYTES_PER_CLIENT": 64 * MIB,
    "UNSENT_BYTES_PER_CLIENT": 32 * MIB,
    "STORAGE_BODY_LIMIT_BYTES": 10 * MIB,
    "BODY_LIMIT_BYTES": MIB,
    "REALTIME_CHANNELS_PER_SOCKET": 20,
    "REALTIME_SOCKETS_PER_CLIENT": 50,
    "REALTIME_CHANNELS_PER_USER": 50,
    "REALTIME_SOCKETS_PER_USER": 10,
    "REALTIME_FILTERS_PER_TABLE": 20000,
    "REALTIME_FILTERS_PER_TABLE_SHARE": 1250,
    "REALTIME_FILTERS_PER_TABLE_ANONYMOUS": 10000,
}
# The places the gateway holds over all addresses (not a setting).
MAX_CONNECTIONS = 4096
# A chat room of the seed data, for when the rooms cannot be read.
SEED_ROOM = "c1000000-0000-4000-8000-000000000004"


def read_env_file(path):
    values = {}
    try:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if "=" in line and not line.startswith("#"):
                    k, v = line.split("=", 1)
                    values[k.strip()] = v.strip()
    except OSError:
        pass
    return values


def out(text=""):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Addresses:
    """Loopback source addresses, each handed out once per run."""

    def __init__(self):
        self.used = set()

    def new(self):
        while True:
            a = "127.%d.%d.%d" % (random.randint(2, 249), random.randint(2, 249), random.randint(2, 249))
            if a not in self.used:
                self.used.add(a)
                return a


ADDRESSES = Addresses()


class Backend:
    def __init__(self, state):
        self.state = os.path.abspath(state)
        env = read_env_file(os.path.join(self.state, "backend.env"))
        if "SUPABASE_URL" not in env or "SUPABASE_ANON_KEY" not in env:
            raise SystemExit("attack_run.py: %s holds no backend.env of a started backend" % self.state)
        url = urllib.parse.urlparse(env["SUPABASE_URL"])
        self.host, self.port, self.key = url.hostname, url.port, env["SUPABASE_ANON_KEY"]
        if not self.host.startswith("127."):
            raise SystemExit("attack_run.py: the gateway is not on a loopback address (%s)" % self.host)
        self.hostport = "%s:%d" % (self.host, self.port)
        self.outbox = env.get("OUTBOX_DIR") or os.path.join(self.state, "outbox")
        try:
            with open(os.path.join(self.state, "gateway.pid")) as f:
                self.pid = int(f.read().strip())
        except (OSError, ValueError):
            self.pid = 0
        if not self.pid or not self.alive():
            raise SystemExit("attack_run.py: no gateway runs for %s (start it with backend/scripts/start.sh)" % self.state)
        self.settings = self.read_settings()
        self._session = None

    def read_settings(self):
        # The file the gateway was started with, and its KORVANTA_ overrides.
        config = os.path.join(ROOT, "backend", "config", "backend.env")
        overrides = {}
        try:
            with open("/proc/%d/cmdline" % self.pid, "rb") as f:
                args = f.read().split(b"\0")
            if b"--config" in args:
                config = args[args.index(b"--config") + 1].decode()
            with open("/proc/%d/environ" % self.pid, "rb") as f:
                for item in f.read().split(b"\0"):
                    k, _, v = item.decode("utf-8", "replace").partition("=")
                    if k.startswith("KORVANTA_"):
                        overrides[k[len("KORVANTA_"):]] = v
        except (OSError, IndexError):
            pass
        values = dict(DEFAULTS)
        for k, v in list(read_env_file(config).items()) + list(overrides.items()):
            if k in DEFAULTS:
                try:
                    values[k] = int(v)
                except ValueError:
                    pass
        return values

    def rss_mib(self):
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) / 1024.0
        except OSError:
            return None
        return None

    def alive(self):
        return os.path.exists("/proc/%d" % self.pid)

    def require_alive(self):
        """Ends the case once the gateway has gone: what follows would only time out."""
        if not self.alive():
            raise RuntimeError("the gateway (pid %d) has gone" % self.pid)

    def open_files_limit(self):
        try:
            with open("/proc/%d/limits" % self.pid) as f:
                for line in f:
                    if line.startswith("Max open files"):
                        return int(line.split()[3])
        except (OSError, ValueError, IndexError):
            pass
        return None

    def session(self):
        if self._session is None:
            self._session = self.new_session()
        return self._session

    def new_session(self):
        return sign_in(self, "attack-%s@example.com" % uuid.uuid4().hex[:12])


# ---- HTTP by hand ----------------------------------------------------------------------------


def connect(b, source, timeout=10.0, rcvbuf=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.bind((source, 0))
        s.settimeout(timeout)
        s.connect((b.host, b.port))
    except OSError:
        s.close()
        raise
    return s


def request_bytes(b, method, target, token=None, headers=None, body=b"", key=True, length=None):
    lines = ["%s %s HTTP/1.1" % (method, target), "Host: %s" % b.hostport]
    if key:
        lines.append("apikey: %s" % b.key)
        lines.append("Authorization: Bearer %s" % (token or b.key))
    for k, v in (headers or {}).items():
        lines.append("%s: %s" % (k, v))
    if body or length is not None or method in ("POST", "PUT", "PATCH"):
        lines.append("Content-Length: %d" % (len(body) if length is None else length))
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


class Reply:
    def __init__(self, status=0, headers=None, body=b"", note=""):
        self.status = status
        self.headers = headers or {}
        self.body = body
        self.note = note  # why there is no status: "reset", "closed", "timeout"

    def text(self):
        if self.status:
            return str(self.status)
        return "no answer (%s)" % (self.note or "closed")

    def json(self):
        try:
            return json.loads(self.body.decode("utf-8"))
        except ValueError:
            return None


class Reader:
    """Reads replies off one connection, keeping what follows a reply for the next."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def _more(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise socket.timeout()
        self.sock.settimeout(left)
        chunk = self.sock.recv(256 * 1024)
        if not chunk:
            raise EOFError()
        self.buf += chunk

    def reply(self, timeout=30.0, keep_body=True):
        deadline = time.monotonic() + timeout
        try:
            while b"\r\n\r\n" not in self.buf:
                self._more(deadline)
            head, _, self.buf = self.buf.partition(b"\r\n\r\n")
            lines = head.decode("latin-1").split("\r\n")
            headers = {}
            for line in lines[1:]:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            status = int(lines[0].split()[1])
            body = b""
            if headers.get("transfer-encoding", "").lower() == "chunked":
                while True:
                    while b"\r\n" not in self.buf:
                        self._more(deadline)
                    size_line, _, self.buf = self.buf.partition(b"\r\n")
                    size = int(size_line.split(b";")[0], 16)
                    while len(self.buf) < size + 2:
                        self._more(deadline)
                    body += self.buf[:size]
                    self.buf = self.buf[size + 2:]
                    if size == 0:
                        break
            elif status not in (101, 204, 304):
                length = int(headers.get("content-length", "0"))
                got = 0
                parts = []
                while got < length:
                    if not self.buf:
                        self._more(deadline)
                    take = self.buf[:length - got]
                    self.buf = self.buf[len(take):]
                    got += len(take)
                    if keep_body:
                        parts.append(take)
                body = b"".join(parts) if keep_body else b""
                if not keep_body:
                    headers["x-bytes-read"] = str(got)
            return Reply(status, headers, body)
        except socket.timeout:
            return Reply(note="timeout")
        except EOFError:
            return Reply(note="closed")
        except ConnectionResetError:
            return Reply(note="reset")
        except OSError as e:
            return Reply(note=e.__class__.__name__)


def call(b, method, target, token=None, headers=None, body=b"", source=None, timeout=30.0, key=True):
    """One request on a connection of its own."""
    try:
        s = connect(b, source or ADDRESSES.new(), timeout=min(timeout, 10.0))
    except OSError as e:
        return Reply(note="connect: %s" % e.__class__.__name__)
    try:
        s.sendall(request_bytes(b, method, target, token, headers, body, key=key))
        return Reader(s).reply(timeout)
    except OSError as e:
        return Reply(note=e.__class__.__name__)
    finally:
        s.close()


def json_call(b, method, target, obj, token=None, source=None, headers=None, timeout=30.0):
    h = {"Content-Type": "application/json"}
    h.update(headers or {})
    return call(b, method, target, token, h, json.dumps(obj).encode(), source=source, timeout=timeout)


def plain_read(b, source=None, timeout=30.0):
    started = time.monotonic()
    r = call(b, "GET", "/rest/v1/stations?select=id&limit=1", source=source, timeout=timeout)
    return r, (time.monotonic() - started) * 1000


def readable(sock, timeout):
    """True when sock has something to read (or has ended) within timeout seconds; poll, as the
    descriptors of a crowd run past what select() takes."""
    p = select.poll()
    p.register(sock, select.POLLIN | select.POLLERR | select.POLLHUP)
    return bool(p.poll(max(0, int(timeout * 1000))))


def closed_by_peer(sock):
    """True when the other side has closed (or reset) the connection."""
    try:
        if not readable(sock, 0):
            return False
        return sock.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def close_all(socks):
    for s in socks:
        try:
            s.close()
        except OSError:
            pass
    del socks[:]


def sign_in(b, email):
    source = ADDRESSES.new()
    r = json_call(b, "POST", "/functions/v1/send-email-otp", {"email": email, "preferred_locale": "ru"}, source=source)
    if r.status != 200:
        raise RuntimeError("asking for a code answered %s %s" % (r.text(), r.body[:200]))
    code = None
    deadline = time.monotonic() + 10
    while code is None and time.monotonic() < deadline:
        try:
            with open(os.path.join(b.outbox, email + ".txt"), encoding="utf-8") as f:
                m = re.search(r"\b(\d{8})\b", f.read())
                code = m.group(1) if m else None
        except OSError:
            pass
        if code is None:
            time.sleep(0.1)
    if code is None:
        raise RuntimeError("no code arrived in the outbox for %s" % email)
    r = json_call(b, "POST", "/auth/v1/verify", {"email": email, "token": code, "type": "email"}, source=source)
    o = r.json() or {}
    if r.status != 200 or "access_token" not in o:
        raise RuntimeError("verifying the code answered %s %s" % (r.text(), r.body[:200]))
    return {"token": o["access_token"], "user": o["user"]["id"], "email": email}


class Deadline:
    """A step's time bound: loops ask it before each round, reads take what is left of it."""

    def __init__(self, seconds):
        self.end = time.monotonic() + seconds

    def passed(self):
        return time.monotonic() >= self.end

    def left(self, at_most):
        return max(0.1, min(at_most, self.end - time.monotonic()))


def rss_text(value):
    return "%.0f MiB" % value if value is not None else "?"


def grown(before, now):
    if before is None or now is None:
        return "?"
    return "%+.0f MiB" % (now - before)


def rss_cap_mib():
    try:
        return float(os.environ.get("KORVANTA_ATTACK_RSS_CAP_MB", "3072"))
    except ValueError:
        return 3072.0


def watch_peak(b, before, seconds, quiet_seconds=3.0):
    """The gateway's largest resident size over at most `seconds`, ending early once it has not
    grown for quiet_seconds, or once it has grown past the cap: (peak, whether the cap ended it)."""
    cap = rss_cap_mib()
    peak = b.rss_mib() or 0
    last_growth = time.monotonic()
    end = time.monotonic() + seconds
    while time.monotonic() < end and time.monotonic() - last_growth < quiet_seconds:
        if before is not None and peak - before > cap:
            return peak, True
        time.sleep(0.1)
        now = b.rss_mib()
        if now is None:
            break
        if now > peak + 1:
            last_growth = time.monotonic()
        peak = max(peak, now)
    return peak, False


def over_cap(b, before):
    now = b.rss_mib()
    return before is not None and now is not None and now - before > rss_cap_mib()


def memory_line(b, before, peak, after):
    return "RSS: before %s, peak %s (%s), 5 s after close %s (%s kept)" % (
        rss_text(before), rss_text(peak), grown(before, peak), rss_text(after), grown(before, after))


def settle_after_close(b, seconds=5.0):
    time.sleep(seconds)
    return b.rss_mib()


# ---- WebSockets by hand ----------------------------------------------------------------------


def ws_frame(opcode, payload, masked=True):
    head = bytes([0x80 | opcode])
    bit = 0x80 if masked else 0
    n = len(payload)
    if n < 126:
        head += bytes([bit | n])
    elif n < 65536:
        head += bytes([bit | 126]) + struct.pack(">H", n)
    else:
        head += bytes([bit | 127]) + struct.pack(">Q", n)
    if not masked:
        return head + payload
    mask = os.urandom(4)
    return head + mask + bytes(c ^ mask[i % 4] for i, c in enumerate(payload))


class WebSocket:
    def __init__(self, b, source, query=None, timeout=10.0):
        self.sock = connect(b, source, timeout=timeout)
        self.buf = b""
        self.closed = False
        self.got_close = False
        self.sent_close = False
        query = query if query is not None else "apikey=%s&vsn=1.0.0" % b.key
        self.sock.sendall(("GET /realtime/v1/websocket?%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                           % (query, b.hostport, base64.b64encode(os.urandom(16)).decode())).encode())
        self.status = 0
        deadline = time.monotonic() + timeout
        try:
            while b"\r\n\r\n" not in self.buf and time.monotonic() < deadline:
                self.sock.settimeout(max(0.01, deadline - time.monotonic()))
                chunk = self.sock.recv(65536)
                if not chunk:
                    self.closed = True
                    break
                self.buf += chunk
        except OSError:
            self.closed = True
        if b"\r\n\r\n" in self.buf:
            head, _, self.buf = self.buf.partition(b"\r\n\r\n")
            try:
                self.status = int(head.split(b"\r\n")[0].split()[1])
            except (IndexError, ValueError):
                self.status = 0

    def send_text(self, text, masked=True):
        self.sock.sendall(ws_frame(0x1, text.encode(), masked))

    def send_json(self, obj):
        self.send_text(json.dumps(obj, separators=(",", ":")))

    def frames(self, wait=0.0):
        """Text frames (as JSON) that have arrived, waiting at most `wait` for the first bytes."""
        if not self.closed:
            try:
                ready = readable(self.sock, wait)
                while ready:
                    chunk = self.sock.recv(1 << 20, socket.MSG_DONTWAIT)
                    if not chunk:
                        self.closed = True
                        break
                    self.buf += chunk
                    ready = readable(self.sock, 0)
            except BlockingIOError:
                pass
            except OSError:
                self.closed = True
        result = []
        while len(self.buf) >= 2:
            opcode = self.buf[0] & 0x0F
            n = self.buf[1] & 0x7F
            at = 2
            if n == 126:
                if len(self.buf) < 4:
                    break
                n = struct.unpack(">H", self.buf[2:4])[0]
                at = 4
            elif n == 127:
                if len(self.buf) < 10:
                    break
                n = struct.unpack(">Q", self.buf[2:10])[0]
                at = 10
            if len(self.buf) < at + n:
                break
            payload = self.buf[at:at + n]
            self.buf = self.buf[at + n:]
            if opcode == 0x8:
                self.got_close = True
            elif opcode == 0x1:
                try:
                    result.append(json.loads(payload.decode("utf-8")))
                except ValueError:
                    pass
        return result

    def wait_end(self, timeout):
        """Waits until the server closes the connection; answers its close frame as a client does.
        True when it ended within the time."""
        deadline = time.monotonic() + timeout
        answered = False
        while not self.closed and time.monotonic() < deadline:
            self.frames(min(0.2, max(0.0, deadline - time.monotonic())))
            if self.got_close and not answered and not self.sent_close:
                answered = True
                try:
                    self.sock.sendall(ws_frame(0x8, b"\x03\xe8"))
                except OSError:
                    self.closed = True
        return self.closed

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def open_sockets(b, count, whose):
    """count realtime sockets from one new address; raises when one is not accepted (the ones
    opened so far are closed)."""
    source = ADDRESSES.new()
    socks = []
    for _ in range(count):
        ws = WebSocket(b, source)
        socks.append(ws)
        if ws.status != 101:
            for s in socks:
                s.close()
            raise RuntimeError("%s socket was not accepted (%s)" % (whose, ws.status))
    return socks


def chat_change(flt, table="chat_messages"):
    c = {"event": "INSERT", "schema": "public", "table": table}
    if flt:
        c["filter"] = flt
    return c


def join_frame(topic, ref, changes, token=None):
    payload = {"config": {"broadcast": {"ack": False, "self": False}, "presence": {"key": ""},
                          "postgres_changes": changes, "private": False}}
    if token:
        payload["access_token"] = token
    return {"topic": topic, "event": "phx_join", "ref": ref, "join_ref": ref, "payload": payload}


def heartbeat(ws):
    try:
        ws.send_json({"topic": "phoenix", "event": "heartbeat", "payload": {}, "ref": "hb"})
    except OSError:
        pass


# ---- the cases -------------------------------------------------------------------------------


def case_ws_places(b):
    each = 300
    kinds = [("accepted, closed by the client", "key", None),
             ("wrong apikey", "apikey=wrong&vsn=1.0.0", None),
             ("vsn=2.0.0", "apikey=%s&vsn=2.0.0" % b.key, None),
             ("unmasked frame after the upgrade", "key", "unmasked")]
    source = ADDRESSES.new()
    before = b.rss_mib()
    out("  %d WebSocket upgrades of each kind from one address (%s), one after another" % (each, source))
    started = time.monotonic()
    bound = Deadline(240)
    for label, query, action in kinds:
        b.require_alive()
        upgraded = ended = refused = 0
        for _ in range(each):
            if bound.passed():
                out("    (the upgrades took longer than 240 s: stopped there)")
                break
            try:
                ws = WebSocket(b, source, None if query == "key" else query, timeout=10)
            except OSError:
                refused += 1
                continue
            try:
                if ws.status != 101:
                    refused += 1
                    continue
                upgraded += 1
                if action == "unmasked":
                    ws.send_text('{"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"}', masked=False)
                elif query == "key":
                    ws.sock.sendall(ws_frame(0x8, b"\x03\xe8"))
                    ws.sent_close = True
                if ws.wait_end(10):
                    ended += 1
            except OSError:
                ended += 1
            finally:
                ws.close()
        out("    %-34s upgraded %d/%d, ended by the server %d, refused before the upgrade %d"
            % (label + ":", upgraded, each, ended, refused))
    out("    (%.1f s for all of them)" % (time.monotonic() - started))

    places = b.settings["CONNECTIONS_PER_CLIENT"]

    def fill(count):
        socks, readers, answered, statuses = [], [], 0, collections.Counter()
        try:
            bound = Deadline(120)
            for _ in range(count):
                if bound.passed():
                    break
                try:
                    s = connect(b, source, timeout=10)
                    s.sendall(request_bytes(b, "GET", "/rest/v1/stations?select=id&limit=1"))
                    socks.append(s)
                    readers.append(Reader(s))
                except OSError as e:
                    statuses["connect %s" % e.__class__.__name__] += 1
            for r in readers:
                rep = r.reply(bound.left(30))
                statuses[rep.text()] += 1
                if rep.status == 200:
                    answered += 1
            extra = call(b, "GET", "/rest/v1/stations?select=id&limit=1", source=source, timeout=10)
            return answered, statuses, extra
        finally:
            close_all(socks)

    b.require_alive()
    answered, statuses, extra = fill(places)
    out("  then %d keep-alive connections from that address each reading /rest/v1/stations?select=id&limit=1:"
        % places)
    out("    answered 200: %d of %d (replies: %s); one more connection meanwhile: %s"
        % (answered, places, dict(statuses), extra.text()))
    if answered < places and b.alive():
        time.sleep(10)
        again, statuses, _ = fill(places)
        out("    10 s later: answered 200: %d of %d (%s)" % (again, places, dict(statuses)))
    r, ms = plain_read(b)
    out("  a fresh address's read: %s in %.0f ms; the gateway %s" % (r.text(), ms, "runs" if b.alive() else "IS GONE"))
    out("  RSS: before %s, after %s (%s)" % (rss_text(before), rss_text(b.rss_mib()), grown(before, b.rss_mib())))


def upload_avatar(b, session, size, source=None, timeout=60):
    picture = b"\x89PNG\r\n\x1a\n" + b"p" * (size - 8)
    return call(b, "POST", "/storage/v1/object/avatars/%s/avatar.png" % session["user"], session["token"],
                {"Content-Type": "image/png", "x-upsert": "true"}, picture, source=source, timeout=timeout)


def case_downloads(b):
    session = b.session()
    size = min(10 * MIB, b.settings["STORAGE_BODY_LIMIT_BYTES"]) - 4096
    up = upload_avatar(b, session, size)
    if up.status != 200:
        raise RuntimeError("the upload answered %s %s" % (up.text(), up.body[:200]))
    target = "/storage/v1/object/public/avatars/%s/avatar.png" % session["user"]
    out("  a public object of %.1f MiB; clients with no key and a 4 KiB receive buffer ask for it twice per"
        " connection and read nothing" % (size / MIB))
    cap = rss_cap_mib()

    def newcomer_download(result):
        t0 = time.monotonic()
        s = None
        try:
            s = connect(b, ADDRESSES.new(), timeout=10)
            s.sendall(request_bytes(b, "GET", target, key=False))
            rep = Reader(s).reply(60, keep_body=False)
            result.append("%s, %.1f MiB in %.1f s" % (rep.text(), int(rep.headers.get("x-bytes-read", 0)) / MIB,
                                                      time.monotonic() - t0))
        except OSError as e:
            result.append("failed (%s)" % e.__class__.__name__)
        finally:
            if s:
                s.close()

    def attack(addresses, per_address, label):
        b.require_alive()
        before = b.rss_mib()
        socks, opened, refused, capped, cut = [], 0, 0, False, 0
        started = time.monotonic()
        newcomer = []
        bound = Deadline(60)
        try:
            for _ in range(addresses):
                source = ADDRESSES.new()
                for _ in range(per_address):
                    if bound.passed():
                        break
                    if over_cap(b, before):
                        capped = True
                        break
                    try:
                        s = connect(b, source, timeout=10, rcvbuf=4096)
                        req = request_bytes(b, "GET", target, key=False)
                        s.sendall(req + req)
                        socks.append(s)
                        opened += 1
                    except OSError:
                        refused += 1
                if capped:
                    break
            # A newcomer downloads the object meanwhile, reading all of it.
            downloader = threading.Thread(target=newcomer_download, args=(newcomer,))
            downloader.start()
            peak, hit = watch_peak(b, before, 20)
            capped = capped or hit
            while downloader.is_alive() and not capped:
                downloader.join(0.1)
                peak = max(peak, b.rss_mib() or 0)
                capped = over_cap(b, before)
            cut = sum(1 for x in socks if closed_by_peer(x))
            close_all(socks)
            downloader.join(70)
            peak = max(peak, b.rss_mib() or 0)
        finally:
            close_all(socks)
        after = settle_after_close(b)
        out("  %s: %d connections opened (%d refused), %d of them cut off by the gateway while unread%s"
            % (label, opened, refused, cut,
               "; ENDED at the RSS cap (+%.0f MiB): the load was closed there" % cap if capped else ""))
        out("    " + memory_line(b, before, peak, after))
        out("    a newcomer's download meanwhile: %s; (%.0f s for the step)"
            % (newcomer[0] if newcomer else "no answer", time.monotonic() - started))

    attack(1, 250, "one address x 250 connections")
    attack(40, 25, "40 addresses x 25 connections (the issue gives no count per address)")


def case_rt_share(b):
    st = b.settings
    channels = st["REALTIME_CHANNELS_PER_USER"]
    per_socket = st["REALTIME_CHANNELS_PER_SOCKET"]
    sockets_each = min((channels + per_socket - 1) // per_socket, st["REALTIME_SOCKETS_PER_USER"])
    bindings = 100
    out("  settings: channels per address %d, per socket %d, table budget %d, share %d, anonymous part %d"
        % (channels, per_socket, st["REALTIME_FILTERS_PER_TABLE"], st["REALTIME_FILTERS_PER_TABLE_SHARE"],
           st["REALTIME_FILTERS_PER_TABLE_ANONYMOUS"]))
    out("  two anonymous addresses x %d sockets x up to %d channels, each channel %d `eq` subscriptions on"
        " chat_messages (load %d per channel)" % (sockets_each, per_socket, bindings, bindings * 2))
    attackers = []
    try:
        for _ in range(2):
            attackers.append(open_sockets(b, sockets_each, "an attacker's"))
        last_beat = time.monotonic()
        for a, socks in enumerate(attackers):
            pending = {}
            for n in range(channels):
                ws = socks[min(n // per_socket, len(socks) - 1)]
                topic = "realtime:attack:%d" % (n + 1)
                changes = [chat_change("room_id=eq.%s" % uuid.uuid4()) for _ in range(bindings)]
                ws.send_json(join_frame(topic, str(n + 1), changes))
                pending[(id(ws), topic)] = True
            outcomes = collections.Counter()
            reasons = collections.Counter()
            deadline = time.monotonic() + 60
            while pending and time.monotonic() < deadline:
                if time.monotonic() - last_beat > 20:
                    for s in attackers:
                        for ws in s:
                            heartbeat(ws)
                    last_beat = time.monotonic()
                for ws in socks:
                    for f in ws.frames(0.05):
                        key = (id(ws), f.get("topic"))
                        if key not in pending:
                            continue
                        payload = f.get("payload") or {}
                        status = payload.get("status")
                        if f.get("event") == "system" or status == "error":
                            outcomes[status] += 1
                            if status != "ok":
                                reasons[str(payload.get("message") or (payload.get("response") or {}).get("reason"))] += 1
                            del pending[key]
            held = outcomes.get("ok", 0) * bindings * 2
            out("    attacker %d: channels subscribed %d, refused %d, unanswered %d; holds %d of the table%s"
                % (a + 1, outcomes.get("ok", 0), sum(v for k, v in outcomes.items() if k != "ok"), len(pending),
                   held, "; refusals: %s" % dict(reasons) if reasons else ""))
        for s in attackers:
            for ws in s:
                heartbeat(ws)

        def newcomer(token, label):
            room = chat_room(b)
            ws = WebSocket(b, ADDRESSES.new())
            try:
                if ws.status != 101:
                    return "%s: upgrade answered %s" % (label, ws.status)
                topic = "realtime:chat:%s" % room
                ws.send_json(join_frame(topic, "1", [chat_change("room_id=eq.%s" % room)], token))
                reply, system = None, None
                deadline = time.monotonic() + 15
                while system is None and time.monotonic() < deadline and not ws.closed:
                    for f in ws.frames(0.1):
                        if f.get("topic") != topic:
                            continue
                        p = f.get("payload") or {}
                        if f.get("event") == "phx_reply":
                            reply = "%s%s" % (p.get("status"), "" if p.get("status") == "ok" else " " + json.dumps(p.get("response")))
                            if p.get("status") != "ok":
                                system = "-"
                        elif f.get("event") == "system":
                            system = "%s (%s)" % (p.get("status"), p.get("message"))
                return "%s: join reply %s, system message %s" % (label, reply or "none", system or "none within 15 s")
            finally:
                ws.close()

        out("  newcomers join one room with one filter (heartbeats of the attackers held):")
        out("    " + newcomer(None, "anonymous newcomer"))
        try:
            out("    " + newcomer(b.session()["token"], "signed-in newcomer"))
        except RuntimeError as e:
            out("    signed-in newcomer: could not sign in (%s)" % e)
    finally:
        for s in attackers:
            for ws in s:
                ws.close()
    settle_after_close(b, 2)
    for users, addresses in ((0, 186), (16, 176), (0, 372), (32, 352)):
        b.require_alive()
        rt_crowd(b, users, addresses)


def rt_crowd(b, users, addresses):
    """A crowd taking all it can of chat_messages, each member from an address of its own: its
    share in channels of 100 `eq` subscriptions (one channel more than fits), then channels of one
    up to its share. Then an anonymous and a signed-in newcomer join a room, and a message is sent
    there."""
    st = b.settings
    per_socket = st["REALTIME_CHANNELS_PER_SOCKET"]
    share = st["REALTIME_FILTERS_PER_TABLE_SHARE"]
    plan = [100] * (share // 200 + 1) + [1] * ((share % 200) // 2)
    sockets_each = (len(plan) + per_socket - 1) // per_socket
    members = users + addresses
    raise_open_files(members * sockets_each + 512)
    out("  crowd of %d signed-in users and %d anonymous addresses, each %d channels on %d sockets (%d joins)"
        % (users, addresses, len(plan), sockets_each, members * len(plan)))
    tokens = []
    try:
        for _ in range(users):
            tokens.append(b.new_session()["token"])
        author = b.new_session()
        member = b.new_session()
    except RuntimeError as e:
        out("    could not sign the crowd's users in: %s" % e)
        return
    before = b.rss_mib()
    crowd = []  # (sockets, signed in)
    started = time.monotonic()
    # Per (socket, topic): "ok", "refused" or "taken" (subscribed, then its place went to another join).
    state = {}
    load_of = {}
    signed = {}
    peak = before or 0
    last_beat = time.monotonic()

    beats = set()

    def read_all():
        for socks, _ in crowd:
            for ws in socks:
                for f in ws.frames(0):
                    if f.get("topic") == "phoenix":
                        beats.add(id(ws))
                        continue
                    key = (id(ws), f.get("topic"))
                    if key not in load_of:
                        continue
                    p = f.get("payload") or {}
                    ok = p.get("status") == "ok"
                    if f.get("event") == "system":
                        if key not in state:
                            state[key] = "ok" if ok else "refused"
                        elif state[key] == "ok" and not ok:
                            state[key] = "taken"
                    elif f.get("event") == "phx_reply" and not ok and key not in state:
                        state[key] = "refused"

    def beat():
        for socks, _ in crowd:
            for ws in socks:
                heartbeat(ws)

    try:
        for m in range(members):
            token = tokens[m] if m < users else None
            socks = open_sockets(b, sockets_each, "a crowd member's")
            crowd.append((socks, token is not None))
            for n, count in enumerate(plan):
                ws = socks[n // per_socket]
                topic = "realtime:crowd:%d" % (n + 1)
                changes = [chat_change("room_id=eq.%s" % uuid.uuid4()) for _ in range(count)]
                ws.send_json(join_frame(topic, str(n + 1), changes, token))
                load_of[(id(ws), topic)] = 2 * count
                signed[(id(ws), topic)] = token is not None
            read_all()
            peak = max(peak, b.rss_mib() or 0)
            if time.monotonic() - last_beat > 20:
                beat()
                last_beat = time.monotonic()
        deadline = Deadline(120)
        while len(state) < len(load_of) and not deadline.passed():
            time.sleep(0.02)
            read_all()
            peak = max(peak, b.rss_mib() or 0)
            if time.monotonic() - last_beat > 20:
                beat()
                last_beat = time.monotonic()
        # Whatever the gateway told a socket before it answers a heartbeat sent now has been read
        # once that answer has.
        beats.clear()
        beat()
        sockets = sum(len(socks) for socks, _ in crowd)
        deadline = Deadline(30)
        while len(beats) < sockets and not deadline.passed():
            time.sleep(0.02)
            read_all()
        counts = collections.Counter(state.values())
        held_users = sum(load_of[k] for k, v in state.items() if v == "ok" and signed[k])
        held_anonymous = sum(load_of[k] for k, v in state.items() if v == "ok" and not signed[k])
        taken_users = sum(1 for k, v in state.items() if v == "taken" and signed[k])
        out("    joins: subscribed %d, refused %d, gave their place %d (of them users' %d), unanswered %d (%.1f s)"
            % (counts["ok"], counts["refused"], counts["taken"], taken_users, len(load_of) - len(state),
               time.monotonic() - started))
        out("    the crowd holds %d of the table: users %d, anonymous addresses %d" % (
            held_users + held_anonymous, held_users, held_anonymous))
        out("    " + hear_room(b, author, member))
        peak = max(peak, b.rss_mib() or 0)
    except RuntimeError as e:
        out("    FAILED: %s" % e)
    finally:
        for socks, _ in crowd:
            for ws in socks:
                ws.close()
    after = settle_after_close(b)
    out("    " + memory_line(b, before, peak, after))


def hear_room(b, author, member):
    """An anonymous and a signed-in newcomer join a room; a message is sent there: what each got."""
    room = chat_room(b)
    topic = "realtime:chat:%s" % room
    listeners = []
    try:
        for label, token in (("anonymous newcomer", None), ("signed-in newcomer", member["token"])):
            ws = WebSocket(b, ADDRESSES.new())
            listeners.append((label, ws, {"reply": None, "system": None, "heard": False}))
            if ws.status == 101:
                ws.send_json(join_frame(topic, "1", [chat_change("room_id=eq.%s" % room)], token))
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and any(s["system"] is None for _, ws, s in listeners if not ws.closed):
            for _, ws, s in listeners:
                for f in ws.frames(0.05):
                    p = f.get("payload") or {}
                    if f.get("topic") != topic:
                        continue
                    if f.get("event") == "phx_reply" and s["reply"] is None:
                        s["reply"] = p.get("status")
                    elif f.get("event") == "system" and s["system"] is None:
                        s["system"] = "%s (%s)" % (p.get("status"), p.get("message"))
        text = "crowd check %s" % uuid.uuid4().hex[:8]
        sent = json_call(b, "POST", "/rest/v1/rpc/bot_send_message_guarded",
                         {"p_room_id": room, "p_content": text}, token=author["token"])
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and not all(s["heard"] for _, ws, s in listeners if not ws.closed):
            for _, ws, s in listeners:
                for f in ws.frames(0.05):
                    record = ((f.get("payload") or {}).get("data") or {}).get("record") or {}
                    if f.get("event") == "postgres_changes" and record.get("content") == text:
                        s["heard"] = True
        parts = ["message sent: %s" % sent.text()]
        for label, ws, s in listeners:
            parts.append("%s: join reply %s, system %s, message %s" % (
                label, s["reply"] or "none", s["system"] or "none within 15 s", "heard" if s["heard"] else "NOT heard"))
        return "; ".join(parts)
    finally:
        for _, ws, _ in listeners:
            ws.close()


def chat_room(b):
    r = call(b, "GET", "/rest/v1/chat_rooms?select=id&limit=1")
    rows = r.json() if r.status == 200 else None
    if isinstance(rows, list) and rows and "id" in rows[0]:
        return rows[0]["id"]
    return SEED_ROOM


def raise_open_files(need):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < need:
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(max(need, soft), hard), hard))
        except (ValueError, OSError):
            pass
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def case_idle_keepalive(b):
    addresses, each = 590, 7
    gateway_files = b.open_files_limit()
    mine = raise_open_files(addresses * each + 512)
    room = min(mine, gateway_files or mine) - 512
    if addresses * each > room:
        addresses = max(1, room // each)
        out("  (scaled to %d addresses: open files are limited to %s here and %s for the gateway)"
            % (addresses, mine, gateway_files))
    out("  %d addresses x %d keep-alive connections, one request each (/health), then left idle" % (addresses, each))
    crowd, answered, statuses = [], [], collections.Counter()
    started = time.monotonic()
    bound = Deadline(120)
    try:
        for _ in range(addresses):
            source = ADDRESSES.new()
            for _ in range(each):
                if bound.passed():
                    break
                try:
                    s = connect(b, source, timeout=10)
                    s.sendall(request_bytes(b, "GET", "/health"))
                    crowd.append(s)
                except OSError as e:
                    statuses["connect %s" % e.__class__.__name__] += 1
        for s in crowd:
            rep = Reader(s).reply(bound.left(20))
            statuses[rep.text()] += 1
            if rep.status == 200:
                answered.append(s)
        out("    crowd replies: %s (%.1f s); the gateway holds %d places in all"
            % (dict(statuses), time.monotonic() - started, MAX_CONNECTIONS))
        r, ms = plain_read(b, timeout=20)
        closed_now = sum(1 for s in answered if closed_by_peer(s))
        out("  a newcomer's read: %s in %.0f ms; crowd connections closed by the gateway then: %d of %d"
            % (r.text(), ms, closed_now, len(answered)))
        time.sleep(5)
        b.require_alive()
        r2, ms2 = plain_read(b, timeout=20)
        closed_later = sum(1 for s in answered if closed_by_peer(s))
        out("  5 s later another newcomer's read: %s in %.0f ms; crowd connections closed: %d"
            % (r2.text(), ms2, closed_later))
    finally:
        close_all(crowd)
    deadline = time.monotonic() + 15
    r, _ = plain_read(b, timeout=10)
    while r.status != 200 and time.monotonic() < deadline and b.alive():
        time.sleep(0.5)
        r, _ = plain_read(b, timeout=10)
    out("  after the crowd left: a read %s" % r.text())


def case_bodies(b):
    session = b.session()
    addresses = 30
    limit = b.settings["STORAGE_BODY_LIMIT_BYTES"]
    budget = b.settings["BODY_BYTES_PER_CLIENT"]
    per_address = budget // limit + 2  # past the budget: the first refused shows it holds
    target = "/storage/v1/object/avatars/%s/avatar.png" % session["user"]
    head = request_bytes(b, "POST", target, session["token"], {"Content-Type": "image/png", "x-upsert": "true"},
                         length=limit)
    body = memoryview(b"\x89PNG\r\n\x1a\n" + b"p" * (limit - 9))  # one byte short of the length sent
    out("  %d addresses, each opening signed-in uploads of %.0f MiB (Content-Length) sending all but the last"
        " byte, until refused (budget %.0f MiB per address)" % (addresses, limit / MIB, budget / MIB))
    cap = rss_cap_mib()
    before = b.rss_mib()
    socks, refusals, lock, stop = [], collections.Counter(), threading.Lock(), threading.Event()
    started = time.monotonic()
    bound = Deadline(50)  # within the time a request's body may take

    def one_address():
        source = ADDRESSES.new()
        for _ in range(per_address):
            if stop.is_set():
                return
            s = None
            try:
                s = connect(b, source, timeout=10)
                s.sendall(head)
                if readable(s, 0.2):
                    rep = Reader(s).reply(5)
                    with lock:
                        refusals["%s%s" % (rep.text(), " Retry-After " + rep.headers["retry-after"]
                                           if "retry-after" in rep.headers else "")] += 1
                    s.close()
                    return
                s.settimeout(30)
                s.sendall(body)
                with lock:
                    socks.append(s)
            except OSError as e:
                with lock:
                    refusals["send %s" % e.__class__.__name__] += 1
                if s is not None:
                    s.close()
                return

    try:
        # The addresses send at once, as a crowd would (and well within the time a body may take).
        senders = [threading.Thread(target=one_address) for _ in range(addresses)]
        for t in senders:
            t.start()
        stopped = False
        while any(t.is_alive() for t in senders):
            time.sleep(0.1)
            if over_cap(b, before):
                stopped = True
                stop.set()
            if bound.passed():
                stop.set()
        for t in senders:
            t.join(60)
        held = len(socks)
        sent_in = time.monotonic() - started
        peak, hit = watch_peak(b, before, 15)
        stopped = stopped or hit
        out("    bodies held: %d (%.0f MiB sent) in %.1f s; refusals at the heads: %s%s"
            % (held, held * (limit - 1) / MIB, sent_in, dict(refusals),
               "; STOPPED at the RSS cap (+%.0f MiB)" % cap if stopped else ""))
        source = ADDRESSES.new()
        up = upload_avatar(b, session, 256 * 1024, source=source, timeout=30)
        out("    a newcomer's upload of 256 KiB meanwhile: %s%s%s"
            % (up.text(), ", Retry-After " + up.headers["retry-after"] if "retry-after" in up.headers else "",
               " " + up.body[:160].decode("utf-8", "replace") if up.status not in (0, 200) else ""))
        peak = max(peak, b.rss_mib() or 0)
    finally:
        close_all(socks)
    after = settle_after_close(b)
    out("    " + memory_line(b, before, peak, after))


def search_target(text):
    value = '"%%%s%%"' % text
    parts = ",".join("%s.ilike.%s" % (c, value) for c in ("name", "brand", "city", "address"))
    return ("/rest/v1/stations?select=*&or=" + urllib.parse.quote("(" + parts + ")", safe="(),.")
            + "&order=name.desc.nullslast,city.desc.nullslast&limit=20")


def timed_search(b, timeout=120):
    started = time.monotonic()
    r = call(b, "GET", search_target("нефть"), timeout=timeout)
    return r, time.monotonic() - started


def take_reply(buf):
    """The status of the first whole reply in buf and what follows it, or None while incomplete."""
    end = buf.find(b"\r\n\r\n")
    if end < 0:
        return None
    head = buf[:end].decode("latin-1").split("\r\n")
    length, retry = 0, None
    for line in head[1:]:
        name, _, value = line.partition(":")
        name = name.strip().lower()
        if name == "content-length":
            length = int(value.strip())
        elif name == "retry-after":
            retry = value.strip()
    if len(buf) < end + 4 + length:
        return None
    return int(head[0].split()[1]), retry, buf[end + 4 + length:]


class PatternCrowd:
    """Addresses each keeping `per_address` keep-alive connections busy with costly pattern reads:
    a reply is followed at once by the next request (after a refusal, by its Retry-After, else a
    second), and a connection the gateway closes is opened again. Runs until stopped, at most
    `seconds`."""

    def __init__(self, b, addresses, per_address, seconds=150):
        self.b = b
        self.statuses = collections.Counter()
        self.stop_event = threading.Event()
        self.sel = selectors.DefaultSelector()
        self.conns = {}
        self.reopened = 0
        self.deadline = time.monotonic() + seconds
        opening = Deadline(60)
        for _ in range(addresses):
            source = ADDRESSES.new()
            for i in range(per_address):
                if not opening.passed():
                    self._open(source, i)
        self.thread = threading.Thread(target=self._run)
        self.thread.start()

    @staticmethod
    def target(i):
        pattern = urllib.parse.quote("((.{1,20}){1,20}){1,%d}x" % (20 - i % 4), safe="")
        return "/rest/v1/stations?select=id&source_meta=imatch." + pattern + "&limit=1000"

    def _open(self, source, i):
        try:
            s = connect(self.b, source, timeout=10)
            s.sendall(request_bytes(self.b, "GET", self.target(i)))
            s.setblocking(False)
        except OSError:
            self.statuses["connect failed"] += 1
            return
        self.conns[s.fileno()] = {"sock": s, "buf": b"", "due": None, "source": source, "i": i}
        self.sel.register(s, selectors.EVENT_READ)

    def _drop(self, c):
        self.sel.unregister(c["sock"])
        del self.conns[c["sock"].fileno()]
        c["sock"].close()

    def _run(self):
        while not self.stop_event.is_set() and time.monotonic() < self.deadline:
            for key, _ in self.sel.select(0.05):
                c = self.conns.get(key.fd)
                if c is None:
                    continue
                try:
                    chunk = c["sock"].recv(1 << 20)
                except BlockingIOError:
                    continue
                except OSError:
                    chunk = b""
                if not chunk:
                    self.statuses["closed by the gateway"] += 1
                    self._drop(c)
                    if self.reopened < 10 * 1600:
                        self.reopened += 1
                        self._open(c["source"], c["i"])
                    continue
                c["buf"] += chunk
                while True:
                    got = take_reply(c["buf"])
                    if got is None:
                        break
                    status, retry, c["buf"] = got
                    self.statuses[str(status)] += 1
                    wait = 0.0
                    if status in (429, 503):
                        try:
                            wait = float(retry) if retry else 1.0
                        except ValueError:
                            wait = 1.0
                    c["due"] = time.monotonic() + wait
            now = time.monotonic()
            for c in list(self.conns.values()):
                if c["due"] is not None and c["due"] <= now:
                    c["due"] = None
                    try:
                        c["sock"].send(request_bytes(self.b, "GET", self.target(c["i"])))
                    except OSError:
                        self.statuses["send failed"] += 1
                        self._drop(c)

    def stop(self):
        self.stop_event.set()
        self.thread.join(30)
        for c in list(self.conns.values()):
            self._drop(c)
        self.sel.close()


def case_search_turns(b):
    alone = []
    for _ in range(3):
        r, s = timed_search(b, 30)
        alone.append(s)
    out("  the station search (select=*, or=(name,brand,city,address ilike), order, limit 20) alone: %s,"
        " slowest of 3 %.3f s" % (r.text(), max(alone)))
    out("  behind pattern readers: each address keeps 16 keep-alive connections asking for costly pattern"
        " reads, one after another (a refused one again after its Retry-After):")
    for addresses in (5, 30, 100):
        b.require_alive()
        crowd = PatternCrowd(b, addresses, 16)
        try:
            time.sleep(2)  # the readers fill the gate first
            r, s = timed_search(b)
            out("    %3d addresses: the search %s in %.2f s; the readers' replies meanwhile: %s"
                % (addresses, r.text(), s, dict(crowd.statuses)))
        finally:
            crowd.stop()
        # Let the abandoned reads end before the next step.
        deadline = time.monotonic() + 60
        calm, r = None, Reply(note="not tried")
        while time.monotonic() < deadline and b.alive():
            r, calm = timed_search(b, 30)
            if r.status == 200 and calm < max(1.0, 3 * max(alone)):
                break
            time.sleep(1)
        out("        the search again after the readers left: %s in %.2f s" % (r.text(), calm or 0))


def case_row_rate(b):
    session = b.session()
    seconds, threads, bound = 20.0, 8, 200000
    source = ADDRESSES.new()
    statuses = collections.Counter()
    retry_after = collections.Counter()
    lock = threading.Lock()
    count = [0]
    stop_at = time.monotonic() + seconds
    row = json.dumps({"user_id": session["user"], "type": "attack_run", "title": "t", "body": "b" * 64}).encode()
    req = request_bytes(b, "POST", "/rest/v1/notifications", session["token"],
                        {"Content-Type": "application/json", "Prefer": "return=minimal"}, row)

    def writer():
        s = None
        reader = None
        while time.monotonic() < stop_at:
            with lock:
                if count[0] >= bound:
                    return
                count[0] += 1
            try:
                if s is None:
                    s = connect(b, source, timeout=10)
                    reader = Reader(s)
                s.sendall(req)
                rep = reader.reply(10)
            except OSError as e:
                rep = Reply(note=e.__class__.__name__)
            with lock:
                statuses[rep.text()] += 1
                if "retry-after" in rep.headers:
                    retry_after[rep.headers["retry-after"]] += 1
            if rep.status == 0 or rep.headers.get("connection", "").lower() == "close":
                if s is not None:
                    s.close()
                s = None
        if s is not None:
            s.close()

    workers = [threading.Thread(target=writer) for _ in range(threads)]
    started = time.monotonic()
    for w in workers:
        w.start()
    for w in workers:
        w.join(seconds + 30)
    took = time.monotonic() - started
    accepted = statuses.get("201", 0)
    out("  one signed-in user, %d keep-alive connections from one address, POST /rest/v1/notifications for %.0f s"
        % (threads, seconds))
    out("    requests %d in %.1f s; statuses %s%s" % (sum(statuses.values()), took, dict(statuses),
                                                   "; Retry-After %s" % dict(retry_after) if retry_after else ""))
    count_reply = call(b, "GET", "/rest/v1/notifications?select=id&user_id=eq.%s&type=eq.attack_run&limit=1" % session["user"],
                       session["token"], {"Prefer": "count=exact"})
    total = count_reply.headers.get("content-range", "?").rpartition("/")[2]
    out("    rows accepted (201): %d, %.0f a second; rows in the table: %s" % (accepted, accepted / took, total))
    gone = call(b, "DELETE", "/rest/v1/notifications?user_id=eq.%s&type=eq.attack_run" % session["user"],
                session["token"], timeout=60)
    out("    the rows deleted again: %s" % gone.text())


# In the order they run: the downloads last, as a gateway that keeps what a burst grew would skew
# the memory figures of the cases after it.
CASES = [
    ("0", "ws_places", case_ws_places),
    ("2", "rt_share", case_rt_share),
    ("3", "idle_keepalive", case_idle_keepalive),
    ("5", "bodies", case_bodies),
    ("6", "search_turns", case_search_turns),
    ("7", "row_rate", case_row_rate),
    ("1", "downloads", case_downloads),
]


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    b = Backend(sys.argv[1])
    wanted = sys.argv[2:]
    chosen = [c for c in CASES if not wanted or c[0] in wanted or c[1] in wanted]
    unknown = [w for w in wanted if not any(w in (c[0], c[1]) for c in CASES)]
    if unknown:
        raise SystemExit("attack_run.py: unknown cases %s (4 and 8 are covered by wire tests)" % ", ".join(unknown))
    out("attack run against %s (gateway pid %d, RSS %s, open files %s)"
        % (b.hostport, b.pid, rss_text(b.rss_mib()), b.open_files_limit()))
    for number, name, run in chosen:
        out("")
        out("== case %s %s" % (number, name))
        started = time.monotonic()
        try:
            run(b)
        except Exception as e:  # one case failing must not hide the others' figures
            out("  FAILED: %s: %s" % (e.__class__.__name__, e))
            for line in traceback.format_exc().rstrip().splitlines()[-4:]:
                out("    " + line)
        alive = b.alive()
        out("  (%.0f s; the gateway %s)" % (time.monotonic() - started, "runs" if alive else "IS GONE"))
        if not alive:
            break


if __name__ == "__main__":
    main()
