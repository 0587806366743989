#!/usr/bin/env python3
"""HTTP peer for the runner's HTTP tests: serves on 127.0.0.1 (a free port,
printed on the first line of standard output), over TLS when given a
certificate and key. Routes:
  /hello      a text with a header sent twice
  /echo       any method: the method, the request headers and the body, as JSON
  /slow?ms=N  answers "slow" after N milliseconds
  /stats      the most requests that were in flight at once
  /empty      200 with no body
  /missing    404 with a body
  /big        an announced body of 1 MiB
  /drip       3000 announced bytes sent in pieces over about two seconds
  /cut        announces 100 bytes, sends 10 and closes
  /redirect   302 to /hello;  /redirect-file  302 to a file: URL
  /zero       "abc", a zero byte, "def"
  /pattern?n=N  N bytes of pattern(), a text without zero bytes
  /trickle    announces a gigabyte and sends 2 bytes a second
"""
import json
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlparse, parse_qs

lock = threading.Lock()
in_flight = 0
most_in_flight = 0


def pattern(n):
    """Letters that do not repeat with any short period: a body cut,
    shifted or doubled anywhere reads differently."""
    return bytes(97 + (k * 7 + k // 4099) % 26 for k in range(n))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=()):
        self.send_response(status)
        for key, value in headers:
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        global in_flight, most_in_flight
        url = urlparse(self.path)
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        if url.path == "/hello":
            self.send_body(200, b"hello world", [("X-Twice", "first"), ("X-Twice", "second")])
        elif url.path == "/echo":
            answer = {"method": self.command, "body": body.decode("latin-1"),
                      "headers": {k.lower(): v for k, v in self.headers.items()}}
            self.send_body(200, json.dumps(answer, sort_keys=True).encode())
        elif url.path == "/slow":
            with lock:
                in_flight += 1
                most_in_flight = max(most_in_flight, in_flight)
            time.sleep(int(parse_qs(url.query).get("ms", ["500"])[0]) / 1000.0)
            with lock:
                in_flight -= 1
            self.send_body(200, b"slow")
        elif url.path == "/stats":
            self.send_body(200, str(most_in_flight).encode())
        elif url.path == "/empty":
            self.send_body(200, b"")
        elif url.path == "/missing":
            self.send_body(404, b"not here")
        elif url.path == "/big":
            self.send_body(200, b"a" * (1 << 20))
        elif url.path == "/drip":
            self.send_response(200)
            self.send_header("Content-Length", "3000")
            self.end_headers()
            for _ in range(6):
                self.wfile.write(b"d" * 500)
                self.wfile.flush()
                time.sleep(0.4)
        elif url.path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif url.path == "/zero":
            self.send_body(200, b"abc\0def")
        elif url.path == "/pattern":
            self.send_body(200, pattern(int(parse_qs(url.query)["n"][0])))
        elif url.path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            try:
                for _ in range(600):
                    self.wfile.write(b"tt")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
        elif url.path == "/redirect":
            self.send_body(302, b"", [("Location", "/hello")])
        elif url.path == "/redirect-file":
            self.send_body(302, b"", [("Location", "file:///etc/hostname")])
        else:
            self.send_body(404, b"")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
