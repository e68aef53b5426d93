#!/usr/bin/python3
"""Searches a media server's ContentDirectory as an independent control point
(GUPnP) does: finds the server by SSDP on the interface, then sends one Search on
the root with the given criteria.

search_title.py <interface> <seconds> <criteria>: prints "total <TotalMatches>",
one line "title <dc:title>" per item returned, then "done".
"""
import sys
import xml.etree.ElementTree as ET

import gupnp_peer
from gi.repository import GObject  # noqa: E402  (gupnp_peer asks for the GUPnP version)

DC = "{http://purl.org/dc/elements/1.1/}"


def search(proxy, criteria):
    out = gupnp_peer.call(proxy, "Search",
                          [("ContainerID", gupnp_peer.string_value("0")),
                           ("SearchCriteria", gupnp_peer.string_value(criteria)),
                           ("Filter", gupnp_peer.string_value("*")), ("StartingIndex", gupnp_peer.uint_value(0)),
                           ("RequestedCount", gupnp_peer.uint_value(100)), ("SortCriteria", gupnp_peer.string_value(""))],
                          [("Result", GObject.TYPE_STRING), ("NumberReturned", GObject.TYPE_UINT),
                           ("TotalMatches", GObject.TYPE_UINT)])
    print("total", out[2], flush=True)
    for node in ET.fromstring(out[0]):
        print("title", node.findtext(DC + "title"), flush=True)


gupnp_peer.run(sys.argv[1], float(sys.argv[2]), lambda proxy: search(proxy, sys.argv[3]))
