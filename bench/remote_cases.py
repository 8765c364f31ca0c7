"""The cases of archives on a server, for bench/compare.py: a sparse archive of
1 GiB with 10,000 stored entries served by the tests' byte-range server
(tests/support/range_server.py) on 127.0.0.1, and what velnor fetches of it:

  * `velnor --json URL`: at most its directory + 128 KiB, in at most 4 requests;
  * `velnor --json --check URL`: at most 1 % of the file beyond that, in at
    most 64 requests;
  * `velnor URL` piped, with the server sleeping 50 ms before each answer:
    at most 1 s (the median of a few runs).

The requests and bytes are those the end record tells, checked against the
server's log of requests."""
import json
import os
import statistics
import struct
import subprocess
import sys
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "tests", "support", "range_server.py")

SIZE = 1 << 30
ENTRIES = 10000
LISTING_SLACK = 128 * 1024
LISTING_REQUESTS = 4
CHECK_SHARE = 0.01
CHECK_REQUESTS = 64
DELAY_MS = 50
DELAYED_LISTING_SECONDS = 1.0


def zeros_crc(count):
    crc, block = 0, bytes(1 << 20)
    while count > 0:
        part = min(count, len(block))
        crc = zlib.crc32(block[:part], crc)
        count -= part
    return crc


def sparse_archive(path):
    """10,000 stored entries of zeros (holes) spread over 1 GiB; returns the directory's size."""
    names = [b"data/part-%05d.bin" % number for number in range(ENTRIES)]
    central_estimate = sum(46 + len(name) for name in names) + 22
    data_size = (SIZE - central_estimate) // ENTRIES - 30 - len(names[0])
    crc = zeros_crc(data_size)
    central = bytearray()
    with open(path, "wb") as out:
        for name in names:
            offset = out.tell()
            out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x5821, crc, data_size, data_size,
                                  len(name), 0) + name)
            out.seek(data_size, os.SEEK_CUR)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, 0, 0, 0, 0x5821, crc, data_size,
                                   data_size, len(name), 0, 0, 0, 0, 0o100644 << 16, offset) + name
        central_offset = out.tell()
        out.write(central)
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, ENTRIES, ENTRIES, len(central), central_offset, 0))
    return len(central)


class Server:
    def __init__(self, root, work, delay):
        self.port_file = os.path.join(work, "port-%d" % delay)
        self.log = os.path.join(work, "log-%d" % delay)
        self.process = subprocess.Popen([sys.executable, SERVER, "--root", root, "--port-file", self.port_file,
                                         "--log", self.log, "--delay", str(delay), "--lifetime", "900"])
        deadline = time.monotonic() + 30
        while not os.path.exists(self.port_file):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the range server did not start")
            time.sleep(0.05)
        with open(self.port_file) as port:
            self.url = "http://127.0.0.1:%d/remote.zip" % int(port.read())

    def logged(self):
        if not os.path.exists(self.log):
            return 0
        with open(self.log) as log:
            return len(log.read().splitlines())

    def stop(self):
        self.process.terminate()
        self.process.wait()


def end_record(velnor, *arguments):
    result = subprocess.run([velnor, "--json", *arguments], capture_output=True, timeout=300)
    end = json.loads(result.stdout.splitlines()[-1])
    return result.returncode, end


def measure(velnor, work, runs=5):
    """The table rows and the targets of the remote cases."""
    root = os.path.join(work, "remote")
    os.makedirs(root, exist_ok=True)
    directory = sparse_archive(os.path.join(root, "remote.zip"))
    print("\nRemote (r): 1 GiB, 10,000 stored entries, directory %d bytes, on 127.0.0.1" % directory)
    targets, table = [], []
    server = Server(root, work, 0)
    try:
        before = server.logged()
        status, end = end_record(velnor, server.url)
        logged = server.logged() - before
        listing = (end["requests"], end["bytes_fetched"])
        print("  velnor --json URL: status %d, %d requests (server log: %d), %d bytes" % (
            status, listing[0], logged, listing[1]))
        targets.append(("listing (r) fetches <= directory + 128 KiB, <= %d requests" % LISTING_REQUESTS,
                        "%d B in %d" % (listing[1], listing[0]),
                        "met" if status == 0 and listing[1] <= directory + LISTING_SLACK
                        and listing[0] <= LISTING_REQUESTS and logged == listing[0] else "MISSED"))
        before = server.logged()
        status, end = end_record(velnor, "--check", server.url)
        logged = server.logged() - before
        check = (end["requests"], end["bytes_fetched"])
        beyond = check[1] - directory - LISTING_SLACK
        print("  velnor --json --check URL: status %d, %d requests (server log: %d), %d bytes" % (
            status, check[0], logged, check[1]))
        targets.append(("--check (r) fetches <= 1 %% more, <= %d requests" % CHECK_REQUESTS,
                        "%.4f %% in %d" % (max(beyond, 0) * 100.0 / SIZE, check[0]),
                        "met" if status in (0, 65) and beyond <= CHECK_SHARE * SIZE
                        and check[0] <= CHECK_REQUESTS and logged == check[0] else "MISSED"))
    finally:
        server.stop()
    server = Server(root, work, DELAY_MS)
    try:
        seconds = []
        for _ in range(runs):
            started = time.monotonic()
            result = subprocess.run([velnor, server.url], input=b"   ", stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=120)
            seconds.append(time.monotonic() - started)
            if result.returncode != 0:
                seconds[-1] = float("inf")
        median = statistics.median(seconds)
        print("  velnor URL, %d ms a request: median %.1f ms" % (DELAY_MS, median * 1000))
        table.append(("r", "velnor URL, %d ms delay" % DELAY_MS, "%.1f" % (median * 1000), ""))
        targets.append(("velnor URL on (r), %d ms a request, <= %.0f s" % (DELAY_MS, DELAYED_LISTING_SECONDS),
                        "%.1f ms" % (median * 1000), "met" if median <= DELAYED_LISTING_SECONDS else "MISSED"))
    finally:
        server.stop()
    return table, targets


if __name__ == "__main__":
    import tempfile
    import shutil
    work = tempfile.mkdtemp(prefix="viewers-remote.")
    try:
        _, found = measure(os.path.abspath(sys.argv[1]), work)
        for row in found:
            print("  %-64s %-24s %s" % row)
    finally:
        shutil.rmtree(work, ignore_errors=True)
