#!/usr/bin/env python3
"""Holds N concurrent keep-alive HTTP GETs against one URL for a while and reports throughput,
latency percentiles and errors. Standard library only (asyncio); the connections are spread over
a few processes so the client is not the bottleneck."""
import argparse
import asyncio
import multiprocessing
import time
import urllib.parse


async def worker(host, port, request, deadline, latencies, errors):
    reader = writer = None
    while time.monotonic() < deadline:
        try:
            if writer is None:
                reader, writer = await asyncio.open_connection(host, port)
            start = time.perf_counter()
            writer.write(request)
            await writer.drain()
            status_line = await reader.readline()
            length = 0
            while True:
                line = await reader.readline()
                if line in (b"\r\n", b""):
                    break
                name, _, value = line.decode("latin-1").partition(":")
                if name.strip().lower() == "content-length":
                    length = int(value.strip())
            if length:
                await reader.readexactly(length)
            latencies.append(time.perf_counter() - start)
            if not status_line.startswith(b"HTTP/1.1 2"):
                errors.append(status_line.decode("latin-1").strip())
        except Exception as exc:  # a broken connection counts as an error and is reopened
            errors.append(repr(exc))
            if writer is not None:
                writer.close()
            reader = writer = None
    if writer is not None:
        writer.close()


def run_process(url, headers, connections, seconds, queue):
    parts = urllib.parse.urlsplit(url)
    path = parts.path + ("?" + parts.query if parts.query else "")
    head = f"GET {path} HTTP/1.1\r\nHost: {parts.netloc}\r\n" + "".join(f"{k}: {v}\r\n" for k, v in headers) + "\r\n"
    request = head.encode()
    latencies, errors = [], []

    async def main():
        deadline = time.monotonic() + seconds
        await asyncio.gather(*(worker(parts.hostname, parts.port, request, deadline, latencies, errors)
                               for _ in range(connections)))

    asyncio.run(main())
    queue.put((latencies, errors[:20], len(errors)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("url")
    ap.add_argument("--header", action="append", default=[])
    ap.add_argument("--connections", type=int, default=200)
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--processes", type=int, default=4)
    args = ap.parse_args()
    headers = [tuple(h.split(":", 1)) for h in args.header]
    headers = [(k.strip(), v.strip()) for k, v in headers]
    queue = multiprocessing.Queue()
    per = [args.connections // args.processes + (1 if i < args.connections % args.processes else 0)
           for i in range(args.processes)]
    procs = [multiprocessing.Process(target=run_process, args=(args.url, headers, n, args.seconds, queue))
             for n in per if n > 0]
    for p in procs:
        p.start()
    latencies, samples, error_count = [], [], 0
    for _ in procs:
        lat, errs, n = queue.get()
        latencies += lat
        samples += errs
        error_count += n
    for p in procs:
        p.join()
    latencies.sort()

    def pct(q):
        return latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000 if latencies else float("nan")

    print(f"connections {args.connections}, {args.seconds:.0f} s: {len(latencies)} requests, "
          f"{len(latencies) / args.seconds:.0f} req/s, errors {error_count}")
    print(f"latency ms: p50 {pct(0.50):.2f}  p90 {pct(0.90):.2f}  p99 {pct(0.99):.2f}  max {pct(1.0):.2f}")
    for s in samples[:5]:
        print("  error:", s)
    return 1 if error_count else 0


if __name__ == "__main__":
    raise SystemExit(main())
