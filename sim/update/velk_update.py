#!/usr/bin/python3
"""velk-update: the simulated over-the-air update server of the terminal (see README.md).

Serves the program's and the map data's version files, MD5 files and ZIP packages over HTTP on
loopback, with Range requests, records every request as a JSON line and fails on request.
Run with /usr/bin/python3; nothing here is shared with the terminal program.
"""
import argparse
import datetime
import hashlib
import io
import json
import os
import select
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
import http.server
import zipfile

PROGRAM_FOLDER = "velkup/mirat_grp/company/RZ4/cardunit"
SDI_FOLDER = "velkup/torvik/sdi_patch"
ENTRY_TIME = (2025, 1, 2, 3, 4, 6)

UPDATER_SCRIPT = """#!/bin/sh
# Updater stand-in of the simulated update server: it installs nothing and records that it ran.
out="${VELK_RUNTIME:-$(dirname "$0")}/velk-updater.jsonl"
printf '{"program":"Updater.exe","version":"%s","root":"%s","args":"%s"}\\n' "@VERSION@" "$VELK_ROOT" "$*" >> "$out"
"""

PROGRAM_SCRIPT = """#!/bin/sh
# The terminal program's stand-in in the simulated update package, version @VERSION@.
echo "velkaris @VERSION@"
"""


def add_entry(z, name, data, mode=0o644):
    info = zipfile.ZipInfo(name, ENTRY_TIME)
    info.create_system = 3  # Unix: the mode travels in the external attributes
    info.external_attr = (0o100000 | mode) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, data)


def padding(kb):
    # Stored, not deflated, so that the package has the size asked for; deterministic bytes.
    out = bytearray()
    seed = 0x2545F491
    while len(out) < kb * 1024:
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        out += struct.pack("<I", seed)
    return bytes(out[: kb * 1024])


def program_package(version, kb, updater=True):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        add_entry(z, "Velkaris.exe", PROGRAM_SCRIPT.replace("@VERSION@", version), 0o755)
        if updater:
            add_entry(z, "Updater.exe", UPDATER_SCRIPT.replace("@VERSION@", version), 0o755)
        add_entry(z, "image/", b"", 0o755 | 0o040000)
        add_entry(z, "image/update_note.txt", "Velkaris %s\r\n" % version)
        if kb > 0:
            info = zipfile.ZipInfo("padding.bin", ENTRY_TIME)
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, padding(kb))
    return buf.getvalue()


def sdi_package(date):
    seconds = int(datetime.datetime.strptime(date, "%Y%m%d").replace(tzinfo=datetime.timezone.utc).timestamp())
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        add_entry(z, "SDI_MeshInfo.db", b"SDI\x00" + struct.pack("<I", seconds) + b"\x00" * 56)
        add_entry(z, "SDI_Camera.db", b"CAM\x00" + bytes(range(256)) * 8)
    return buf.getvalue()


def version_file(version, bin_name, md5_name, kb):
    return ("VERSION %s\r\nURL_BIN %s\r\nURL_MD5 %s\r\nUPDATE_KB %d\r\n" % (version, bin_name, md5_name, kb)).encode()


def md5_file(data, mode):
    digest = hashlib.md5(data).hexdigest()
    if mode == "upper":
        digest = digest.upper()
    elif mode == "wrong":
        digest = hashlib.md5(data + b"x").hexdigest()
    return (digest + "\r\n").encode()


class Content:
    """The files the server holds, by path below its root, and short names for the faults."""

    def __init__(self, args):
        self.files = {}
        self.alias = {}
        v = args.version
        zip_data = program_package(v, args.package_kb, not args.without_updater)
        kb = args.update_kb if args.update_kb is not None else (len(zip_data) + 1023) // 1024
        bin_name, md5_name = "velkaris_%s.zip" % v, "velkaris_%s.md5" % v
        self.put("ver", "%s/velkaris_v%s.ver" % (PROGRAM_FOLDER, v), version_file(v, bin_name, md5_name, kb))
        self.put("md5", "%s/%s" % (PROGRAM_FOLDER, md5_name), md5_file(zip_data, args.md5))
        self.put("zip", "%s/%s" % (PROGRAM_FOLDER, bin_name), zip_data)
        d = args.sdi_date
        sdi_data = sdi_package(d)
        sdi_bin, sdi_md5 = "sdi_%s.zip" % d, "sdi_%s.md5" % d
        sdi_kb = (len(sdi_data) + 1023) // 1024
        self.put("sdi-ver", "%s/tpeg-sdi.ver" % SDI_FOLDER, version_file(d, sdi_bin, sdi_md5, sdi_kb))
        self.put("sdi-md5", "%s/%s" % (SDI_FOLDER, sdi_md5), md5_file(sdi_data, args.md5))
        self.put("sdi-zip", "%s/%s" % (SDI_FOLDER, sdi_bin), sdi_data)

    def put(self, alias, path, data):
        self.files[path] = data
        self.alias[path] = alias

    def find(self, path):
        path = path.lstrip("/")
        return path, self.files.get(path)


class Faults:
    """Faults queued per file (its short name, its path, or "any"); each is used by one request."""

    KINDS = ("cut", "stall", "ignore-range", "wrong-range", "status", "chunked", "corrupt", "drop")

    def __init__(self):
        self.lock = threading.Lock()
        self.queues = {}

    def add(self, order):
        parts = order.split(":")
        if len(parts) < 2 or parts[1] not in self.KINDS:
            raise ValueError("fault %r: FILE:KIND[:ARG] with KIND one of %s" % (order, ", ".join(self.KINDS)))
        arg = int(parts[2]) if len(parts) > 2 and parts[2] != "" else None
        with self.lock:
            self.queues.setdefault(parts[0], []).append((parts[1], arg))

    def clear(self):
        with self.lock:
            self.queues.clear()

    def take(self, alias, path):
        with self.lock:
            for key in (alias, path, "any"):
                q = self.queues.get(key)
                if q:
                    return q.pop(0)
        return None


class Recorder:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def write(self, record):
        if not self.path:
            return
        line = json.dumps(record, ensure_ascii=False) + "\n"
        with self.lock:
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(line)


def parse_range(header, size):
    """(start, end) of a "bytes=N-" or "bytes=N-M" request; None without one; "bad" when unsatisfiable."""
    if not header or not header.startswith("bytes="):
        return None
    first, _, last = header[6:].partition("-")
    if not first.isdigit() or (last and not last.isdigit()):
        return None
    start = int(first)
    end = min(int(last), size - 1) if last else size - 1
    if start >= size or end < start:
        return "bad"
    return start, end


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "velk-update/1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        split = urllib.parse.urlsplit(self.path)
        if split.path.startswith("/_control/"):
            return self.control(split)
        path, data = self.server.content.find(urllib.parse.unquote(split.path))
        rng_header = self.headers.get("Range")
        record = {"time": datetime.datetime.now().isoformat(timespec="milliseconds"), "method": "GET",
                  "path": "/" + path, "range": rng_header}
        fault = self.server.faults.take(self.server.content.alias.get(path), path) if data is not None else None
        if fault:
            record["fault"] = fault[0] if fault[1] is None else "%s %d" % fault
        code, extra, body, mode = self.plan(data, rng_header, fault)
        record["status"] = code
        record["sent"] = len(body)
        for k, v in extra:
            if k == "Content-Range":
                record["content_range"] = v
        # Recorded before the answer goes out: a client that has its answer finds it in the record.
        self.server.recorder.write(record)
        if mode == "drop":
            self.close_connection = True
            return
        if mode == "chunked":
            self.head(code, None, extra + [("Transfer-Encoding", "chunked")])
            self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body))
            return
        self.head(code, mode[1] if isinstance(mode, tuple) else len(body), extra)
        self.wfile.write(body)
        self.wfile.flush()
        if isinstance(mode, tuple):
            if mode[0] == "stall":
                self.hold()
            self.close_connection = True

    def head(self, code, length=None, extra=()):
        self.send_response(code)
        for k, v in extra:
            self.send_header(k, v)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def plan(self, data, rng_header, fault):
        """(status, headers, body bytes sent, mode): mode "whole", "chunked", "drop", or
        ("cut" | "stall", the length announced)."""
        kind, arg = fault if fault else (None, None)
        if data is None:
            return 404, [], b"no such file\n", "whole"
        if kind == "drop":
            return None, [], b"", "drop"
        if kind == "status":
            code = arg or 500
            if code == 416:
                return 416, [("Content-Range", "bytes */%d" % len(data))], b"", "whole"
            return code, [], b"status %d\n" % code, "whole"
        if kind == "corrupt":
            at = (arg if arg is not None else len(data) // 2) % len(data)
            data = data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]
        rng = parse_range(rng_header, len(data))
        if rng == "bad":
            return 416, [("Content-Range", "bytes */%d" % len(data))], b"", "whole"
        if kind == "ignore-range":
            rng = None
        if kind == "wrong-range" and rng is not None:
            rng = (min(arg or 0, len(data) - 1), len(data) - 1)
        if rng is None:
            code, start, end, extra = 200, 0, len(data) - 1, []
        else:
            start, end = rng
            code, extra = 206, [("Content-Range", "bytes %d-%d/%d" % (start, end, len(data)))]
        body = data[start:end + 1]
        if kind == "chunked":
            return code, extra, body, "chunked"
        if kind == "cut":
            return code, extra, body[: arg if arg is not None else len(body) // 2], ("cut", len(body))
        if kind == "stall":
            return code, extra, body[: arg or 0], ("stall", len(body))
        return code, extra, body, "whole"

    def hold(self):
        # Until the client gives up (closes) or the server stops.
        while not self.server.stopping.is_set():
            r, _, _ = select.select([self.connection], [], [], 0.2)
            if r:
                try:
                    if not self.connection.recv(4096):
                        return
                except OSError:
                    return

    def control(self, split):
        q = urllib.parse.parse_qs(split.query)
        cmd = split.path[len("/_control/"):]
        try:
            if cmd == "fault":
                order = "%s:%s" % (q["file"][0], q["kind"][0]) + (":%s" % q["arg"][0] if "arg" in q else "")
                self.server.faults.add(order)
            elif cmd == "clear":
                self.server.faults.clear()
            elif cmd != "status":
                raise ValueError("unknown command %s" % cmd)
            body, code = b"ok\n", 200
        except (KeyError, ValueError) as e:
            body, code = ("error %s\n" % e).encode(), 400
        self.head(code, len(body))
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that drops its connection (a reachability check, a download cut short) is
        # nothing to report; anything else is.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


def loopback(host):
    try:
        return socket.inet_aton(host)[0] == 127
    except OSError:
        return False


def main():
    p = argparse.ArgumentParser(description="The simulated over-the-air update server (loopback only).")
    p.add_argument("--listen", default="127.0.0.1:11080", help="HOST:PORT (loopback; port 0 picks one)")
    p.add_argument("--record", help="JSON-lines record (default: velk-update.jsonl in $VELK_RUNTIME)")
    p.add_argument("--version", default="2.2.57", help="the program version offered")
    p.add_argument("--sdi-date", default="20250301", help="the map data's date offered, YYYYMMDD")
    p.add_argument("--package-kb", type=int, default=64, help="stored padding in the program package")
    p.add_argument("--without-updater", action="store_true", help="leave Updater.exe out of the program package")
    p.add_argument("--update-kb", type=int, help="UPDATE_KB announced (default: the package's size)")
    p.add_argument("--md5", choices=("good", "upper", "wrong"), default="good")
    p.add_argument("--fault", action="append", default=[], help="FILE:KIND[:ARG], repeatable")
    p.add_argument("--dump", help="also write every file served below this folder (for comparisons)")
    args = p.parse_args()

    host, _, port = args.listen.rpartition(":")
    if not loopback(host):
        sys.exit("velk-update: %s is not a loopback address" % host)
    runtime = os.environ.get("VELK_RUNTIME")
    record = args.record or (os.path.join(runtime, "velk-update.jsonl") if runtime else None)

    server = Server((host, int(port)), Handler)
    server.content = Content(args)
    if args.dump:
        for path, data in server.content.files.items():
            target = os.path.join(args.dump, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
    server.faults = Faults()
    server.recorder = Recorder(record)
    server.stopping = threading.Event()
    try:
        for order in args.fault:
            server.faults.add(order)
    except ValueError as e:
        sys.exit("velk-update: %s" % e)
    real_port = server.server_address[1]
    if runtime:
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        tmp = os.path.join(runtime, "velk-update.ports.tmp")
        with open(tmp, "w") as f:
            f.write("http %d\n" % real_port)
        os.replace(tmp, os.path.join(runtime, "velk-update.ports"))
    print("velk-update http=%s:%d" % (host, real_port), flush=True)
    def stop(*_):
        server.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    server.serve_forever(poll_interval=0.2)
    server.server_close()


if __name__ == "__main__":
    main()
