#!/usr/bin/python3
"""velk-loghttp: the simulated HTTP log receiver (the form handler of the log upload) on loopback.

Usage: velk_loghttp.py [--listen 127.0.0.1:0] [--store DIR] [--fail KIND] [--fail-count N]
                       [--record FILE] [--ports-file FILE]

Takes a POST to any path whose body is one multipart part with the field "userFile", and checks
its bytes against the terminal's form exactly: the Content-Type boundary
"---------------------------7d16d3kelpmax" (27 hyphens), the part head
"-----------------------------7d16d3kelpmax\\r\\nContent-Disposition: form-data; name=\\"userFile\\";
filename=\\"NAME\\"\\r\\n\\r\\n" (29 hyphens), the footer "\\r\\n-----------------------------7d16d3kelpmax--\\r\\n"
and a Content-Length equal to the body. A body that passes is kept in STORE (default
<runtime>/loghttp-store) as SEQ-NAME, and the reply names it: "getFilesystemName():SEQ-NAME<".
Every body is also kept whole as SEQ.body. Faults (for the first N requests with --fail-count,
else for all):
  status-500  a 500 reply without the marker
  short-name  a 200 reply whose marker is followed by three characters and '<'
  no-marker   a 200 reply without the marker
  close       the connection closes without a reply
Prints "velk-loghttp http=HOST:PORT" when ready; one JSON line per request in FILE (default
<runtime>/velk-loghttp.jsonl): method, path, headers, content_length, body_size, file_name,
file_size, sha256, ok, problems, saved_as, body_file, fault.
"""
import argparse
import hashlib
import http.server
import os
import re
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from logrecv_common import Record, default_path, parse_listen, serve  # noqa: E402

CONTENT_TYPE = "multipart/form-data; boundary=---------------------------7d16d3kelpmax"
HEAD_RE = re.compile(
    rb'\A-----------------------------7d16d3kelpmax\r\nContent-Disposition: form-data; name="userFile"; '
    rb'filename="([^"\r\n]*)"\r\n\r\n')
FOOT = b"\r\n-----------------------------7d16d3kelpmax--\r\n"


def check(headers, body):
    """(file name, file bytes, problems) of one upload."""
    problems = []
    types = headers.get_all("Content-Type") or []
    if CONTENT_TYPE not in types:
        problems.append("content-type %r" % types)
    m = HEAD_RE.match(body)
    if not m:
        problems.append("part head")
        return "", b"", problems
    if not body.endswith(FOOT) or len(body) < m.end() + len(FOOT):
        problems.append("footer")
        return m.group(1).decode("latin-1"), b"", problems
    return m.group(1).decode("latin-1"), body[m.end():len(body) - len(FOOT)], problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--listen", default="127.0.0.1:0")
    ap.add_argument("--store", default=default_path("loghttp-store"))
    ap.add_argument("--fail", choices=["status-500", "short-name", "no-marker", "close"])
    ap.add_argument("--fail-count", type=int, default=-1)
    ap.add_argument("--record", default=default_path("velk-loghttp.jsonl"))
    ap.add_argument("--ports-file", default=default_path("velk-loghttp.ports"))
    a = ap.parse_args()
    if not a.store:
        raise SystemExit("velk-loghttp: no --store and no VELK_RUNTIME")
    host, port = parse_listen(a.listen)
    os.makedirs(a.store, exist_ok=True)
    record = Record(a.record)
    state = {"failed": 0}
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, code, text):
            body = text.encode("latin-1")
            self.send_response(code)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            length = self.headers.get("Content-Length")
            body = self.rfile.read(int(length)) if length and length.isdigit() else b""
            with lock:
                fault = None
                if a.fail and (a.fail_count < 0 or state["failed"] < a.fail_count):
                    fault = a.fail
                    state["failed"] += 1
                seq = record.seq + 1
            name, data, problems = check(self.headers, body)
            if length is None or not length.isdigit() or int(length) != len(body):
                problems.append("content-length %r for %d bytes" % (length, len(body)))
            body_file = os.path.join(a.store, "%d.body" % seq)
            with open(body_file, "wb") as f:
                f.write(body)
            saved = ""
            if not problems and fault is None:
                saved = "%d-%s" % (seq, os.path.basename(name.replace("\\", "/")) or "upload")
                with open(os.path.join(a.store, saved), "wb") as f:
                    f.write(data)
            record.add("upload", method="POST", path=self.path,
                       headers=[[k, v] for k, v in self.headers.raw_items()], content_length=length,
                       body_size=len(body), file_name=name, file_size=len(data),
                       sha256=hashlib.sha256(data).hexdigest(), ok=not problems, problems=problems,
                       saved_as=saved, body_file=body_file, fault=fault or "")
            if fault == "close":
                self.close_connection = True
                self.connection.shutdown(2)
                return
            if fault == "status-500":
                self.reply(500, "<html><body>error</body></html>")
            elif fault == "short-name":
                self.reply(200, "<html><body>getFilesystemName():abc</body></html>")
            elif fault == "no-marker":
                self.reply(200, "<html><body>ok</body></html>")
            elif problems:
                self.reply(400, "<html><body>%s</body></html>" % "; ".join(problems))
            else:
                self.reply(200, "<html><body>getFilesystemName():%s</body></html>" % saved)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            # A client that drops its connection is nothing to report; anything else is.
            if isinstance(sys.exc_info()[1], ConnectionError):
                return
            super().handle_error(request, client_address)

    server = Server((host, port), Handler)
    serve(server, "velk-loghttp", "http", host, server.server_address[1], a.ports_file)


if __name__ == "__main__":
    main()
