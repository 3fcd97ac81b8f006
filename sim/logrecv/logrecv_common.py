"""What the two log receivers share: loopback-only addresses, the JSON-lines record, the ports file."""
import json
import os
import threading
import time


def parse_listen(text):
    host, _, port = text.rpartition(":")
    if not host.startswith("127."):
        raise SystemExit("%s: only loopback (127.0.0.0/8) addresses are served" % text)
    return host, int(port)


def runtime_folder():
    return os.environ.get("VELK_RUNTIME", "")


def default_path(name):
    rt = runtime_folder()
    return os.path.join(rt, name) if rt else ""


class Record:
    """One JSON object a line, flushed at once; seq counts from 1."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.seq = 0
        if path:
            os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)

    def add(self, event, **fields):
        with self.lock:
            self.seq += 1
            line = dict(seq=self.seq, at_ms=int(time.time() * 1000), event=event)
            line.update(fields)
            if self.path:
                with open(self.path, "a", encoding="utf-8") as f:
                    f.write(json.dumps(line, ensure_ascii=True) + "\n")
            return self.seq


def write_ports(path, name, port):
    if not path:
        return
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("%s %d\n" % (name, port))
    os.replace(tmp, path)


def serve(server, program, kind, host, port, ports_file):
    """Announces the bound port (ports file, then the ready line) and serves until interrupted."""
    write_ports(ports_file, kind, port)
    print("%s %s=%s:%d" % (program, kind, host, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
