#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A hostile stand-in for the service, on a loopback port, for measuring what its answers cost the client.

It signs any e-mail in (password step, then code step, remembered, with well-formed cookies), resumes
that login, and answers "account/me" and "account/logout" as the real service would. What it does to
the project list ("account/workspaces") and to a project's status is the case in force, which the
measuring script sets with a request to /control/CASE (answered 204):

  normal        a list of one project; a status of one asset
  chunked-1g    the list as a chunked answer of 1 GiB of valid JSON
  endless       the list as a chunked answer that never ends, sent as fast as the client reads
  length-huge   the list announced as 8 GiB by Content-Length, then sent as fast as the client reads
  cookies       the normal list with 10,000 Set-Cookie fields
  attributes    the normal list with one Set-Cookie field of 200,000 attributes
  slow-headers  header fields of the list sent one every 0.1 s without end
  endless-headers  header fields of the list sent as fast as the client reads, without end
  status-100k   a status of 100,000 assets
  status-10k    a status of 10,000 items, each with an asset, a backup, a grant and an exposure
  gzip-bomb     the list compressed with gzip (announced in Content-Encoding), 1 GiB when inflated
  zeros         the list as a JSON array of zeros, just below the client's limit of 16 MiB
  objects       the list as a JSON array of empty objects, just below the limit
  strings       the list as a JSON array of one-character strings, just below the limit
  status-200k   a status of 200,000 assets (30 MB), above the limit

The port goes to the file named by the first argument once the server listens. Standard library only.
"""

import gzip
import io
import os
import socket
import sys
import threading
import time

PROJECT = "ws-" + "0" * 32
PERSON = "1" * 32
TOKEN = "7" * 64
DEVICE = "d" * 64
SESSION = "5" * 184
MiB = 1 << 20
LIMIT = 16 * MiB  # the client's limit on one answer

state = {"case": "normal"}


def asset(i):
    return '{"item":"%032x","kind":"context","issuer":"%s","revision":1}' % (i, "a" * 64)


def project_entry(i):
    return '{"id":"ws-%032x","name":"Project %d","storage":"hybrid","owner":true,"active":true}' % (i, i)


def status_body(items, rich):
    assets = ",".join(asset(i) for i in range(items))
    text = '{"person":"%s","mode":"hybrid","owner":true,"storageConfigured":true,"assets":[%s]' % (PERSON, assets)
    if rich:
        # Backups of other items than those listed, so that any recovery key opens the project.
        backups = ",".join('{"item":"%032x","saved":"2025-01-01 00:00:00 UTC","revision":1}' % (items + i)
                           for i in range(items))
        grants = ",".join('{"item":"%032x","recipient":"%s","device":"%s","received":1,"active":true,'
                          '"expires":"2025-01-02 00:00:00 UTC"}' % (i, "2" * 32, "b" * 128) for i in range(items))
        exposure = ",".join('{"item":"%032x","recipient":"%s","device":"%s","revision":1}' % (i, "2" * 32, "b" * 128)
                            for i in range(items))
        members = '{"id":"%s","email":"me@example.test","owner":true},{"id":"%s","email":"you@example.test",' \
                  '"owner":false}' % (PERSON, "2" * 32)
        text += ',"backups":[%s],"grants":[%s],"exposure":[%s],"members":[%s]' % (backups, grants, exposure, members)
    return (text + "}").encode()


NORMAL_LIST = ("[" + '{"id":"%s","name":"Demo","storage":"hybrid","owner":true,"active":true}' % PROJECT + "]").encode()
NORMAL_STATUS = status_body(1, False)
cached = {}


def cached_body(name, make):
    if name not in cached:
        cached[name] = make()
    return cached[name]


def head(status, fields, length=None, chunked=False):
    lines = ["HTTP/1.1 %d %s" % (status, "OK" if status == 200 else "Other")]
    lines += ["Content-Type: application/json"]
    if chunked:
        lines.append("Transfer-Encoding: chunked")
    elif length is not None:
        lines.append("Content-Length: %d" % length)
    lines += fields
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def send_json(conn, body, fields=(), status=200):
    conn.sendall(head(status, list(fields), len(body)) + body)


def chunk(data):
    return b"%x\r\n" % len(data) + data + b"\r\n"


def chunked_list(conn, total):
    """A valid JSON list of projects, chunked, of about `total` bytes (None: without end)."""
    block = ("," .join(project_entry(i) for i in range(4000))).encode()
    piece = chunk(b"," + block)
    conn.sendall(head(200, [], chunked=True) + chunk(b"[" + block))
    sent = len(block)
    while total is None or sent < total:
        conn.sendall(piece)
        sent += len(piece)
    conn.sendall(chunk(b"]") + b"0\r\n\r\n")


def huge_length(conn):
    conn.sendall(head(200, [], length=8 << 30))
    block = b" " * MiB
    while True:
        conn.sendall(block)


def slow_headers(conn):
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n")
    n = 0
    while True:
        conn.sendall(b"X-Slow-%d: 1\r\n" % n)
        n += 1
        time.sleep(0.1)


def endless_headers(conn):
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n")
    block = b"".join(b"X-Flood-%d: %s\r\n" % (i, b"f" * 100) for i in range(8000))
    while True:
        conn.sendall(block)


def gzip_bomb():
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9) as packed:
        packed.write(b"[" + b" " * 64)
        zeros = b" " * MiB
        for _ in range(1024):
            packed.write(zeros)
        packed.write(b"]")
    return out.getvalue()


def filled_array(case):
    element = {"zeros": b"0", "objects": b"{}", "strings": b'"x"'}[case]
    count = (LIMIT - 2) // (len(element) + 1)
    return b"[" + b",".join([element] * count) + b"]"


def workspaces(conn):
    case = state["case"]
    if case == "chunked-1g":
        chunked_list(conn, 1 << 30)
    elif case == "endless":
        chunked_list(conn, None)
    elif case == "length-huge":
        huge_length(conn)
    elif case == "cookies":
        send_json(conn, NORMAL_LIST, ["Set-Cookie: c%d=v; Path=/" % i for i in range(10000)])
    elif case == "attributes":
        send_json(conn, NORMAL_LIST, ["Set-Cookie: c=v" + "; Path=/" * 200000])
    elif case == "slow-headers":
        slow_headers(conn)
    elif case == "endless-headers":
        endless_headers(conn)
    elif case in ("zeros", "objects", "strings"):
        send_json(conn, cached_body(case, lambda: filled_array(case)))
    elif case == "gzip-bomb":
        send_json(conn, cached_body("bomb", gzip_bomb), ["Content-Encoding: gzip"])
    else:
        send_json(conn, NORMAL_LIST)


def status(conn):
    case = state["case"]
    if case == "status-100k":
        send_json(conn, cached_body(case, lambda: status_body(100000, False)))
    elif case == "status-200k":
        send_json(conn, cached_body(case, lambda: status_body(200000, False)))
    elif case == "status-10k":
        send_json(conn, cached_body(case, lambda: status_body(10000, True)))
    else:
        send_json(conn, NORMAL_STATUS)


def prepare(case):
    """Builds a large answer before the run that measures it, so that the run does not wait for it."""
    makers = {"gzip-bomb": gzip_bomb, "zeros": lambda: filled_array("zeros"),
              "objects": lambda: filled_array("objects"), "strings": lambda: filled_array("strings"),
              "status-100k": lambda: status_body(100000, False), "status-200k": lambda: status_body(200000, False),
              "status-10k": lambda: status_body(10000, True)}
    name = "bomb" if case == "gzip-bomb" else case
    if case in makers:
        cached_body(name, makers[case])


def answer(conn, path):
    cookies = ["Set-Cookie: __Host-tess-device=%s; Path=/; Secure; HttpOnly" % DEVICE,
               "Set-Cookie: __Host-tess-session=%s; Path=/; Secure; HttpOnly" % SESSION]
    if path.startswith("/control/"):
        state["case"] = path[len("/control/"):]
        prepare(state["case"])
        conn.sendall(b"HTTP/1.1 204 No Content\r\n\r\n")
    elif path == "/v1/account/login":
        send_json(conn, b'{"challenge":"ticket","days":30}')
    elif path == "/v1/account/verify":
        send_json(conn, ('{"token":"%s","admin":false,"remembered":true,"idle":15}' % TOKEN).encode(), cookies)
    elif path == "/v1/account/resume":
        send_json(conn, ('{"token":"%s","admin":false,"seconds":900}' % TOKEN).encode())
    elif path == "/v1/account/me":
        send_json(conn, b'{"email":"me@example.test"}')
    elif path in ("/v1/account/logout", "/v1/account/remaining", "/v1/account/activity"):
        send_json(conn, b'{"seconds":900}')
    elif path == "/v1/account/workspaces":
        workspaces(conn)
    elif path == "/v1/protected/%s/status" % PROJECT:
        status(conn)
    else:
        send_json(conn, b"{}", status=404)


def serve(conn):
    reader = conn.makefile("rb")
    try:
        while True:
            line = reader.readline(65536)
            if not line:
                return
            parts = line.split()
            if len(parts) < 2:
                return
            length = 0
            while True:
                field = reader.readline(65536)
                if field in (b"\r\n", b"\n", b""):
                    break
                name, _, value = field.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value.strip())
            if length:
                reader.read(length)
            answer(conn, parts[1].decode())
    except (BrokenPipeError, ConnectionResetError):
        pass
    finally:
        conn.close()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    with open(sys.argv[1] + ".tmp", "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
