#!/usr/bin/python3
"""SSDP from a peer's side, for the media-server tests.

search <local address> <search target> <seconds>: sends one M-SEARCH (MX 1) from
the address and prints every answer, each followed by a line "----".
listen <local address> <seconds>: joins the SSDP group on that address and prints
every NOTIFY received, each followed by a line "----".
"""
import socket
import struct
import sys
import time


def main():
    mode, address, seconds = sys.argv[1], sys.argv[2], float(sys.argv[-1])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if mode == "search":
        sock.bind((address, 0))
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(address))
        target = sys.argv[3]
        message = ("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                   "MX: 1\r\nST: %s\r\n\r\n" % target)
        sock.sendto(message.encode(), ("239.255.255.250", 1900))
    else:
        sock.bind(("", 1900))
        request = struct.pack("4s4s", socket.inet_aton("239.255.255.250"), socket.inet_aton(address))
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, request)
        print("listening", flush=True)
    deadline = time.time() + seconds
    while True:
        left = deadline - time.time()
        if left <= 0:
            break
        sock.settimeout(left)
        try:
            data, source = sock.recvfrom(65536)
        except socket.timeout:
            break
        text = data.decode("utf-8", "replace")
        if mode == "listen" and not text.startswith("NOTIFY"):
            continue
        print("%.3f from %s\n%s\n----" % (time.time(), source[0], text.strip()), flush=True)


main()
