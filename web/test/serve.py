#!/usr/bin/env python3
"""Serves a folder as a static web server does, on 127.0.0.1 at the port
given, and counts what it sends: GET /__sent gives the bytes of every answer
so far (status line, headers and body) as JSON, {"total": n, "paths": {...}};
GET /__sent?reset also starts the count again.

Usage: serve.py FOLDER PORT"""
import functools
import http.server
import json
import sys
import threading

lock = threading.Lock()
sent = {}


class CountingWriter:
    def __init__(self, raw, path):
        self.raw, self.path = raw, path

    def write(self, data):
        with lock:
            sent[self.path] = sent.get(self.path, 0) + len(data)
        return self.raw.write(data)

    def __getattr__(self, name):
        return getattr(self.raw, name)


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/__sent"):
            with lock:
                body = json.dumps({"total": sum(sent.values()), "paths": dict(sent)}).encode()
                if "reset" in self.path:
                    sent.clear()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)
            return
        raw = self.wfile
        self.wfile = CountingWriter(raw, self.path.split("?")[0])
        try:
            super().do_GET()
        finally:
            self.wfile = raw


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    handler = functools.partial(Handler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        server.serve_forever()


if __name__ == "__main__":
    main()
