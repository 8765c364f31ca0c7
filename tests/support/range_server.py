#!/usr/bin/env python3
"""An HTTP/1.1 server of byte ranges for the tests, on 127.0.0.1 only.

It serves the files of a folder with Range (one range, or several as
multipart/byteranges), ETag, Last-Modified and If-Range, over plain TCP or
over TLS with a certificate it has openssl make for 127.0.0.1 under a CA of
its own. Faults are chosen per request in the query, "?fault=short,no-etag",
or for every request with --fault:

  no-ranges          200 and the whole file to any request
  no-multipart       200 and the whole file to a request for several ranges
  coalesce           one 206 range from the first to the last asked for
  shuffle            the parts of a multipart answer in reverse order
  drop-part          the last part of a multipart answer left out
  bad-part           a part without its Content-Range
  part-short         a part one byte shorter than its Content-Range
  change             from the path's second request on, the file is another
                     (its bytes inverted, new ETag and Last-Modified)
  grow               from the path's second request on, the file is 1 KiB longer
  ignore-if-range    If-Range is not evaluated
  no-validators      neither ETag nor Last-Modified
  no-etag            Last-Modified alone
  weak-etag          a weak ETag, W/"..."
  short              Content-Length and body half the range, Content-Range whole
  truncate           Content-Length the range, the connection closed halfway
  long               100 bytes more than the range, Content-Length saying so
  endless            no Content-Length, bytes without end (bounded: 256 MiB)
  bad-content-range  a Content-Range one byte later than the range sent
  no-content-range   a 206 without Content-Range
  gzip               a 206 that says Content-Encoding: gzip
  401 403 404 500 503  that status
  redirect           302 to the same URL, hops=N times (default 1)
  redirect-loop      302 to the same URL, without end
  redirect-to        302 to the URL in location=
  stall              the request read, nothing sent until the client leaves
  stall-body         the headers and half the body sent, then nothing
after=N applies the faults of the query from request N+1 for the same path
and query on, so that an opening succeeds and a later fetch meets the fault. delay=MS (or
--delay) waits before each answer.

A request in proxy form, "GET http://host/path", is served from the folder
as well: the server forwards nothing, and never connects anywhere.

Each request is logged to --log before its body is sent, one line of tab-
separated fields: method, path, Range, If-Range, status, body bytes planned,
1 when it came through as a proxy request. The port goes to --port-file
once the server listens. The server ends when its parent does, and after
--lifetime seconds in any case.
"""

import argparse
import email.utils
import http.server
import os
import select
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

BOUNDARY = "RANGE_BOUNDARY_3d2f"
ENDLESS_LIMIT = 256 * 1024 * 1024
STALL_LIMIT = 120.0
MTIME = 1700000000
INVERTED = bytes(range(255, -1, -1))
WHOLE_BLOCK = 1024 * 1024


def make_certificates(directory):
    """A CA and a server certificate for IP 127.0.0.1 signed by it, made with openssl."""
    os.makedirs(directory, exist_ok=True)
    ca_key, ca_pem = os.path.join(directory, "ca.key"), os.path.join(directory, "ca.pem")
    key, csr, pem = (os.path.join(directory, name) for name in ("server.key", "server.csr", "server.pem"))
    extensions = os.path.join(directory, "server.ext")
    if os.path.exists(pem):
        return pem, key
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run = lambda *arguments: subprocess.run(["openssl", *arguments], check=True, capture_output=True)
    run("req", "-x509", *curve, "-keyout", ca_key, "-out", ca_pem, "-days", "2", "-subj", "/CN=range server test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *curve, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(extensions, "w") as out:
        out.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial", "-out", pem, "-days", "2",
        "-extfile", extensions)
    return pem, key


class Served:
    """The file at a path as a request sees it: its size, bytes and validators,
    after any change. Its bytes are read from the file as a range asks for
    them, so a large file costs what is asked of it."""

    def __init__(self, path, version, faults):
        self.path = path
        self.stored = os.path.getsize(path)
        self.inverted = version > 0 and "change" in faults
        self.size = self.stored + (1024 if version > 0 and "grow" in faults else 0)
        self.etag = '"%x-%x"' % (self.size, version)
        if "weak-etag" in faults:
            self.etag = "W/" + self.etag
        self.last_modified = email.utils.formatdate(MTIME + 100 * version, usegmt=True)
        if "no-validators" in faults or "no-etag" in faults:
            self.etag = None
        if "no-validators" in faults:
            self.last_modified = None

    def read(self, first, last):
        """Bytes first to last, both included; a grown file's added bytes are zeros."""
        with open(self.path, "rb") as f:
            f.seek(first)
            data = f.read(max(0, min(last, self.stored - 1) - first + 1))
        data += bytes(last - first + 1 - len(data))
        return data.translate(INVERTED) if self.inverted else data


def parse_ranges(header, size):
    """The ranges of a Range header as (first, last) within size; None when the header is not one."""
    if not header or not header.startswith("bytes="):
        return None
    ranges = []
    for part in header[6:].split(","):
        first, dash, last = part.strip().partition("-")
        if not dash:
            return None
        try:
            if first == "":
                length = int(last)
                if length > 0 and size > 0:
                    ranges.append((max(0, size - length), size - 1))
                continue
            first = int(first)
            last = size - 1 if last == "" else min(int(last), size - 1)
        except ValueError:
            return None
        if first <= last and first < size:
            ranges.append((first, last))
    return ranges


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "range_server"

    def setup(self):
        context = self.server.tls_context
        self.request.settimeout(STALL_LIMIT)
        # Headers and body go out as two writes: without this, the body waits
        # for the client's delayed acknowledgement of the headers, 40 ms.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if context is not None:
            self.request = context.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, format, *arguments):
        pass

    def do_GET(self):
        target = self.path
        proxied = target.startswith("http://") or target.startswith("https://")
        parts = urllib.parse.urlsplit(target)
        query = urllib.parse.parse_qs(parts.query)
        faults = set(self.server.faults)
        if self.server.count_request(target) > int(query.get("after", ["0"])[0]):
            for value in query.get("fault", []):
                faults.update(f for f in value.split(",") if f)
        delay = int(query.get("delay", [self.server.delay])[0])
        if delay > 0:
            time.sleep(delay / 1000.0)
        self.faults, self.proxied, self.logged_path = faults, proxied, parts.path
        for status in ("401", "403", "404", "500", "503"):
            if status in faults:
                return self.answer(int(status), {}, b"status %s\n" % status.encode())
        if "stall" in faults:
            self.log_request_line(0, 0)
            return self.stall()
        if self.redirect(parts, query, faults):
            return
        name = os.path.normpath(urllib.parse.unquote(parts.path)).lstrip("/")
        path = os.path.join(self.server.root, name)
        if name.startswith("..") or not os.path.isfile(path):
            return self.answer(404, {}, b"not found\n")
        version = self.server.next_version(parts.path)
        changing = "change" in faults or "grow" in faults
        self.serve(Served(path, version if changing else 0, faults))

    def redirect(self, parts, query, faults):
        if "redirect-to" in faults:
            location = query.get("location", [""])[0]
        elif "redirect-loop" in faults:
            location = parts.path + "?" + parts.query
        elif "redirect" in faults:
            hops = int(query.get("hops", ["1"])[0])
            if hops <= 0:
                return False
            rest = {k: v for k, v in query.items() if k != "hops"}
            rest["hops"] = [str(hops - 1)]
            location = parts.path + "?" + urllib.parse.urlencode(rest, doseq=True)
        else:
            return False
        self.answer(302, {"Location": location}, b"moved\n")
        return True

    def serve(self, served):
        faults, size = self.faults, served.size
        headers = {"Accept-Ranges": "bytes", "Content-Type": "application/zip"}
        if served.etag:
            headers["ETag"] = served.etag
        if served.last_modified:
            headers["Last-Modified"] = served.last_modified
        ranges = None if "no-ranges" in faults else parse_ranges(self.headers.get("Range"), size)
        if_range = self.headers.get("If-Range")
        if ranges is not None and if_range and "ignore-if-range" not in faults and \
                if_range not in (served.etag, served.last_modified):
            ranges = None
        if ranges is not None and len(ranges) > 1 and "no-multipart" in faults:
            ranges = None
        if ranges is not None and len(ranges) > 1 and "coalesce" in faults:
            ranges = [(min(r[0] for r in ranges), max(r[1] for r in ranges))]
        if ranges is None:
            return self.whole(headers, served)
        if not ranges:
            headers["Content-Range"] = "bytes */%d" % size
            return self.answer(416, headers, b"")
        if len(ranges) == 1:
            return self.serve_one(headers, served, *ranges[0])
        return self.serve_several(headers, served, ranges)

    def whole(self, headers, served):
        """200 and the whole file, sent a block at a time."""
        headers = dict(headers)
        headers["Content-Length"] = str(served.size)
        self.send_head(200, headers, served.size)
        for first in range(0, served.size, WHOLE_BLOCK):
            self.send_body(served.read(first, min(served.size, first + WHOLE_BLOCK) - 1))
            if self.close_connection:
                return

    def serve_one(self, headers, served, first, last):
        faults, size = self.faults, served.size
        body = served.read(first, last)
        shift = 1 if "bad-content-range" in faults else 0
        if "no-content-range" not in faults:
            headers["Content-Range"] = "bytes %d-%d/%d" % (first + shift, last + shift, size)
        if "gzip" in faults:
            headers["Content-Encoding"] = "gzip"
        if "short" in faults:
            body = body[:len(body) // 2]
        if "long" in faults:
            body = body + bytes(100)
        if "endless" in faults:
            return self.endless(headers, body)
        if "truncate" in faults or "stall-body" in faults:
            headers["Content-Length"] = str(len(body))
            self.send_head(206, headers, len(body))
            self.send_body(body[:len(body) // 2])
            if "stall-body" in faults:
                self.stall()
            self.close_connection = True
            return
        self.answer(206, headers, body)

    def serve_several(self, headers, served, ranges):
        faults, size = self.faults, served.size
        parts = []
        for first, last in ranges:
            part_headers = "Content-Type: application/zip\r\n"
            if "bad-part" not in faults or parts:
                part_headers += "Content-Range: bytes %d-%d/%d\r\n" % (first, last, size)
            piece = served.read(first, last)
            if "part-short" in faults and not parts:
                piece = piece[:-1]
            parts.append(b"\r\n--" + BOUNDARY.encode() + b"\r\n" + part_headers.encode() + b"\r\n" + piece)
        if "shuffle" in faults:
            parts.reverse()
        if "drop-part" in faults:
            parts.pop()
        body = b"".join(parts) + b"\r\n--" + BOUNDARY.encode() + b"--\r\n"
        headers["Content-Type"] = "multipart/byteranges; boundary=" + BOUNDARY
        self.answer(206, headers, body)

    def log_request_line(self, status, length):
        fields = [self.command, self.logged_path, self.headers.get("Range", ""), self.headers.get("If-Range", ""),
                  str(status), str(length), "1" if self.proxied else "0"]
        self.server.log("\t".join(f.replace("\t", " ") for f in fields) + "\n")

    def send_head(self, status, headers, length):
        self.log_request_line(status, length)
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()

    def send_body(self, body):
        try:
            self.wfile.write(body)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, socket.timeout):
            self.close_connection = True

    def answer(self, status, headers, body):
        headers = dict(headers)
        headers["Content-Length"] = str(len(body))
        self.send_head(status, headers, len(body))
        self.send_body(body)

    def endless(self, headers, body):
        headers["Connection"] = "close"
        self.close_connection = True
        self.send_head(206, headers, -1)
        block = (body * (65536 // max(1, len(body)) + 1))[:65536] if body else bytes(65536)
        sent = 0
        try:
            while sent < ENDLESS_LIMIT:
                self.wfile.write(block)
                sent += len(block)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, socket.timeout):
            pass

    def stall(self):
        """Holds the connection, sending nothing, until the client closes it."""
        self.close_connection = True
        try:
            self.wfile.flush()
        except OSError:
            return
        deadline = time.monotonic() + STALL_LIMIT
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 1.0)
            if readable:
                try:
                    if not self.connection.recv(4096):
                        return
                except (OSError, ssl.SSLError):
                    return


class RangeServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, arguments):
        super().__init__(("127.0.0.1", 0), Handler)
        self.root = arguments.root
        self.faults = [f for f in arguments.fault.split(",") if f]
        self.delay = arguments.delay
        self.log_path = arguments.log
        self.tls_context = None
        if arguments.tls_dir:
            certificate, key = make_certificates(arguments.tls_dir)
            self.tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls_context.load_cert_chain(certificate, key)
        self.lock = threading.Lock()
        self.versions = {}
        self.requests = {}

    def count_request(self, target):
        """The number of this request among those for the same path and query, from 1."""
        with self.lock:
            self.requests[target] = self.requests.get(target, 0) + 1
            return self.requests[target]

    def next_version(self, path):
        """0 for a path's first request, 1 for each later one."""
        with self.lock:
            count = self.versions.get(path, 0)
            self.versions[path] = count + 1
            return 0 if count == 0 else 1

    def log(self, line):
        if not self.log_path:
            return
        with self.lock:
            with open(self.log_path, "a") as out:
                out.write(line)

    def handle_error(self, request, client_address):
        pass


def watch_parent(parent, lifetime):
    """Ends the server when its parent has gone, or when its lifetime is over."""
    deadline = time.monotonic() + lifetime
    while os.getppid() == parent and time.monotonic() < deadline:
        time.sleep(0.2)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", default="")
    parser.add_argument("--tls-dir", default="")
    parser.add_argument("--fault", default="")
    parser.add_argument("--delay", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=600.0)
    arguments = parser.parse_args()
    server = RangeServer(arguments)
    threading.Thread(target=watch_parent, args=(os.getppid(), arguments.lifetime), daemon=True).start()
    written = arguments.port_file + ".part"
    with open(written, "w") as out:
        out.write("%d\n" % server.server_address[1])
    os.replace(written, arguments.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
