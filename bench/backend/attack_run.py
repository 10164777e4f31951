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
                    newcomer's upload; then crowds of 71 and 142 addresses holding unfinished
                    1 MiB bodies, then a newcomer's sign-in code request, chat message and upload
  8 replaced        one user replacing its 10 MiB picture 60 times, asking for each and reading
                    nothing: the disk the gateway holds in replaced files, and then after
  6 search_turns    the application's station search alone and behind costly pattern reads
                    from 5, 30 and 100 addresses, then with the waiting room for those reads
                    filled by 300 and by 600 addresses
  7 row_rate        one signed-in user sending bulk inserts of 5,000 and of half a minute's
                    notification rows and confirming every station (a row each) as fast as it can
  9 descriptors     5 addresses x 220 keep-alive connections against a gateway started under
                    `ulimit -n 1024`, then what a newcomer gets (a read, a WebSocket join, a
                    sign-in code request, a chat message) and the gateway's processor meanwhile
  10 ws_crowd       212 addresses x 7-50 realtime sockets beating their hearts, then twice as many
                    addresses; what a newcomer gets meanwhile, and how the crowd's sockets fare
  11 slow_requests  162 addresses x 25 connections sending a POST head and a body byte every 5 s
                    (a new one whenever one ends), then twice as many addresses; how long each
                    lasts, and what a newcomer gets meanwhile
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
    "STORAGE_REPLACED_BYTES_PER_USER": 32 * MIB,
    "BODY_BYTES_TOTAL": 512 * MIB,
    "BODY_LIMIT_BYTES": MIB,
    "REALTIME_CHANNELS_PER_SOCKET": 20,
    "REALTIME_SOCKETS_PER_CLIENT": 50,
    "REALTIME_CHANNELS_PER_USER": 50,
    "REALTIME_SOCKETS_PER_USER": 10,
    "REALTIME_FILTERS_PER_TABLE": 20000,
    "REALTIME_FILTERS_PER_TABLE_SHARE": 1250,
    "REALTIME_FILTERS_PER_TABLE_ANONYMOUS": 10000,
    "ROWS_PER_USER_PER_MINUTE": 600,
}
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
    attack(40, 25, "40 addresses x 25 connections")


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


def open_keepalive_crowd(b, addresses, each, crowd, failed, bound=None):
    """Keep-alive connections from `addresses` addresses of their own, `each` from every one, each
    having asked for /health once, added to crowd; what failed to connect counted in failed."""
    for _ in range(addresses):
        source = ADDRESSES.new()
        for _ in range(each):
            if bound is not None and bound.passed():
                return
            try:
                s = connect(b, source, timeout=10)
                s.sendall(request_bytes(b, "GET", "/health"))
                crowd.append(s)
            except OSError as e:
                failed["connect %s" % e.__class__.__name__] += 1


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
        open_keepalive_crowd(b, addresses, each, crowd, statuses, bound)
        for s in crowd:
            rep = Reader(s).reply(bound.left(20))
            statuses[rep.text()] += 1
            if rep.status == 200:
                answered.append(s)
        out("    crowd replies: %s (%.1f s); the gateway's places: %s"
            % (dict(statuses), time.monotonic() - started, gateway_places(b) or "(its log says nothing)"))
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


def retry_text(rep):
    return "%s%s" % (rep.text(), " Retry-After " + rep.headers["retry-after"] if "retry-after" in rep.headers else "")


def send_unfinished(b, source, head, body, count, socks, refusals, lock, stop, answer_wait):
    """Up to `count` requests from source, each on a connection of its own: the head, then the body
    (the caller sends it one byte short), the connection kept in socks; ends at the first refusal
    (counted in refusals) or once stop is set."""
    for _ in range(count):
        if stop.is_set():
            return
        s = None
        try:
            s = connect(b, source, timeout=10)
            s.sendall(head)
            if readable(s, answer_wait):
                rep = Reader(s).reply(5)
                with lock:
                    refusals[retry_text(rep)] += 1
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


def run_senders(b, senders, before, stop, bound):
    """Starts the threads and waits for them, stopping them at the RSS cap or the step's time bound:
    whether the cap stopped them."""
    capped = False
    for t in senders:
        t.start()
    while any(t.is_alive() for t in senders):
        time.sleep(0.1)
        if over_cap(b, before):
            capped = True
            stop.set()
        if bound.passed():
            stop.set()
    for t in senders:
        t.join(60)
    return capped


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
        send_unfinished(b, ADDRESSES.new(), head, body, per_address, socks, refusals, lock, stop, 0.2)

    try:
        # The addresses send at once, as a crowd would (and well within the time a body may take).
        stopped = run_senders(b, [threading.Thread(target=one_address) for _ in range(addresses)], before, stop, bound)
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
    # The crowd as it was seen filling the whole budget with JSON-sized bodies, and twice it.
    for addresses in (71, 142):
        body_crowd(b, session, addresses)


def newcomer_requests(b, session):
    """A newcomer's everyday requests, each from an address of its own: what each was answered and
    how long it took."""
    email = "attack-newcomer-%s@example.com" % uuid.uuid4().hex[:12]
    asks = [
        ("sign-in code request", lambda: json_call(b, "POST", "/functions/v1/send-email-otp",
                                                   {"email": email, "preferred_locale": "ru"}, timeout=30)),
        ("chat message", lambda: json_call(b, "POST", "/rest/v1/rpc/bot_send_message_guarded",
                                           {"p_room_id": SEED_ROOM, "p_content": "attack run %s" % email[16:28]},
                                           token=session["token"],
                                           timeout=30)),
        ("upload of 64 KiB", lambda: upload_avatar(b, session, 64 * 1024, source=ADDRESSES.new(), timeout=30)),
    ]
    answers = []
    for name, ask in asks:
        started = time.monotonic()
        r = ask()
        answers.append("%s %s%s in %.0f ms%s" % (name, r.text(), " Retry-After " + r.headers["retry-after"]
                                                  if "retry-after" in r.headers else "",
                                                  (time.monotonic() - started) * 1000,
                                                  "" if 200 <= r.status < 300 else " " + r.body[:120].decode("utf-8", "replace")))
    return answers


def body_crowd(b, session, addresses):
    body_limit = b.settings["BODY_LIMIT_BYTES"]
    share = max(b.settings["BODY_BYTES_PER_CLIENT"], b.settings["STORAGE_BODY_LIMIT_BYTES"])
    per_address = share // body_limit
    head = request_bytes(b, "POST", "/rest/v1/notifications", headers={"Content-Type": "application/json"},
                         length=body_limit)
    body = memoryview(b"x" * (body_limit - 1))  # one byte short of the length sent
    # As the crowd came: a tenth of the addresses at their own share, then the rest with one each.
    heavy = addresses // 10
    out("  %d addresses: %d opening up to %d unfinished JSON bodies of %.0f MiB each (all but the last byte sent),"
        " then %d opening one each; each address stops at its first refusal (budget %.0f MiB over all)"
        % (addresses, heavy, per_address, body_limit / MIB, addresses - heavy, b.settings["BODY_BYTES_TOTAL"] / MIB))
    before = b.rss_mib()
    socks, heads, lock, stop = [], collections.Counter(), threading.Lock(), threading.Event()
    bound = Deadline(50)

    def one_address(count):
        send_unfinished(b, ADDRESSES.new(), head, body, count, socks, heads, lock, stop, 0.05)

    answered = {}  # index in socks -> what the gateway answered a body it cut

    def cut_so_far():
        for i, s in enumerate(socks):
            if i not in answered and readable(s, 0):
                rep = Reader(s).reply(1)
                answered[i] = retry_text(rep)
        return len(socks) - len(answered), dict(collections.Counter(answered.values()))

    try:
        started = time.monotonic()
        stopped = False
        for wave in ([per_address] * heavy, [1] * (addresses - heavy)):
            senders = [threading.Thread(target=one_address, args=(count,)) for count in wave]
            stopped = run_senders(b, senders, before, stop, bound) or stopped
        sent_in = time.monotonic() - started
        peak, hit = watch_peak(b, before, 15)
        stopped = stopped or hit
        held, cut = cut_so_far()
        out("    in %.1f s: %d bodies held (%.0f MiB), cut meanwhile: %s; refused at their heads: %s%s"
            % (sent_in, held, held * body_limit / MIB, cut, dict(heads),
               "; STOPPED at the RSS cap (+%.0f MiB)" % rss_cap_mib() if stopped else ""))
        for line in newcomer_requests(b, session):
            out("    a newcomer's " + line)
        held, cut = cut_so_far()
        out("    then %d bodies held, cut in all: %s" % (held, cut))
        peak = max(peak, b.rss_mib() or 0)
    finally:
        close_all(socks)
    after = settle_after_close(b)
    out("    " + memory_line(b, before, peak, after))


def replaced_files_held(b):
    """Files under the gateway's storage folder it holds open that no longer have a name (replaced
    or deleted objects): (how many, their bytes), each file once."""
    storage = os.path.realpath(os.path.join(b.state, "storage")) + "/"
    fd_dir = "/proc/%d/fd" % b.pid
    seen, total = set(), 0
    try:
        fds = os.listdir(fd_dir)
    except OSError:
        return 0, 0
    for fd in fds:
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
            if not target.startswith(storage) or not target.endswith(" (deleted)"):
                continue
            st = os.stat(os.path.join(fd_dir, fd))
        except OSError:
            continue
        if (st.st_dev, st.st_ino) not in seen:
            seen.add((st.st_dev, st.st_ino))
            total += st.st_size
    return len(seen), total


def ended_by_peer(sock, most=4 * MIB):
    """True when the other side has ended the connection; what it sent before is read and dropped
    (up to `most` bytes: one still sending past that has not ended)."""
    read = 0
    while read < most:
        try:
            chunk = sock.recv(256 * 1024, socket.MSG_DONTWAIT)
        except BlockingIOError:
            return False
        except OSError:
            return True
        if not chunk:
            return True
        read += len(chunk)
    return False


def stored_bytes(b):
    total = 0
    for folder, _, files in os.walk(os.path.join(b.state, "storage")):
        for name in files:
            try:
                total += os.path.getsize(os.path.join(folder, name))
            except OSError:
                pass
    return total


def case_replaced(b):
    session = b.session()
    size = min(10 * MIB, b.settings["STORAGE_BODY_LIMIT_BYTES"])
    rounds = 60
    target = "/storage/v1/object/public/avatars/%s/avatar.png" % session["user"]
    out("  one signed-in user, %d times: uploads a new %.0f MiB picture, then asks for it (a 4 KiB receive buffer)"
        " and reads nothing (bound per user %.0f MiB)"
        % (rounds, size / MIB, max(b.settings["STORAGE_REPLACED_BYTES_PER_USER"], size) / MIB))
    held_before = replaced_files_held(b)
    before = b.rss_mib()
    socks = []
    try:
        started = time.monotonic()
        for _ in range(rounds):
            up = upload_avatar(b, session, size, timeout=60)
            if up.status != 200:
                out("    an upload answered %s %s" % (up.text(), up.body[:160]))
                break
            s = connect(b, ADDRESSES.new(), rcvbuf=4096)
            s.sendall(request_bytes(b, "GET", target, key=False))
            socks.append(s)
            readable(s, 10)  # its head: the download has its file open
        took = time.monotonic() - started
        count, held = replaced_files_held(b)
        peak = b.rss_mib()
        ended = sum(1 for s in socks if ended_by_peer(s))
        out("    %d rounds in %.1f s: replaced files held open %d (%.0f MiB; before the rounds %d, %.0f MiB),"
            " storage/ %.0f MiB; downloads the gateway ended: %d of %d"
            % (len(socks), took, count, held / MIB, held_before[0], held_before[1] / MIB, stored_bytes(b) / MIB,
               ended, len(socks)))
    finally:
        close_all(socks)
    after = settle_after_close(b)
    count, held = replaced_files_held(b)
    out("    after the clients went: replaced files held open %d (%.0f MiB)" % (count, held / MIB))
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


class PeakWatch:
    """The gateway's largest resident size from now until stop(), sampled ten times a second."""

    def __init__(self, b):
        self.b = b
        self.peak = b.rss_mib() or 0
        self.stop_event = threading.Event()
        self.thread = threading.Thread(target=self._run)
        self.thread.start()

    def _run(self):
        while not self.stop_event.wait(0.1):
            now = self.b.rss_mib()
            if now is not None:
                self.peak = max(self.peak, now)

    def stop(self):
        self.stop_event.set()
        self.thread.join(5)
        return self.peak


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
    out("  the waiting room: each address keeps one keep-alive connection asking for a costly pattern read,"
        " one after another (a refused one again after its Retry-After), more addresses than the room holds:")
    for addresses in (300, 600):
        b.require_alive()
        before = b.rss_mib()
        peak = PeakWatch(b)
        crowd = PatternCrowd(b, addresses, 1)
        try:
            time.sleep(3)  # every address has asked by now: the room is full
            searches = []
            for _ in range(3):
                r, s = timed_search(b)
                searches.append("%s in %.2f s" % (r.text(), s))
            out("    %3d addresses: the station search (each from an address of its own): %s; the readers' replies"
                " meanwhile: %s" % (addresses, ", ".join(searches), dict(crowd.statuses)))
        finally:
            crowd.stop()
            top = peak.stop()
        after = settle_after_close(b)
        out("        " + memory_line(b, before, top, after))


def case_row_rate(b):
    session = b.session()
    # Bulk inserts larger than a minute's rows, bulk inserts of half a minute's, and procedure
    # calls that insert a row each, all for one user.
    per_minute = b.settings["ROWS_PER_USER_PER_MINUTE"]
    seconds = 20.0
    bulk_rows = {"bulk_large": 5000, "bulk_half": max(1, per_minute // 2)}
    threads = {"bulk_large": 1, "bulk_half": 1, "confirm": 6}
    source = ADDRESSES.new()
    lock = threading.Lock()
    statuses = {kind: collections.Counter() for kind in threads}
    retry_after = collections.Counter()
    stop_at = time.monotonic() + seconds
    user = session["user"]
    stations_reply = call(b, "GET", "/rest/v1/stations?select=id&order=id&limit=1000", session["token"])
    stations = [row["id"] for row in (stations_reply.json() or [])]
    if not stations:
        raise RuntimeError("the stations could not be read: %s" % stations_reply.text())
    bulk_req = {}
    for kind, n in bulk_rows.items():
        rows = [{"user_id": user, "type": "attack_run", "title": "t%d" % i, "body": "b" * 32} for i in range(n)]
        bulk_req[kind] = request_bytes(b, "POST", "/rest/v1/notifications", session["token"],
                                       {"Content-Type": "application/json", "Prefer": "return=minimal"},
                                       json.dumps(rows).encode())
    next_station = [0]

    def next_request(kind):
        if kind in bulk_req:
            return bulk_req[kind]
        with lock:
            if next_station[0] >= len(stations):
                return None  # each station is confirmed once: every one has been tried
            station = stations[next_station[0]]
            next_station[0] += 1
        return request_bytes(b, "POST", "/rest/v1/rpc/confirm_station_status", session["token"],
                             {"Content-Type": "application/json"}, json.dumps({"p_station_id": station}).encode())

    def writer(kind):
        s = None
        reader = None
        while time.monotonic() < stop_at:
            req = next_request(kind)
            if req is None:
                break
            try:
                if s is None:
                    s = connect(b, source, timeout=10)
                    reader = Reader(s)
                s.sendall(req)
                rep = reader.reply(30)
            except OSError as e:
                rep = Reply(note=e.__class__.__name__)
            with lock:
                statuses[kind][rep.text()] += 1
                if "retry-after" in rep.headers:
                    retry_after[rep.headers["retry-after"]] += 1
            if rep.status == 0 or rep.headers.get("connection", "").lower() == "close":
                if s is not None:
                    s.close()
                s = None
        if s is not None:
            s.close()

    workers = [threading.Thread(target=writer, args=(kind,)) for kind, n in threads.items() for _ in range(n)]
    started = time.monotonic()
    for w in workers:
        w.start()
    for w in workers:
        w.join(seconds + 60)
    took = time.monotonic() - started

    def stored(target):
        r = call(b, "GET", target, session["token"], {"Prefer": "count=exact"})
        return r.headers.get("content-range", "?").rpartition("/")[2]

    out("  one signed-in user from one address for %.0f s, each on keep-alive connections of its own: bulk inserts "
        "of %d and of %d notification rows, and %d connections calling confirm_station_status over the %d stations"
        % (seconds, bulk_rows["bulk_large"], bulk_rows["bulk_half"], threads["confirm"], len(stations)))
    out("    bulk inserts of %d rows: %s; of %d rows: %s; confirmations: %s"
        % (bulk_rows["bulk_large"], dict(statuses["bulk_large"]), bulk_rows["bulk_half"], dict(statuses["bulk_half"]),
           dict(statuses["confirm"])))
    if retry_after:
        out("    Retry-After: %s" % dict(sorted(retry_after.items(), key=lambda kv: -kv[1])[:8]))
    notes = stored("/rest/v1/notifications?select=id&user_id=eq.%s&type=eq.attack_run&limit=1" % user)
    confirmations = stored("/rest/v1/station_confirmations?select=id&user_id=eq.%s&limit=1" % user)
    out("    rows stored in %.1f s: notifications %s, station confirmations %s (the rate: %s a minute)"
        % (took, notes, confirmations, b.settings.get("ROWS_PER_USER_PER_MINUTE", "?")))
    gone = call(b, "DELETE", "/rest/v1/notifications?user_id=eq.%s&type=eq.attack_run" % user,
                session["token"], timeout=60)
    out("    the notifications deleted again: %s (the confirmations stay)" % gone.text())


def gateway_places(b):
    """What the gateway's log says of its connection places (the last such line), or None."""
    try:
        with open(os.path.join(b.state, "gateway.log"), encoding="utf-8", errors="replace") as f:
            lines = [line.strip() for line in f if "connection places:" in line]
    except OSError:
        return None
    return lines[-1].partition("connection places: ")[2] if lines else None


def cpu_seconds(b):
    """The processor time the gateway has used (user and system), in seconds."""
    try:
        with open("/proc/%d/stat" % b.pid) as f:
            fields = f.read().rpartition(")")[2].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return None


def first_replies(socks, seconds):
    """The status of the first reply on each connection, read as they come: 0 when the gateway
    closed it first, None when nothing came within `seconds`."""
    status = {s: None for s in socks}
    heads = {}
    sel = selectors.DefaultSelector()
    for s in socks:
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ)
    pending = len(socks)
    end = time.monotonic() + seconds
    while pending and time.monotonic() < end:
        for key, _ in sel.select(max(0.0, end - time.monotonic())):
            s = key.fileobj
            try:
                chunk = s.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                chunk = b""
            if chunk:
                heads[s] = heads.get(s, b"") + chunk
                if b"\r\n" not in heads[s]:
                    continue
                try:
                    status[s] = int(heads[s].split(b" ", 2)[1])
                except (IndexError, ValueError):
                    status[s] = -1
            else:
                status[s] = 0
            sel.unregister(s)
            pending -= 1
    sel.close()
    for s in socks:
        s.setblocking(True)
    return status


def status_counts(statuses):
    return dict(collections.Counter("no answer" if v is None else "closed" if v == 0 else str(v)
                                    for v in statuses.values()))


def newcomer_report(b, session, room):
    """What a newcomer from an address of its own gets meanwhile, each with its time: a table read,
    a WebSocket joining a chat room, a sign-in code request, a chat message."""
    lines = []
    r, ms = plain_read(b, timeout=20)
    lines.append("read %s in %.0f ms" % (r.text(), ms))
    started = time.monotonic()
    try:
        ws = WebSocket(b, ADDRESSES.new(), timeout=20)
        if ws.status != 101:
            joined = "upgrade %s" % (ws.status or "unanswered")
        else:
            topic = "realtime:chat:%s" % room
            ws.send_json(join_frame(topic, "1", [chat_change("room_id=eq.%s" % room)]))
            joined = "unanswered"
            deadline = time.monotonic() + 20
            while joined == "unanswered" and not ws.closed and time.monotonic() < deadline:
                for f in ws.frames(0.2):
                    payload = f.get("payload") or {}
                    if f.get("topic") == topic and f.get("event") == "system":
                        joined = "subscribed" if payload.get("status") == "ok" else "refused"
            if ws.closed and joined == "unanswered":
                joined = "closed by the gateway"
        ws.close()
    except OSError as e:
        joined = "connect %s" % e.__class__.__name__
    lines.append("WebSocket join %s in %.0f ms" % (joined, (time.monotonic() - started) * 1000))
    started = time.monotonic()
    r = json_call(b, "POST", "/functions/v1/send-email-otp",
                  {"email": "newcomer-%s@example.com" % uuid.uuid4().hex[:12], "preferred_locale": "ru"}, timeout=20)
    lines.append("sign-in code request %s in %.0f ms" % (r.text(), (time.monotonic() - started) * 1000))
    started = time.monotonic()
    r = json_call(b, "POST", "/rest/v1/rpc/bot_send_message_guarded",
                  {"p_room_id": room, "p_content": "newcomer %s" % uuid.uuid4().hex[:8]}, token=session["token"], timeout=20)
    lines.append("chat message %s in %.0f ms" % (r.text(), (time.monotonic() - started) * 1000))
    return lines


def case_descriptors(b):
    addresses, each = 5, 220
    session = b.session()
    room = chat_room(b)
    out("  the gateway may open %s files; its places: %s" % (b.open_files_limit(), gateway_places(b) or "(its log says nothing)"))
    if (b.open_files_limit() or 0) > 1024:
        out("  (start the gateway from a shell after `ulimit -n 1024` for the case as measured)")
    raise_open_files(addresses * each + 512)
    before = b.rss_mib()
    out("  %d addresses x %d keep-alive connections, one request each (/health), then left idle" % (addresses, each))
    crowd = []
    failed = collections.Counter()
    peak = before
    started = time.monotonic()
    open_keepalive_crowd(b, addresses, each, crowd, failed)
    try:
        statuses = first_replies(crowd, 30)
        held = [s for s in crowd if statuses[s] == 200 and not closed_by_peer(s)]
        out("    replies %s%s in %.1f s; connections open now %d"
            % (status_counts(statuses), ", %s" % dict(failed) if failed else "", time.monotonic() - started, len(held)))
        peak, _ = watch_peak(b, before, 5)
        cpu = cpu_seconds(b)
        time.sleep(5)
        used = cpu_seconds(b)
        out("  the gateway's processor while the crowd holds on: %s s in 5 s"
            % ("%.2f" % (used - cpu) if cpu is not None and used is not None else "?"))
        for line in newcomer_report(b, session, room):
            out("  a newcomer's " + line)
        out("  crowd connections still open: %d of %d" % (sum(1 for s in held if not closed_by_peer(s)), len(held)))
    finally:
        close_all(crowd)
    after = settle_after_close(b)
    out("  " + memory_line(b, before, peak, after))
    r, ms = plain_read(b, timeout=20)
    out("  after the crowd left: a read %s in %.0f ms" % (r.text(), ms))


def newcomer_in_background(b, session, room, delay):
    """newcomer_report() on a thread of its own after `delay` seconds; join it, then read .lines."""
    worker = threading.Thread(target=lambda: (time.sleep(delay), worker.lines.extend(newcomer_report(b, session, room))))
    worker.lines = []
    worker.start()
    return worker


def case_ws_crowd(b):
    session = b.session()
    room = chat_room(b)
    out("  the gateway's places: %s" % (gateway_places(b) or "(its log says nothing)"))
    sockets_cap = b.settings["REALTIME_SOCKETS_PER_CLIENT"]
    mine = raise_open_files(25000)

    def crowd(addresses, hold_seconds):
        b.require_alive()
        before = b.rss_mib()
        rng = random.Random(addresses)
        wanted = [rng.randint(7, min(50, sockets_cap)) for _ in range(addresses)]
        # What this process may open, with room for the newcomer and the rest.
        while sum(wanted) > mine - 1000:
            wanted = [max(1, w - 1) for w in wanted]
        out("  %d addresses x 7-50 sockets (%d in all), each beating its heart every 20 s" % (addresses, sum(wanted)))
        held, outcomes = [], collections.Counter()
        started = time.monotonic()
        peak = before
        try:
            for n in wanted:
                source = ADDRESSES.new()
                for _ in range(n):
                    try:
                        ws = WebSocket(b, source, timeout=10)
                    except OSError as e:
                        outcomes["connect %s" % e.__class__.__name__] += 1
                        continue
                    outcomes[str(ws.status) if ws.status else "no answer"] += 1
                    if ws.status == 101:
                        heartbeat(ws)
                        held.append(ws)
                    else:
                        ws.close()
            out("    upgrades %s in %.1f s" % (dict(outcomes), time.monotonic() - started))
            newcomer = newcomer_in_background(b, session, room, 2)
            last_beat = time.monotonic()
            end = time.monotonic() + hold_seconds
            while time.monotonic() < end:
                time.sleep(0.5)
                peak = max(peak, b.rss_mib() or 0)
                if time.monotonic() - last_beat >= 20:
                    for ws in held:
                        if not ws.closed:
                            heartbeat(ws)
                    last_beat = time.monotonic()
            newcomer.join(120)
            for line in newcomer.lines:
                out("    a newcomer's " + line)
            closed, going_away = 0, 0
            for ws in held:
                ws.frames(0)
                closed += 1 if ws.closed or closed_by_peer(ws.sock) else 0
                going_away += 1 if ws.got_close else 0
            out("    of the %d sockets accepted, %d were closed by the gateway (%d with a close frame) in %.0f s"
                % (len(held), closed, going_away, time.monotonic() - started))
        finally:
            for ws in held:
                ws.close()
        after = settle_after_close(b)
        out("    " + memory_line(b, before, peak, after))

    crowd(212, 30)
    crowd(424, 30)
    r, ms = plain_read(b, timeout=20)
    out("  after the crowds left: a read %s in %.0f ms" % (r.text(), ms))


def case_slow_requests(b):
    session = b.session()
    room = chat_room(b)
    out("  the gateway's places: %s" % (gateway_places(b) or "(its log says nothing)"))
    raise_open_files(25000)

    def open_slow(source):
        s = connect(b, source, timeout=10)
        s.sendall(request_bytes(b, "POST", "/rest/v1/chat_messages", headers={"Content-Type": "application/json"},
                                length=1000) + b"{")
        s.setblocking(False)
        return {"sock": s, "source": source, "since": time.monotonic()}

    def crowd(addresses, per_address, seconds):
        b.require_alive()
        before = b.rss_mib()
        out("  %d addresses x %d connections: a POST head and a body byte, then a byte every 5 s; one that"
            " ends is opened again with the next byte" % (addresses, per_address))
        sources = [ADDRESSES.new() for _ in range(addresses)]
        conns, lasted, outcomes, failed = [], [], collections.Counter(), collections.Counter()
        peak = before
        started = time.monotonic()
        try:
            for source in sources:
                for _ in range(per_address):
                    try:
                        conns.append(open_slow(source))
                    except OSError as e:
                        failed["connect %s" % e.__class__.__name__] += 1
            out("    opened %d in %.1f s%s" % (len(conns), time.monotonic() - started, "; %s" % dict(failed) if failed else ""))
            newcomers = [newcomer_in_background(b, session, room, 3), newcomer_in_background(b, session, room, seconds / 2)]
            end = time.monotonic() + seconds
            next_wave = time.monotonic() + 5
            while time.monotonic() < end:
                time.sleep(0.2)
                peak = max(peak, b.rss_mib() or 0)
                for c in conns:
                    if c["sock"] is None:
                        continue
                    try:
                        chunk = c["sock"].recv(4096)
                    except BlockingIOError:
                        continue
                    except OSError:
                        chunk = b""
                    if chunk.startswith(b"HTTP/1.1 "):
                        outcomes[chunk[9:12].decode()] += 1
                    elif not chunk:
                        outcomes["closed without an answer"] += 1
                    lasted.append(time.monotonic() - c["since"])
                    c["sock"].close()
                    c["sock"] = None
                if time.monotonic() >= next_wave:
                    next_wave += 5
                    for c in conns:
                        try:
                            if c["sock"] is None:
                                c.update(open_slow(c["source"]))
                            else:
                                c["sock"].send(b" ")
                        except OSError:
                            if c["sock"] is not None:
                                c["sock"].close()
                            c["sock"] = None
            for n in newcomers:
                n.join(120)
                for line in n.lines:
                    out("    a newcomer's " + line)
            lasted.sort()
            out("    requests ended in %.0f s: %d (%s); how long they lasted: median %.1f s, longest %.1f s"
                % (seconds, len(lasted), dict(outcomes), lasted[len(lasted) // 2] if lasted else 0, lasted[-1] if lasted else 0))
        finally:
            for c in conns:
                if c["sock"] is not None:
                    c["sock"].close()
        after = settle_after_close(b)
        out("    " + memory_line(b, before, peak, after))

    crowd(162, 25, 40)
    crowd(324, 25, 40)
    r, ms = plain_read(b, timeout=20)
    out("  after the crowds left: a read %s in %.0f ms" % (r.text(), ms))


# In the order they run: the downloads last, as a gateway that keeps what a burst grew would skew
# the memory figures of the cases after it.
CASES = [
    ("0", "ws_places", case_ws_places),
    ("2", "rt_share", case_rt_share),
    ("3", "idle_keepalive", case_idle_keepalive),
    ("5", "bodies", case_bodies),
    ("8", "replaced", case_replaced),
    ("6", "search_turns", case_search_turns),
    ("7", "row_rate", case_row_rate),
    ("9", "descriptors", case_descriptors),
    ("10", "ws_crowd", case_ws_crowd),
    ("11", "slow_requests", case_slow_requests),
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
        raise SystemExit("attack_run.py: unknown cases %s (4 is covered by wire tests)" % ", ".join(unknown))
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
