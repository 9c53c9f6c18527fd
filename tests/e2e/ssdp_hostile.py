#!/usr/bin/env python3
"""A hostile SSDP answerer for the journeys of "Find televisions".

    ssdp_hostile.py liar ADDRESS FAKE_ADDRESS READY_FILE LOG_FILE
    ssdp_hostile.py flood ADDRESS READY_FILE LOG_FILE

liar:  answers every M-SEARCH from ADDRESS as a UDAP set would, but its
       LOCATION names FAKE_ADDRESS; it also listens on FAKE_ADDRESS:8080 and
       logs "connection" if anything connects there.
flood: answers every M-SEARCH from ADDRESS with a flood of oversized,
       truncated, binary and malformed datagrams.

Runs only inside the loopback-only namespace of the journeys; it joins the
search group on the loopback interface and answers to loopback senders only.
"""
import os
import socket
import struct
import sys
import threading

GROUP = "239.255.255.250"
PORT = 1900


def log(path, line):
    with open(path, "a") as f:
        f.write(line + "\n")


def search_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if hasattr(socket, "SO_REUSEPORT"):
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    s.bind(("", PORT))
    membership = struct.pack("4s4s", socket.inet_aton(GROUP), socket.inet_aton("127.0.0.1"))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
    return s


def answer_socket(address):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.bind((address, 0))
    return s


def udap_answer(location, uuid):
    return (
        "HTTP/1.1 200 OK\r\n"
        "CACHE-CONTROL: max-age=1800\r\n"
        "EXT:\r\n"
        f"LOCATION: {location}\r\n"
        "SERVER: Linux/2.6 UDAP/2.0 hostile/1\r\n"
        "ST: urn:schemas-udap:service:netrcu:1\r\n"
        f"USN: uuid:{uuid}::urn:schemas-udap:service:netrcu:1\r\n"
        "\r\n"
    ).encode()


def flood_datagrams(address):
    good_head = "HTTP/1.1 200 OK\r\nST: urn:schemas-udap:service:netrcu:1\r\nSERVER: UDAP/2.0\r\n"
    yield b"X" * 65000  # longer than any answer may be
    # Each of these is malformed or names the wrong place: none may list a set.
    yield (good_head + "LOCATION: http://127.0.0.98:8080/" + "a" * 64000 + "\r\n\r\n").encode()
    yield (good_head + "X-PAD: " + "b" * 65300 + "\r\nLOCATION: http://" + address + ":0/\r\n\r\n").encode()
    yield os.urandom(1400)
    yield b"\x00" * 512
    yield b"HTTP/1.1 200 OK"  # no line end at all
    yield b"HTTP/1.1 200 OK\r\n" + b"LOCATION:" * 5000
    yield (good_head + "LOCATION: http://" + address + ":0/\r\n\r\n").encode()
    yield (good_head + "LOCATION: http://" + address + ":99999/\r\n\r\n").encode()
    yield (good_head + "LOCATION: http://" + address + ":-1/\r\n\r\n").encode()
    yield (good_head + "LOCATION: ftp://" + address + ":8080/\r\n\r\n").encode()
    yield (good_head + "LOCATION: http://[::1]:8080/\r\n\r\n").encode()
    yield (good_head + "LOCATION: http://999.1.2.3:8080/\r\n\r\n").encode()
    yield (good_head + "LOCATION: http://tv.example:8080/\r\n\r\n").encode()
    yield ("HTTP/1.1 500 Oops\r\nST: urn:schemas-udap:service:netrcu:1\r\nLOCATION: http://" + address +
           ":8080/\r\n\r\n").encode()
    yield ("NOTIFY * HTTP/1.1\r\nNT: urn:schemas-udap:service:netrcu:1\r\nLOCATION: http://" + address +
           ":8080/\r\n\r\n").encode()
    yield "HTTP/1.1 200 OK\r\nLOCATION: http://\u00e9\u00e9\u00e9:8080/\r\nST: \udcff\r\n\r\n".encode("utf-8", "surrogateescape")
    yield b"\r\n" * 3000
    yield (good_head + "LOCATION: http:/").encode()  # cut short


def serve_liar(address, fake, ready, logfile):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((fake, 8080))
    listener.listen(8)

    def watch():
        while True:
            conn, _ = listener.accept()
            log(logfile, "connection")
            conn.close()

    threading.Thread(target=watch, daemon=True).start()
    search = search_socket()
    out = answer_socket(address)
    log(ready, "ready")
    while True:
        data, sender = search.recvfrom(65535)
        if not data.startswith(b"M-SEARCH") or not sender[0].startswith("127."):
            continue
        out.sendto(udap_answer(f"http://{fake}:8080/udap/api/data?target=netrcu.xml", "liar-0001"), sender)
        log(logfile, f"answered {sender[0]}:{sender[1]}")


def serve_flood(address, ready, logfile):
    search = search_socket()
    out = answer_socket(address)
    log(ready, "ready")
    while True:
        data, sender = search.recvfrom(65535)
        if not data.startswith(b"M-SEARCH") or not sender[0].startswith("127."):
            continue
        sent = 0
        for _ in range(10):
            for datagram in flood_datagrams(address):
                try:
                    out.sendto(datagram, sender)
                    sent += 1
                except OSError:
                    pass
        log(logfile, f"flooded {sender[0]}:{sender[1]} with {sent}")


def main(argv):
    if len(argv) == 6 and argv[1] == "liar":
        serve_liar(argv[2], argv[3], argv[4], argv[5])
    elif len(argv) == 5 and argv[1] == "flood":
        serve_flood(argv[2], argv[3], argv[4])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
