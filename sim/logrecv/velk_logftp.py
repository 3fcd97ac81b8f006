#!/usr/bin/python3
"""velk-logftp: the simulated FTP log receiver (pyftpdlib) on loopback.

Usage: velk_logftp.py [--listen 127.0.0.1:0] [--home DIR] [--user U] [--password P]
                      [--folder /upload] [--existing NAME]... [--fail KIND]... [--record FILE]
                      [--ports-file FILE]

Serves HOME (default <runtime>/logftp-home) to one account with full rights, passive mode on the
same loopback address. --existing creates NAME (empty) in the upload folder first, so the
terminal's name search has something to step over. Faults (each for every request of its kind):
  login   every login is refused (530)
  cwd     changing into a folder fails (550)
  stor    every upload fails (550) and nothing is kept
Prints "velk-logftp ftp=HOST:PORT" when ready; records one JSON line per event to FILE (default
<runtime>/velk-logftp.jsonl): login, login_failed, cwd, stored (path, name, size, sha256),
refused (the fault used). The password is never recorded.
"""
import argparse
import hashlib
import logging
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from logrecv_common import Record, default_path, parse_listen, serve  # noqa: E402

from pyftpdlib.authorizers import DummyAuthorizer  # noqa: E402
from pyftpdlib.handlers import FTPHandler  # noqa: E402
from pyftpdlib.servers import FTPServer  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--listen", default="127.0.0.1:0")
    ap.add_argument("--home", default=default_path("logftp-home"))
    ap.add_argument("--user", default="velklog")
    ap.add_argument("--password", default="velklog-pw")
    ap.add_argument("--folder", default="/upload")
    ap.add_argument("--existing", action="append", default=[])
    ap.add_argument("--fail", action="append", default=[], choices=["login", "cwd", "stor"])
    ap.add_argument("--record", default=default_path("velk-logftp.jsonl"))
    ap.add_argument("--ports-file", default=default_path("velk-logftp.ports"))
    a = ap.parse_args()
    if not a.home:
        raise SystemExit("velk-logftp: no --home and no VELK_RUNTIME")
    host, port = parse_listen(a.listen)
    upload = os.path.join(a.home, a.folder.strip("/"))
    os.makedirs(upload, exist_ok=True)
    for name in a.existing:
        open(os.path.join(upload, os.path.basename(name)), "ab").close()
    record = Record(a.record)
    faults = set(a.fail)
    logging.basicConfig(level=logging.CRITICAL)

    authorizer = DummyAuthorizer()
    authorizer.add_user(a.user, a.password, a.home, perm="elradfmwMT")

    class Handler(FTPHandler):
        def on_login(self, username):
            record.add("login", user=username)

        def on_login_failed(self, username, password):
            record.add("login_failed", user=username)

        def ftp_USER(self, line):
            if "login" in faults:
                record.add("refused", fault="login", user=line)
                self.respond("530 Login refused by the simulated fault.")
                return
            return super().ftp_USER(line)

        def ftp_CWD(self, path):
            if "cwd" in faults:
                record.add("refused", fault="cwd", path=self.fs.fs2ftp(path))
                self.respond("550 Folder refused by the simulated fault.")
                return
            record.add("cwd", path=self.fs.fs2ftp(path))
            return super().ftp_CWD(path)

        def ftp_STOR(self, file, mode="w"):
            if "stor" in faults:
                record.add("refused", fault="stor", path=self.fs.fs2ftp(file))
                self.respond("550 Upload refused by the simulated fault.")
                return
            return super().ftp_STOR(file, mode)

        def on_file_received(self, file):
            with open(file, "rb") as f:
                data = f.read()
            record.add("stored", path=self.fs.fs2ftp(file), name=os.path.basename(file), size=len(data),
                       sha256=hashlib.sha256(data).hexdigest(), binary=self._current_type == "i")

        def on_incomplete_file_received(self, file):
            record.add("incomplete", path=self.fs.fs2ftp(file))

    Handler.authorizer = authorizer
    Handler.masquerade_address = None
    Handler.passive_ports = None
    Handler.auth_failed_timeout = 0.05
    server = FTPServer((host, port), Handler)
    serve(server, "velk-logftp", "ftp", host, server.address[1], a.ports_file)


if __name__ == "__main__":
    main()
