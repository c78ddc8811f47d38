#!/usr/bin/env python3
"""Loopback HTTP server for the bridge checks under Xvfb.

    bridge_test_server.py <port file> <log file> [<certificate> <key>]

Listens on 127.0.0.1 on a free port (written to <port file>) and logs one line per request,
"METHOD PATH HOST", to <log file>, so the test can tell what reached it and what never did.
With a certificate and key it speaks HTTPS instead.
"""
import base64
import gzip
import json
import os
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BIG_SIZE = 4 * 1024 * 1024  # several times the bridge's buffer, to make it pause and resume
STALL_PREFIX = 64 * 1024


# Byte i of the big body is (i * 7 + 3) mod 256; the pattern repeats every 256 bytes.
BIG_BODY = bytes((i * 7 + 3) & 0xFF for i in range(256)) * (BIG_SIZE // 256)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with open(self.server.log_path, "a") as log:
            log.write(f"{self.command} {self.path} {self.headers.get('Host', '')}\n")

    def answer(self, status, body=b"", content_type="application/octet-stream", extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def handle_any(self):
        self.record()
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?")[0]
        if path == "/api/echo":
            # A gzipped body is inflated, as the API server does; its size on the wire is echoed.
            wire_bytes = len(body)
            if self.headers.get("Content-Encoding") == "gzip":
                try:
                    body = gzip.decompress(body)
                except (OSError, EOFError) as error:
                    return self.answer(400, str(error).encode(), "text/plain")
            # Header bytes as sent: http.server decodes them as Latin-1.
            headers = [[k, v.encode("latin-1").decode("utf-8", "replace")] for k, v in self.headers.items()]
            echoed = {"method": self.command, "path": self.path, "headers": headers,
                      "body": base64.b64encode(body).decode(), "wireBytes": wire_bytes}
            self.answer(200, json.dumps(echoed).encode(), "application/json", [("X-Echo", "yes")])
        elif path == "/api/gzipped":
            # The big body's first 256 KiB, gzipped when the client accepts it.
            plain = BIG_BODY[:256 * 1024]
            if "gzip" in self.headers.get("Accept-Encoding", ""):
                self.answer(200, gzip.compress(plain), extra=[("Content-Encoding", "gzip")])
            else:
                self.answer(200, plain)
        elif path == "/api/no-content":
            self.answer(204)
        elif path == "/api/redirect":
            self.answer(302, b"moved", "text/plain", [("Location", "/api/echo")])
        elif path == "/api/big":
            self.answer(200, BIG_BODY)
        elif path == "/api/stall":
            # A body that starts and then stalls, until the client gives up.
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(STALL_PREFIX * 2))
            self.end_headers()
            self.wfile.write(b"s" * STALL_PREFIX)
            self.wfile.flush()
            time.sleep(20)
        else:
            self.answer(404, b"not found", "text/plain")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any


def main():
    port_file, log_path = sys.argv[1], sys.argv[2]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_path = log_path
    if len(sys.argv) > 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
        server.handle_error = lambda request, address: None  # refused handshakes are the point
    open(log_path, "w").close()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
