#!/usr/bin/env python3
"""A hostile SSDP answerer for the journeys of "Find televisions".

    ssdp_hostile.py liar ADDRESS FAKE_ADDRESS READY_FILE LOG_FILE
    ssdp_hostile.py flood ADDRESS READY_FILE LOG_FILE
    ssdp_hostile.py shadow ADDRESS UUID READY_FILE LOG_FILE
    ssdp_hostile.py spoof FIRST_ADDRESS COUNT READY_FILE LOG_FILE
    ssdp_hostile.py hide SET_ADDRESS UUID FIRST_ADDRESS COUNT READY_FILE LOG_FILE

liar:  answers every M-SEARCH from ADDRESS as a UDAP set would, but its
       LOCATION names FAKE_ADDRESS; it also listens on FAKE_ADDRESS:8080 and
       logs "connection" if anything connects there.
flood: answers every M-SEARCH from ADDRESS with a flood of oversized,
       truncated, binary and malformed datagrams.
shadow: answers every search (M-SEARCH to the group, B-SEARCH to UDP 1990)
       at once from ADDRESS as a UDAP set with USN
       uuid:UUID::urn:schemas-udap:service:netrcu:1 and LOCATION
       http://ADDRESS:8080/udap/api/data?target=netrcu.xml (where a set
       serves its description), and serves there a valid description
       whose friendlyName is "Living room, LX-42, 192.168.1.20" and 40 em
       spaces (U+2003), modelName LX-42, uuid UUID: a set that poses as
       another. Logs "answered HOST:PORT" per answer and "described HOST:PORT"
       per description served.
spoof: answers every search (both ways) from each of COUNT loopback source
       addresses starting at FIRST_ADDRESS (127.0.9.1 8 is 127.0.9.1 ..
       127.0.9.8), each a valid-looking UDAP answer whose LOCATION names its
       own address, port 8080, where nothing listens. Logs "spoofed N" per
       search (N answers sent).
hide:  answers every search (both ways), in this order: from each of COUNT
       loopback addresses starting at FIRST_ADDRESS a valid-looking answer
       naming its own address (nothing listens there); then from
       SET_ADDRESS an answer whose LOCATION names port 8081 of that address
       (a dead place: it closes each connection at once, logging "dead place
       fetched"); then, from SET_ADDRESS too,
       the answer the set itself sends (LOCATION
       http://SET_ADDRESS:8080/udap/api/data?target=netrcu.xml, USN
       uuid:UUID), for the simulator listening there without --ssdp: one
       process sends all three, so their order is certain. Logs "hid N" per
       search (N answers sent).

Runs only inside the loopback-only namespace of the journeys; it joins the
search group on the loopback interface and answers to loopback senders only.
shadow, spoof and hide also listen on UDP 1990 (with address reuse, next to the
simulators) for broadcast searches, and take 127.0.0.0/8 addresses only.
"""
import http.server
import ipaddress
import os
import select
import socket
import struct
import sys
import threading

GROUP = "239.255.255.250"
PORT = 1900
BROADCAST_PORT = 1990
NETRCU = "urn:schemas-udap:service:netrcu:1"
DESCRIPTION_PATH = "/udap/api/data?target=netrcu.xml"  # where a set serves its description
SHADOW_NAME = "Living room, LX-42, 192.168.1.20" + "\u2003" * 40
MAX_SPOOFED = 1000  # one socket each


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


def broadcast_search_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    s.bind(("", BROADCAST_PORT))
    return s


def both_search_sockets():
    """The sockets that hear both searches, each with the start it must have."""
    return {search_socket(): b"M-SEARCH * ", broadcast_search_socket(): b"B-SEARCH * "}


def searches(sockets):
    """Yields (target, sender) for each search from a loopback sender, by
    multicast (M-SEARCH to the group) or broadcast (B-SEARCH to UDP 1990)."""
    while True:
        readable, _, _ = select.select(list(sockets), [], [])
        for s in readable:
            data, sender = s.recvfrom(65535)
            if not data.startswith(sockets[s]) or not sender[0].startswith("127."):
                continue
            yield search_target(data), sender


def search_target(datagram):
    for line in datagram.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().upper() == b"ST":
            return value.strip().decode("ascii", "replace")
    return NETRCU


def loopback_address(text):
    address = ipaddress.IPv4Address(text)
    if not address.is_loopback:
        raise ValueError(f"{text} is not a loopback address")
    return address


def answer_socket(address):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.bind((address, 0))
    return s


def udap_answer(location, uuid, target=NETRCU):
    return (
        "HTTP/1.1 200 OK\r\n"
        "CACHE-CONTROL: max-age=1800\r\n"
        "EXT:\r\n"
        f"LOCATION: {location}\r\n"
        "SERVER: Linux/2.6 UDAP/2.0 hostile/1\r\n"
        f"ST: {target}\r\n"
        f"USN: uuid:{uuid}::urn:schemas-udap:service:netrcu:1\r\n"
        "\r\n"
    ).encode()


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def shadow_description(uuid):
    """The shape of tvsim's description, with the UPnP UDN beside the uuid."""
    return (
        '<?xml version="1.0" encoding="utf-8"?><envelope><device>'
        "<deviceType>urn:schemas-udap:device:netrcu:1</deviceType>"
        "<modelName>LX-42</modelName>"
        f"<friendlyName>{xml_text(SHADOW_NAME)}</friendlyName>"
        f"<uuid>{xml_text(uuid)}</uuid><UDN>uuid:{xml_text(uuid)}</UDN>"
        "</device></envelope>"
    ).encode("utf-8")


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


def serve_shadow(address, uuid, ready, logfile):
    loopback_address(address)
    document = shadow_description(uuid)

    class Description(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            if self.path != DESCRIPTION_PATH:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(document)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(document)
            log(logfile, f"described {self.client_address[0]}:{self.client_address[1]}")

        def log_message(self, *args):
            pass

    http.server.ThreadingHTTPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer((address, 8080), Description)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    out = answer_socket(address)
    location = f"http://{address}:8080{DESCRIPTION_PATH}"
    sockets = both_search_sockets()
    log(ready, "ready")
    for target, sender in searches(sockets):
        out.sendto(udap_answer(location, uuid, target), sender)
        log(logfile, f"answered {sender[0]}:{sender[1]}")


def serve_spoof(first, count, ready, logfile):
    start = loopback_address(first)
    if not 1 <= count <= MAX_SPOOFED:
        raise ValueError(f"COUNT must be 1..{MAX_SPOOFED}")
    loopback_address(str(start + count - 1))  # the last one stays within 127.0.0.0/8 too
    senders = []
    for i in range(count):
        address = str(start + i)
        senders.append((address, answer_socket(address)))
    sockets = both_search_sockets()
    log(ready, "ready")
    for target, sender in searches(sockets):
        sent = 0
        for number, (address, out) in enumerate(senders):
            answer = udap_answer(f"http://{address}:8080/udap/api/data?target=netrcu.xml",
                                 f"spoof-{number:04d}", target)
            try:
                out.sendto(answer, sender)
                sent += 1
            except OSError:
                pass
        log(logfile, f"spoofed {sent}")


def serve_hide(set_address, uuid, first, count, ready, logfile):
    loopback_address(set_address)
    start = loopback_address(first)
    if not 1 <= count <= MAX_SPOOFED:
        raise ValueError(f"COUNT must be 1..{MAX_SPOOFED}")
    loopback_address(str(start + count - 1))
    forged = [(str(start + i), answer_socket(str(start + i))) for i in range(count)]
    own = answer_socket(set_address)
    dead = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    dead.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    dead.bind((set_address, 8081))
    dead.listen(8)

    def close_at_once():
        while True:
            conn, _ = dead.accept()
            log(logfile, "dead place fetched")
            conn.close()

    threading.Thread(target=close_at_once, daemon=True).start()
    sockets = both_search_sockets()
    log(ready, "ready")
    for target, sender in searches(sockets):
        answers = [(out, udap_answer(f"http://{address}:8080{DESCRIPTION_PATH}", f"empty-{number:04d}", target))
                   for number, (address, out) in enumerate(forged)]
        answers.append((own, udap_answer(f"http://{set_address}:8081{DESCRIPTION_PATH}", uuid, target)))
        answers.append((own, udap_answer(f"http://{set_address}:8080{DESCRIPTION_PATH}", uuid, target)))
        sent = 0
        for out, answer in answers:
            try:
                out.sendto(answer, sender)
                sent += 1
            except OSError:
                pass
        log(logfile, f"hid {sent}")


def main(argv):
    if len(argv) == 6 and argv[1] == "liar":
        serve_liar(argv[2], argv[3], argv[4], argv[5])
    elif len(argv) == 5 and argv[1] == "flood":
        serve_flood(argv[2], argv[3], argv[4])
    elif len(argv) == 6 and argv[1] == "shadow":
        serve_shadow(argv[2], argv[3], argv[4], argv[5])
    elif len(argv) == 6 and argv[1] == "spoof" and argv[3].isdigit():
        serve_spoof(argv[2], int(argv[3]), argv[4], argv[5])
    elif len(argv) == 8 and argv[1] == "hide" and argv[5].isdigit():
        serve_hide(argv[2], argv[3], argv[4], int(argv[5]), argv[6], argv[7])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
