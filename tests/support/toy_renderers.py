#!/usr/bin/python3
"""Renderers on a peer's network, for tests of the control points that meet them.

toy_renderers.py <address> <port> [options]
  --renderers K      K media renderers (uuid <prefix>-<i>), announced and answering searches
  --uuid-prefix P    prefix of their UUIDs (default 7c0ffee0-0000-4000-8000-0000000001)
  --names FILE       UTF-8 text file, one friendly name per line, for the renderers in turn
  --silent           their AVTransport takes every request and never answers it
  --flood N          N more root devices announced every second from this address; the even
                     ones describe themselves as renderers, the odd ones never answer
                     their description (the connection is held open)
  --seconds S        run time (default 120)
  --max-age A        the lease announced (default 1800)

Prints "ready" once the HTTP server runs and "announced at <seconds since 1970>" after the
first announcements.
Every loop is bounded by the run time.
"""
import argparse
import html
import socket
import struct
import threading
import time
import socketserver
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

GROUP = ("239.255.255.250", 1900)
RENDERER = "urn:schemas-upnp-org:device:MediaRenderer:1"

INSTANCE = ('<argument><name>InstanceID</name><direction>in</direction>'
            '<relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>')


def action(name, arguments=""):
    return "<action><name>%s</name><argumentList>%s%s</argumentList></action>" % (name, INSTANCE, arguments)


def argument(name, direction, variable):
    return ("<argument><name>%s</name><direction>%s</direction><relatedStateVariable>%s</relatedStateVariable>"
            "</argument>" % (name, direction, variable))


def scpd(actions, variables):
    states = "".join('<stateVariable sendEvents="%s"><name>%s</name><dataType>string</dataType></stateVariable>'
                     % ("yes" if name == "LastChange" else "no", name) for name in variables)
    return ('<?xml version="1.0"?><scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major>'
            '<minor>0</minor></specVersion><actionList>%s</actionList><serviceStateTable>'
            '<stateVariable sendEvents="no"><name>A_ARG_TYPE_InstanceID</name><dataType>ui4</dataType>'
            '</stateVariable>%s</serviceStateTable></scpd>' % ("".join(actions), states))


SCPDS = {
    "AVTransport": scpd(
        [action("SetAVTransportURI", argument("CurrentURI", "in", "AVTransportURI") +
                argument("CurrentURIMetaData", "in", "AVTransportURIMetaData")),
         action("Play", argument("Speed", "in", "TransportPlaySpeed")), action("Pause"), action("Stop"),
         action("GetCurrentTransportActions", argument("Actions", "out", "CurrentTransportActions"))],
        ["AVTransportURI", "AVTransportURIMetaData", "TransportPlaySpeed", "CurrentTransportActions", "LastChange"]),
    "ConnectionManager": scpd(
        ["<action><name>GetProtocolInfo</name><argumentList>%s%s</argumentList></action>"
         % (argument("Source", "out", "SourceProtocolInfo"), argument("Sink", "out", "SinkProtocolInfo"))],
        ["SourceProtocolInfo", "SinkProtocolInfo"]),
    "RenderingControl": scpd(
        [action("SetMute", argument("Channel", "in", "A_ARG_TYPE_Channel") + argument("DesiredMute", "in", "Mute")),
         action("GetMute", argument("Channel", "in", "A_ARG_TYPE_Channel") + argument("CurrentMute", "out", "Mute"))],
        ["A_ARG_TYPE_Channel", "Mute", "LastChange"]),
}

ANSWERS = {"GetProtocolInfo": "<Source></Source><Sink>http-get:*:audio/mpeg:*,http-get:*:*:*</Sink>",
           "GetMute": "<CurrentMute>0</CurrentMute>",
           "GetCurrentTransportActions": "<Actions>Play,Stop</Actions>"}


def description(uuid, name):
    services = "".join(
        "<service><serviceType>urn:schemas-upnp-org:service:%s:1</serviceType>"
        "<serviceId>urn:upnp-org:serviceId:%s</serviceId><SCPDURL>/%s/%s.xml</SCPDURL>"
        "<controlURL>/%s/%s/control</controlURL><eventSubURL>/%s/%s/event</eventSubURL></service>"
        % (kind, kind, uuid, kind, uuid, kind, uuid, kind) for kind in SCPDS)
    return ('<?xml version="1.0" encoding="utf-8"?><root xmlns="urn:schemas-upnp-org:device-1-0"><specVersion>'
            '<major>1</major><minor>0</minor></specVersion><device><deviceType>%s</deviceType>'
            '<friendlyName>%s</friendlyName><manufacturer>Toy</manufacturer><modelName>Toy Renderer</modelName>'
            '<UDN>uuid:%s</UDN><serviceList>%s</serviceList></device></root>'
            % (RENDERER, html.escape(name), uuid, services)).encode("utf-8")


class Peer:
    def __init__(self, args):
        self.args = args
        self.deadline = time.time() + args.seconds
        self.base = "http://%s:%d" % (args.address, args.port)
        names = []
        if args.names:
            with open(args.names, encoding="utf-8") as lines:
                names = [line.rstrip("\n") for line in lines]
        self.renderers = {}
        for i in range(args.renderers):
            uuid = "%s%02d" % (args.uuid_prefix, i)
            self.renderers[uuid] = names[i] if i < len(names) else "Toy Renderer %d" % i
        self.flood = ["f100d000-0000-4000-8000-%012d" % i for i in range(args.flood)]
        self.flood_index = {uuid: i for i, uuid in enumerate(self.flood)}

    def location(self, uuid):
        return "%s/%s/description.xml" % (self.base, uuid)

    def datagram(self, uuid, search_answer):
        head = "HTTP/1.1 200 OK\r\nEXT:\r\nST: upnp:rootdevice\r\n" if search_answer else (
            "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n")
        return (head + "CACHE-CONTROL: max-age=%d\r\nLOCATION: %s\r\nSERVER: Linux/6 UPnP/1.0 Toy/1\r\n"
                "USN: uuid:%s::upnp:rootdevice\r\n\r\n" % (self.args.max_age, self.location(uuid), uuid)).encode()

    def announce(self, sender):
        for uuid in list(self.renderers) + self.flood:
            sender.sendto(self.datagram(uuid, False), GROUP)

    def answer_searches(self, sender):
        listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("", 1900))
        listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                            struct.pack("4s4s", socket.inet_aton(GROUP[0]), socket.inet_aton(self.args.address)))
        while time.time() < self.deadline:
            listener.settimeout(max(0.1, self.deadline - time.time()))
            try:
                data, source = listener.recvfrom(65536)
            except socket.timeout:
                break
            if data.startswith(b"M-SEARCH") and source[0] != self.args.address:
                for uuid in self.renderers:
                    sender.sendto(self.datagram(uuid, True), source)


def handler_for(peer):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, code, body=b"", headers=()):
            self.send_response(code)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def hold(self):
            # Takes the request and never answers it, until the run ends.
            while time.time() < peer.deadline:
                time.sleep(0.5)
            self.close_connection = True

        def do_GET(self):
            parts = self.path.strip("/").split("/")
            uuid = parts[0]
            if len(parts) == 2 and parts[1][:-4] in SCPDS:
                return self.send(200, SCPDS[parts[1][:-4]].encode(), [("Content-Type", "text/xml")])
            if uuid in peer.flood:
                if peer.flood_index[uuid] % 2:
                    return self.hold()
                return self.send(200, description(uuid, "Flood %s" % uuid[-4:]), [("Content-Type", "text/xml")])
            if uuid in peer.renderers and parts[-1] == "description.xml":
                return self.send(200, description(uuid, peer.renderers[uuid]), [("Content-Type", "text/xml")])
            self.send(404)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            kind = self.path.strip("/").split("/")[1] if self.path.count("/") >= 2 else ""
            if peer.args.silent and kind == "AVTransport":
                return self.hold()
            soap_action = self.headers.get("SOAPACTION", "").strip('"')
            service, _, name = soap_action.partition("#")
            del body
            envelope = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
                        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
                        '<u:%sResponse xmlns:u="%s">%s</u:%sResponse></s:Body></s:Envelope>'
                        % (name, service, ANSWERS.get(name, ""), name))
            self.send(200, envelope.encode(), [("Content-Type", 'text/xml; charset="utf-8"')])

        def do_SUBSCRIBE(self):
            self.send(200, b"", [("SID", "uuid:toy-subscription-%d" % threading.get_ident()),
                                 ("TIMEOUT", "Second-1800")])

        def do_UNSUBSCRIBE(self):
            self.send(200)

    return Handler


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def server_bind(self):
        # The standard one looks the address up in DNS, which a test's namespace has not.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("address")
    parser.add_argument("port", type=int)
    parser.add_argument("--renderers", type=int, default=0)
    parser.add_argument("--uuid-prefix", default="7c0ffee0-0000-4000-8000-0000000001")
    parser.add_argument("--names")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--flood", type=int, default=0)
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--max-age", type=int, default=1800)
    args = parser.parse_args()
    peer = Peer(args)
    server = Server((args.address, args.port), handler_for(peer))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready", flush=True)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    sender.bind((args.address, 0))
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(args.address))
    sender.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
    peer.announce(sender)
    # Announcements are datagrams: the renderers send theirs twice, as real ones do.
    time.sleep(0.1)
    for uuid in peer.renderers:
        sender.sendto(peer.datagram(uuid, False), GROUP)
    print("announced at %.3f" % time.time(), flush=True)
    threading.Thread(target=peer.answer_searches, args=(sender,), daemon=True).start()
    # Renderers announce again every 5 s, as real ones do; a flood goes on every second.
    rounds = 0
    while time.time() < peer.deadline:
        time.sleep(min(1, max(0, peer.deadline - time.time())))
        rounds += 1
        for uuid in peer.flood:
            sender.sendto(peer.datagram(uuid, False), GROUP)
        for uuid in peer.renderers if rounds % 5 == 0 else []:
            sender.sendto(peer.datagram(uuid, False), GROUP)
    server.shutdown()


main()
