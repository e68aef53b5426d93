#!/usr/bin/python3
"""Walks a media server's whole ContentDirectory tree as an independent control
point (GUPnP) does: finds the server by SSDP on the interface, then browses every
container page by page (RequestedCount 10, paging on NumberReturned).

tree_walk.py <interface> <seconds>: prints one line per container,
"<id> <children seen> <TotalMatches>", then "items <count>", then "done".
"""
import sys
import xml.etree.ElementTree as ET

import gupnp_peer
from gi.repository import GObject  # noqa: E402  (gupnp_peer asks for the GUPnP version)

NS = "{urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/}"


def browse(proxy, object_id, start):
    out = gupnp_peer.call(proxy, "Browse",
                          [("ObjectID", gupnp_peer.string_value(object_id)),
                           ("BrowseFlag", gupnp_peer.string_value("BrowseDirectChildren")),
                           ("Filter", gupnp_peer.string_value("*")), ("StartingIndex", gupnp_peer.uint_value(start)),
                           ("RequestedCount", gupnp_peer.uint_value(10)), ("SortCriteria", gupnp_peer.string_value(""))],
                          [("Result", GObject.TYPE_STRING), ("NumberReturned", GObject.TYPE_UINT),
                           ("TotalMatches", GObject.TYPE_UINT)])
    return out[0], out[1], out[2]


def walk(proxy):
    items = set()
    pending = ["0"]
    seen = set()
    while pending:
        container = pending.pop(0)
        if container in seen:
            continue
        seen.add(container)
        start, total, children = 0, None, []
        while total is None or start < total:
            result, returned, total = browse(proxy, container, start)
            for node in ET.fromstring(result):
                children.append(node.get("id"))
                if node.tag == NS + "container":
                    pending.append(node.get("id"))
                else:
                    items.add(node.get("refID"))
            if returned == 0:
                break
            start += returned
        print(container, len(set(children)), total, flush=True)
    print("items", len(items), flush=True)


def main():
    gupnp_peer.run(sys.argv[1], float(sys.argv[2]), walk)


main()
