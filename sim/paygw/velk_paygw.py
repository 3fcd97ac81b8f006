#!/usr/bin/python3
"""velk-paygw: the simulated payment gateway (the fare reports' HTTPS JSON endpoint) on loopback.

Usage: velk_paygw.py --cert FILE --key FILE [--listen 127.0.0.1:0] [--answer KIND] [--answer-count N]
                     [--record FILE] [--dump DIR] [--ports-file FILE]

Serves HTTPS with the certificate and key given (a test CA's server certificate, made by openssl).
Takes a POST to /callappgw/TaxiMeterPayInfo whose body is one JSON object with "header.reqHeader"
(areaCd, telNo) and "body.reqTaxiMeterPayInfo" (the nine fare values, all strings), sent with the
"reqAppCode" header of 11 lower-case letters and a JSON content type. A report that passes is
answered 200 with the gateway's JSON, UTF-8:
    {"header":{"resHeader":{"resCd":"0000","resMsg":"성공"}}}
anything else 400 with resCd "9999" and resMsg naming the problems. Answer kinds (for the first N
requests with --answer-count, else for all; default "normal"):
  normal    as above
  refused   200 with resCd "1001" and resMsg "승인거절", even for a good report
  empty     200 with an empty body
  close     the connection closes without an answer
Prints "velk-paygw https=HOST:PORT" when ready; one JSON line per request in FILE (default
<runtime>/velk-paygw.jsonl): method, path, req_app_code, content_type, body (the text as posted,
decoded as UTF-8 with replacement), json_ok, ok, problems, status, answer. With --dump every body
is also kept byte for byte as DIR/SEQ.body.
"""
import argparse
import http.server
import json
import os
import re
import ssl
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "logrecv"))
from logrecv_common import Record, default_path, parse_listen, serve  # noqa: E402

PATH = "/callappgw/TaxiMeterPayInfo"
FARE_KEYS = ["drvId", "kind", "call_fee", "takeon_fee", "cur_time", "takeon_time", "takeoff_time",
             "takeon_mileage", "takeoff_mileage"]
APP_CODE = re.compile(r"\A[a-z]{11}\Z")


def check(headers, body):
    """(parsed or None, problems) of one fare report."""
    problems = []
    code = headers.get("reqAppCode")
    if code is None or not APP_CODE.match(code):
        problems.append("reqAppCode")
    if "application/json" not in (headers.get("Content-Type") or ""):
        problems.append("content-type")
    try:
        doc = json.loads(body.decode("utf-8", errors="strict"))
    except (UnicodeDecodeError, ValueError) as e:
        # The terminal's texts are CP949; only digits and letters are expected in a report.
        problems.append("json: %s" % e)
        return None, problems
    if not isinstance(doc, dict) or sorted(doc) != ["body", "header"]:
        problems.append("top-level keys")
        return doc, problems
    head = doc.get("header", {}).get("reqHeader") if isinstance(doc.get("header"), dict) else None
    if not isinstance(head, dict) or sorted(head) != ["areaCd", "telNo"] or \
            not all(isinstance(v, str) for v in head.values()):
        problems.append("header.reqHeader")
    fare = doc["body"].get("reqTaxiMeterPayInfo") if isinstance(doc["body"], dict) else None
    if not isinstance(fare, dict) or list(fare) != FARE_KEYS or not all(isinstance(v, str) for v in fare.values()):
        problems.append("body.reqTaxiMeterPayInfo")
    return doc, problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--listen", default="127.0.0.1:0")
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--answer", choices=["normal", "refused", "empty", "close"], default="normal")
    ap.add_argument("--answer-count", type=int, default=-1)
    ap.add_argument("--record", default=default_path("velk-paygw.jsonl"))
    ap.add_argument("--ports-file", default=default_path("velk-paygw.ports"))
    ap.add_argument("--dump", default="")
    a = ap.parse_args()
    host, port = parse_listen(a.listen)
    record = Record(a.record)
    state = {"answered": 0}
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, code, doc):
            body = b"" if doc is None else json.dumps(doc, ensure_ascii=False).encode("utf-8")
            self.send_response(code)
            self.send_header("Content-Type", "application/json; charset=UTF-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return body.decode("utf-8")

        def do_GET(self):
            self.reply(405, {"header": {"resHeader": {"resCd": "9999", "resMsg": "POST only"}}})

        def do_POST(self):
            length = self.headers.get("Content-Length")
            body = self.rfile.read(int(length)) if length and length.isdigit() else b""
            with lock:
                kind = a.answer
                if a.answer_count >= 0 and state["answered"] >= a.answer_count:
                    kind = "normal"
                state["answered"] += 1
                seq = record.seq + 1
            if a.dump:
                os.makedirs(a.dump, exist_ok=True)
                with open(os.path.join(a.dump, "%d.body" % seq), "wb") as f:
                    f.write(body)
            doc, problems = check(self.headers, body)
            if self.path != PATH:
                problems.insert(0, "path")
            fields = dict(method="POST", path=self.path, req_app_code=self.headers.get("reqAppCode"),
                          content_type=self.headers.get("Content-Type"),
                          body=body.decode("utf-8", errors="replace"), json_ok=doc is not None, ok=not problems,
                          problems=problems, answer_kind=kind)
            if kind == "close":
                record.add("report", status=0, answer="", **fields)
                self.close_connection = True
                self.connection.shutdown(2)
                return
            if kind == "empty":
                status, answer = 200, self.reply(200, None)
            elif problems:
                status = 400
                answer = self.reply(400, {"header": {"resHeader": {"resCd": "9999", "resMsg": "; ".join(problems)}}})
            elif kind == "refused":
                status, answer = 200, self.reply(200, {"header": {"resHeader": {"resCd": "1001", "resMsg": "승인거절"}}})
            else:
                status, answer = 200, self.reply(200, {"header": {"resHeader": {"resCd": "0000", "resMsg": "성공"}}})
            record.add("report", status=status, answer=answer, **fields)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(a.cert, a.key)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def get_request(self):
            # The handshake runs on the connection's own thread, so a stalled client holds no other.
            sock, addr = self.socket.accept()
            return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

        def handle_error(self, request, client_address):
            pass

    server = Server((host, port), Handler)
    serve(server, "velk-paygw", "https", host, server.server_address[1], a.ports_file)


if __name__ == "__main__":
    main()
