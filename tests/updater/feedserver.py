#!/usr/bin/env python3
"""A small HTTPS server for the update checker's tests.

Binds to 127.0.0.1 only: an HTTPS port (with the given certificate) and a
plain HTTP port, both on free ports chosen by the system. Prints
"HTTPS_PORT HTTP_PORT" on one line once it listens, logs every request it
receives as one JSON line (scheme, method, path, user agent) and exits by
itself after a while without requests.

Routes (NAME is a file in --root):
  /files/NAME     the file with a Content-Length
  /chunked/NAME   the file in chunks, without a Content-Length
  /slow/NAME      the file with a Content-Length, a chunk every 50 ms
  /redirect/NAME  307 to /files/NAME
  /loop/N         307 to /loop/N+1, without end
  /to-http/NAME   307 to the plain HTTP port's /files/NAME
  /longer/NAME    the file in chunks, announcing half its length
  /endless        bytes in chunks without a length and without end
  /trickle        a chunk every 100 ms without a length and without end
  /silent         headers announcing 1000 bytes, then nothing
  anything else   404
The endless routes stop when the client goes away (or after a few minutes).
Feeds are files of --root too, written by the test.
"""

import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time

CHUNK = 4096
# The longest any endless route runs, should its client never go away.
ENDLESS_SECONDS = 300
ENDLESS_BLOCK = bytes((i * 131 + 7) % 251 for i in range(64 * 1024))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        server = self.server
        server.state.note(
            {
                "scheme": server.scheme,
                "method": "GET",
                "path": self.path,
                "agent": self.headers.get("User-Agent", ""),
            }
        )
        parts = self.path.split("?", 1)[0].split("/")
        route = parts[1] if len(parts) > 1 else ""
        name = "/".join(parts[2:])
        if route == "files":
            self.send_file(name, chunked=False)
        elif route == "chunked":
            self.send_file(name, chunked=True)
        elif route == "slow":
            self.send_file(name, chunked=False, pause=0.05)
        elif route == "redirect":
            self.redirect("https", server.state.https_port, "/files/" + name)
        elif route == "loop" and name.isdigit():
            self.redirect("https", server.state.https_port, "/loop/%d" % (int(name) + 1))
        elif route == "to-http":
            self.redirect("http", server.state.http_port, "/files/" + name)
        elif route == "longer":
            self.send_file(name, chunked=True, announce_half=True)
        elif route == "endless":
            self.send_endless(ENDLESS_BLOCK, 0.0)
        elif route == "trickle":
            self.send_endless(b" ", 0.1)
        elif route == "silent":
            self.send_silence()
        else:
            self.not_found()

    def file_path(self, name):
        root = os.path.realpath(self.server.state.root)
        path = os.path.realpath(os.path.join(root, name))
        if not name or not path.startswith(root + os.sep) or not os.path.isfile(path):
            return None
        return path

    def send_file(self, name, chunked, pause=0.0, announce_half=False):
        path = self.file_path(name)
        if path is None:
            self.not_found()
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if announce_half:
            self.send_header("Content-Length", str(len(data) // 2))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(data), CHUNK):
                piece = data[i : i + CHUNK]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if pause > 0:
                for i in range(0, len(data), CHUNK):
                    self.wfile.write(data[i : i + CHUNK])
                    self.wfile.flush()
                    time.sleep(pause)
            else:
                self.wfile.write(data)
        self.wfile.flush()

    def send_endless(self, block, pause):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        end = time.monotonic() + ENDLESS_SECONDS
        try:
            while time.monotonic() < end:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block))
                self.wfile.flush()
                if pause > 0:
                    time.sleep(pause)
        except (OSError, ssl.SSLError):
            pass
        self.close_connection = True

    def send_silence(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.flush()
        # Holds the connection until the client closes it.
        self.connection.settimeout(ENDLESS_SECONDS)
        try:
            self.connection.recv(1)
        except (OSError, ssl.SSLError):
            pass
        self.close_connection = True

    def redirect(self, scheme, port, path):
        self.send_response(307)
        self.send_header("Location", "%s://127.0.0.1:%d%s" % (scheme, port, path))
        self.send_header("Content-Length", "0")
        self.end_headers()

    def not_found(self):
        body = b"not found"
        self.send_response(404)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class State:
    def __init__(self, root, log_path):
        self.root = root
        self.log_path = log_path
        self.lock = threading.Lock()
        self.last = time.monotonic()
        self.https_port = 0
        self.http_port = 0

    def note(self, entry):
        with self.lock:
            self.last = time.monotonic()
            with open(self.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, state, scheme, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.state = state
        self.scheme = scheme
        self.context = context

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that
        # rejects the certificate costs only its own connection.
        if self.context is not None:
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--idle", type=float, default=60.0)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    state = State(args.root, args.log)
    secure = Server(state, "https", context)
    plain = Server(state, "http", None)
    state.https_port = secure.server_address[1]
    state.http_port = plain.server_address[1]
    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("%d %d" % (state.https_port, state.http_port), flush=True)

    while time.monotonic() - state.last < args.idle:
        time.sleep(0.2)
    secure.shutdown()
    plain.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
