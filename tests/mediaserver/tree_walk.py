#!/usr/bin/python3
"""Walks a media server's whole ContentDirectory tree as an independent control
point (GUPnP) does: finds the server by SSDP on the interface, then browses every
container page by page (RequestedCount 10, paging on NumberReturned).

tree_walk.py <interface> <seconds>: prints one line per container,
"<id> <children seen> <TotalMatches>", then "items <count>", then "done".
"""
import sys
import xml.etree.ElementTree as ET

import gi

gi.require_version("GUPnP", "1.6")
from gi.repository import GLib, GObject, GUPnP  # noqa: E402

DIRECTORY = "urn:schemas-upnp-org:service:ContentDirectory:1"
NS = "{urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/}"


def string_value(text):
    value = GObject.Value(GObject.TYPE_STRING)
    value.set_string(text)
    return value


def uint_value(number):
    value = GObject.Value(GObject.TYPE_UINT)
    value.set_uint(number)
    return value


def browse(proxy, object_id, start):
    names = ["ObjectID", "BrowseFlag", "Filter", "StartingIndex", "RequestedCount", "SortCriteria"]
    values = [string_value(object_id), string_value("BrowseDirectChildren"), string_value("*"),
              uint_value(start), uint_value(10), string_value("")]
    action = GUPnP.ServiceProxyAction.new_from_list("Browse", names, values)
    proxy.call_action(action, None)
    ok, out = action.get_result_list(["Result", "NumberReturned", "TotalMatches"],
                                     [GObject.TYPE_STRING, GObject.TYPE_UINT, GObject.TYPE_UINT])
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
    interface, seconds = sys.argv[1], float(sys.argv[2])
    context = GUPnP.Context.new(interface, 0)
    point = GUPnP.ControlPoint.new(context, DIRECTORY)
    loop = GLib.MainLoop()

    def available(_point, proxy):
        try:
            walk(proxy)
        finally:
            print("done", flush=True)
            loop.quit()

    point.connect("service-proxy-available", available)
    point.set_active(True)
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()


main()
