#!/usr/bin/python3
"""GUI RPC ports on loopback that misbehave, for the hostile-ports benchmark.

Usage: hostile_boinc.py COUNT [BEHAVIOUR...]. Listens on COUNT loopback ports, prints them on one line, then
serves until standard input closes. Port k behaves as BEHAVIOURS[k % len(BEHAVIOURS)]:
garbage, a reply that never ends, 100 MB, a byte a second, silence, a close at once, a
well-formed reply of 20,000 tasks just under the size limit, deep nesting, a never-ending
stream of stray bytes after each reply, a listener that never accepts, and an endless refusal.
"""
import os
import random
import socket
import sys
import threading
import time

END = b"\x03"


def requests(conn):
    """Yields each request the peer sends, until it closes."""
    pending = b""
    while True:
        data = conn.recv(65536)
        if not data:
            return
        pending += data
        while END in pending:
            request, pending = pending.split(END, 1)
            yield request


def garbage(conn):
    rng = random.Random(7)
    for _ in requests(conn):
        conn.sendall(bytes(rng.randrange(256) for _ in range(4096)).replace(END, b"x") + END)


def endless(conn):
    for _ in requests(conn):
        chunk = b"<boinc_gui_rpc_reply>" + b"x" * 65536
        while True:
            conn.sendall(chunk)


def huge(conn):
    for _ in requests(conn):
        chunk = b" " * (1 << 20)
        conn.sendall(b"<boinc_gui_rpc_reply><results>")
        for _ in range(100):
            conn.sendall(chunk)
        conn.sendall(b"</results></boinc_gui_rpc_reply>" + END)


def drip(conn):
    for _ in requests(conn):
        for byte in b"<boinc_gui_rpc_reply><results>" * 1000:
            conn.sendall(bytes([byte]))
            time.sleep(1)


def silent(conn):
    for _ in requests(conn):
        pass


def closes(conn):
    conn.close()


def many_tasks(conn):
    task = (b"<result><name>t%05d</name><project_url>http://p/</project_url><state>2</state>"
            b"<active_task><slot>%d</slot><fraction_done>0.5</fraction_done>"
            b"<current_cpu_time>60</current_cpu_time></active_task></result>\n")
    body = b"".join(task % (i, i) for i in range(20000))
    reply = b"<boinc_gui_rpc_reply>\n<results>\n" + body + b"</results>\n</boinc_gui_rpc_reply>\n"
    reply = reply[: 4 * 1024 * 1024 - 64] if len(reply) > 4 * 1024 * 1024 - 64 else reply
    for request in requests(conn):
        if b"exchange_versions" in request:
            conn.sendall(b"<boinc_gui_rpc_reply><server_version><major>7</major></server_version>"
                         b"</boinc_gui_rpc_reply>" + END)
        else:
            conn.sendall(reply + END)


def deep(conn):
    reply = b"<boinc_gui_rpc_reply><results>" + b"<x>" * 1_000_000 + END
    for _ in requests(conn):
        conn.sendall(reply)


def stray(conn):
    for _ in requests(conn):
        conn.sendall(b"<boinc_gui_rpc_reply><results/></boinc_gui_rpc_reply>\n" + END)
        while True:
            conn.sendall(b"y" * 65536)


def refuses(conn):
    for _ in requests(conn):
        conn.sendall(b"<boinc_gui_rpc_reply><unauthorized/></boinc_gui_rpc_reply>\n" + END)


BEHAVIOURS = [garbage, endless, huge, drip, silent, closes, many_tasks, deep, stray, None,
              refuses]


def serve(listener, behaviour):
    while True:
        conn, _ = listener.accept()

        def run(c=conn):
            try:
                behaviour(c)
            except OSError:
                pass
            finally:
                c.close()
        threading.Thread(target=run, daemon=True).start()


def main():
    count = int(sys.argv[1])
    global BEHAVIOURS
    if len(sys.argv) > 2:  # a few behaviours alone, by name, to tell which costs what
        BEHAVIOURS = [b for b in BEHAVIOURS if (b.__name__ if b else "unaccepted") in sys.argv[2:]]
    ports = []
    unaccepted = []
    for k in range(count):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        ports.append(listener.getsockname()[1])
        behaviour = BEHAVIOURS[k % len(BEHAVIOURS)]
        if behaviour is not None:  # None: listens, never accepts
            threading.Thread(target=serve, args=(listener, behaviour), daemon=True).start()
        else:
            unaccepted.append(listener)
    print(" ".join(map(str, ports)), flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
