#!/usr/bin/env python3
"""An HTTPS service for tests: answers GET and HEAD from a route table and logs every request.

The route table is <routes>/routes.json, read again for every request so a test can change the answers
without restarting the service. It maps a request target (path and query; when no entry has the query,
the path alone) to an answer:

    {
      "/desktop/latest.json": {"status": 200, "headers": {"Content-Type": "application/json"},
                               "body_file": "latest.json"},
      "/gone": {"status": 404},
      "/teapot": {"status": 418, "reason": "Short And Stout", "body": "no coffee"},
      "/archive": {"body_file": "app.tar.gz", "chunk_size": 16384, "chunk_delay": 0.01,
                   "content_length": false},
      "/drop": {"close": true},
      "/cut": {"body_file": "app.tar.gz", "cut_after": 4096},
      "/held": {"body_file": "app.tar.gz", "chunk_size": 4096, "hold_after": 8192, "hold_until": "go"},
      "/slow": {"status": 302, "headers": {"Location": "https://example.com/"}, "delay": 3},
      "/huge": {"body_size": 2147483648, "content_length": false},
      "/stalled": {"body_file": "app.tar.gz", "announced_length": 99999999, "hold": true}
    }

status defaults to 200, reason to the standard phrase, Content-Type to application/octet-stream.
body is text, body_file a file under <routes>. chunk_size and chunk_delay write the body in pieces;
"content_length": false sends it with chunked transfer coding instead of a Content-Length. "delay"
waits that many seconds before answering. "close": true ends the connection without an answer.
"cut_after" sends the headers as for the whole body, then only that many bytes of it, and resets the
connection without a close_notify, as a server that fails mid-body. "hold_after" with "hold_until"
stops the body after that many bytes (at a chunk's end) until the file <routes>/<hold_until> exists,
so a test can keep a download on its way until it has seen something else happen. "body_size" streams
that many bytes of "x" made on the fly, so a test can serve gigabytes without holding them.
"announced_length" sends that Content-Length whatever the body's size, and "hold" keeps the connection
open after the body until the client leaves, as a server that stalls mid-body. A target without a
route gets 404.

Each request is appended to the log file as one JSON object per line with the keys method, path
(the request target, query included), host, accept, user_agent and peer_port (the client's port).
Once listening, the service prints "ready" on standard output.

With --plain-port it also answers the same routes over plain HTTP on that port, where it acts as a
proxy too: a CONNECT is tunnelled to its target and logged as {"method": "CONNECT", "path": <host:port>,
"tunnel_port": <the tunnel's own port towards the target>}, so a request's peer_port shows whether it
came through the proxy. A route with "body_size" also logs {"method": "SENT", "path": ..., "bytes": n}
once its body ends, sent whole or cut short by the client.

Every TLS connection ends with a close_notify alert before the socket closes: GnuTLS (and so WebKit)
reports a connection closed without one as an error.
"""

import argparse
import json
import os
import select
import socket
import ssl
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 30

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def do_CONNECT(self):
        if self.server.context is not None:
            self.send_error(405)
            return
        host, _, port = self.path.rpartition(":")
        try:
            target = socket.create_connection((host, int(port)), timeout=30)
        except (OSError, ValueError):
            self.send_error(502)
            return
        self.server.write_log({"method": "CONNECT", "path": self.path, "tunnel_port": target.getsockname()[1]})
        self.send_response(200, "Connection Established")
        self.end_headers()
        self.close_connection = True
        try:
            relay(self.connection, target)
        finally:
            target.close()

    def log_message(self, format, *args):
        pass

    def answer(self, send_body):
        self.server.log_request(self)
        route = self.server.find_route(self.path)
        if route is None:
            route = {"status": 404, "body": "no route for this target\n"}
        if route.get("delay"):
            time.sleep(route["delay"])
        if route.get("close"):
            self.close_connection = True
            return

        if "body_file" in route:
            with open(os.path.join(self.server.routes_dir, route["body_file"]), "rb") as file:
                body = file.read()
        elif "body_size" in route:
            body = MadeBody(route["body_size"])
        else:
            body = route.get("body", "").encode()
        status = route.get("status", 200)
        headers = route.get("headers", {})
        named = {name.lower() for name in headers}
        has_body = status >= 200 and status not in (204, 304)
        chunked = has_body and not route.get("content_length", True)

        self.send_response(status, route.get("reason"))
        for name, value in headers.items():
            self.send_header(name, value)
        if "content-type" not in named:
            self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif has_body and "content-length" not in named:
            self.send_header("Content-Length", str(route.get("announced_length", len(body))))
        self.end_headers()
        if not send_body or not has_body:
            return

        if "cut_after" in route:
            body = body[:route["cut_after"]]
            self.cut = True
            self.close_connection = True
        size = route.get("chunk_size") or min(max(len(body), 1), 1 << 20)
        held = "hold_until" in route
        sent = 0
        try:
            for start in range(0, len(body), size):
                if held and start >= route.get("hold_after", 0):
                    self.server.wait_for_file(route["hold_until"])
                    held = False
                piece = body[start:start + size]
                if chunked:
                    piece = b"%X\r\n%s\r\n" % (len(piece), piece)
                self.wfile.write(piece)
                self.wfile.flush()
                sent += len(piece)
                if route.get("chunk_delay"):
                    time.sleep(route["chunk_delay"])
        finally:
            if "body_size" in route:
                self.server.write_log({"method": "SENT", "path": self.path, "bytes": sent})
        if chunked and not getattr(self, "cut", False):
            self.wfile.write(b"0\r\n\r\n")
        if route.get("hold"):
            self.close_connection = True
            select.select([self.connection], [], [], 600)


class MadeBody:
    """`size` bytes of "x", made a slice at a time as they are sent."""

    def __init__(self, size):
        self.size = size

    def __len__(self):
        return self.size

    def __getitem__(self, part):
        start, stop, _ = part.indices(self.size)
        return b"x" * max(stop - start, 0)


class Service(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, context, routes_dir, log_path):
        super().__init__(address, Handler)
        self.context = context
        self.routes_dir = routes_dir
        self.log_path = log_path
        self.log_lock = threading.Lock()

    def find_route(self, target):
        try:
            with open(os.path.join(self.routes_dir, "routes.json"), encoding="utf-8") as file:
                routes = json.load(file)
        except FileNotFoundError:
            return None
        if target in routes:
            return routes[target]
        return routes.get(target.split("?", 1)[0])

    def wait_for_file(self, name, timeout=120):
        deadline = time.monotonic() + timeout
        while not os.path.exists(os.path.join(self.routes_dir, name)) and time.monotonic() < deadline:
            time.sleep(0.05)

    def log_request(self, handler):
        if not self.log_path:
            return
        entry = {
            "method": handler.command,
            "path": handler.path,
            "host": handler.headers.get("Host"),
            "accept": handler.headers.get("Accept"),
            "user_agent": handler.headers.get("User-Agent"),
            "peer_port": handler.client_address[1],
        }
        self.write_log(entry)

    def write_log(self, entry):
        if not self.log_path:
            return
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def finish_request(self, request, client_address):
        if self.context is None:
            try:
                self.RequestHandlerClass(request, client_address, self)
            except OSError:
                pass
            request.close()
            return
        try:
            connection = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            request.close()
            return
        handler = None
        try:
            handler = self.RequestHandlerClass(connection, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            if getattr(handler, "cut", False):
                reset(connection)
            else:
                close_with_notify(connection)


def relay(one, other):
    """Copies bytes both ways between two sockets until either side ends."""
    ends = [one, other]
    try:
        while True:
            readable, _, _ = select.select(ends, [], [], 600)
            if not readable:
                return
            for end in readable:
                data = end.recv(1 << 16)
                if not data:
                    return
                (other if end is one else one).sendall(data)
    except OSError:
        pass


def reset(connection):
    """Ends the connection at once with a TCP reset, no close_notify: a failure, not an end."""
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


def close_with_notify(connection):
    try:
        connection.unwrap().close()
    except (ssl.SSLError, OSError, ValueError):
        connection.close()


def main():
    parser = argparse.ArgumentParser(description="HTTPS test service answering from a route table")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--cert", required=True, help="server certificate (PEM)")
    parser.add_argument("--key", required=True, help="server private key (PEM)")
    parser.add_argument("--routes", required=True, help="folder holding routes.json and body files")
    parser.add_argument("--log", help="file to append one JSON line per request to")
    parser.add_argument("--plain-port", type=int, help="also answer over plain HTTP, and as a proxy, here")
    arguments = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(arguments.cert, arguments.key)
    context.set_alpn_protocols(["http/1.1"])
    service = Service((arguments.bind, arguments.port), context, arguments.routes, arguments.log)
    if arguments.plain_port:
        plain = Service((arguments.bind, arguments.plain_port), None, arguments.routes, arguments.log)
        threading.Thread(target=plain.serve_forever, daemon=True).start()
    print("ready", flush=True)
    try:
        service.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
