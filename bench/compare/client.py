"""The side-by-side benchmark's client: every measure that speaks UPnP to a server.
Run only inside the client namespace of bench/compare/run-compare.sh, which gives
it the server's device description or control URL. Each command prints one line of
figures, or says why not and ends with status 1. Every request is bounded in time.

  control  <description URL> <wait s>          the ContentDirectory's control URL
  find     <control> <title/title/...>          a container's id, from the root by titles
  poll     <description URL> <corpus path> <start epoch> <expected> <cap s> <leaf>...
           every 0.25 s, the items in the corpus's folders with no subfolders
           (<leaf>: paths below the corpus, "." for the corpus itself); prints
           "visible <s from start> <items>" or "capped <items>"
  all      <control> <container id> <expected>  Browse RequestedCount 0, paging on
  search   <control> <runs> <expected>          Search of audio items, 100 a time; right when
           TotalMatches is the expected count and every item returned is an audio item
  res      <control> <container path> <user agent> <size> [<title>]   the URL of the
           resource of that size, or of the first resource when size is 0, of the
           container's first item (or of its item whose title starts with <title>)
  first    <url> <user agent> <runs> [<header>...]   ms to the first byte of the body
  seek     <url> <user agent> <npt s> <tolerance s>  ms to the first body byte of a time
           seek "npt=<s>-", the answer's status and seek header, and where the body
           starts (the first video time ffprobe reads in its first MiB); right only for a
           206 carrying TimeSeekRange.dlna.org whose body starts within the tolerance of <s>
  seekcheck                                     the time seek's judgement on made-up answers
           (a 200, a 206 without the header, a body from elsewhere): each must be WRONG
  get      <url> <user agent> <max s>               reads the body whole with large reads
           (curl's 16 KiB ones cost more than a server's sending); prints "<body
           bytes> <seconds from the connect>"
  serve    <address> <port> <file> <seconds>        a plain sendfile() server of one
           file (the path's ceiling), for at most that long; run in a server's namespace
  restart  <control> <seconds> <ready file>     polls a Browse every 3 ms until one is
           answered; prints the epoch of the answer
  discover <interface> <seconds>                gssdp-discover for media servers
TSM_CLIENT_SOURCE, when set, is the address the requests come from.
"""
import http.client
import os
import re
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET

DIRECTORY = "urn:schemas-upnp-org:service:ContentDirectory:1"
DIDL = "{urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/}"
DC = "{http://purl.org/dc/elements/1.1/}"
UPNP = "{urn:schemas-upnp-org:metadata-1-0/upnp/}"
USER_AGENT = "tsmbench"
# A renderer keeps the definition it was first recognised as: each of the benchmark's
# renderers asks from an address of its own.
SOURCE = (os.environ["TSM_CLIENT_SOURCE"], 0) if os.environ.get("TSM_CLIENT_SOURCE") else None
SOAP_SECONDS = 30


def fail(message):
    print("FAILED: " + message, flush=True)
    sys.exit(1)


class Server:
    """One kept-alive connection to a control URL, reopened when the server closes it."""

    def __init__(self, control, user_agent=USER_AGENT, timeout=SOAP_SECONDS):
        url = urllib.parse.urlsplit(control)
        self.host, self.port, self.path = url.hostname, url.port or 80, url.path or "/"
        self.user_agent, self.timeout, self.connection = user_agent, timeout, None

    def action(self, name, arguments):
        body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
                's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><u:%s xmlns:u="%s">%s</u:%s>'
                '</s:Body></s:Envelope>' % (name, DIRECTORY, arguments, name))
        headers = {"Content-Type": 'text/xml; charset="utf-8"', "SOAPACTION": '"%s#%s"' % (DIRECTORY, name),
                   "User-Agent": self.user_agent}
        for attempt in range(2):
            try:
                if self.connection is None:
                    self.connection = http.client.HTTPConnection(self.host, self.port, timeout=self.timeout,
                                                                 source_address=SOURCE)
                self.connection.request("POST", self.path, body.encode(), headers)
                answer = self.connection.getresponse()
                data = answer.read()
                if answer.getheader("Connection", "").lower() == "close":
                    self.close()
                if answer.status != 200:
                    raise RuntimeError("%s: HTTP %d" % (name, answer.status))
                return {node.tag.split("}")[-1]: node.text or "" for node in ET.fromstring(data).iter()}, len(data)
            except (OSError, http.client.HTTPException):
                self.close()
                if attempt:
                    raise

    def close(self):
        if self.connection is not None:
            self.connection.close()
        self.connection = None

    def browse(self, object_id, start, count):
        values, size = self.action("Browse", "<ObjectID>%s</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag>"
                                   "<Filter>*</Filter><StartingIndex>%d</StartingIndex><RequestedCount>%d"
                                   "</RequestedCount><SortCriteria></SortCriteria>" % (object_id, start, count))
        children = list(ET.fromstring(values["Result"])) if values.get("Result") else []
        return children, int(values.get("NumberReturned") or 0), int(values.get("TotalMatches") or 0), size

    def containers(self, object_id):
        """Titles and ids of a container's sub-containers (its children read whole, paging on)."""
        found, start = {}, 0
        while True:
            children, returned, total, _ = self.browse(object_id, start, 0)
            for child in children:
                if child.tag == DIDL + "container":
                    found[child.findtext(DC + "title")] = child.get("id")
            start += returned
            if returned == 0 or start >= total:
                return found

    def find(self, path):
        object_id = "0"
        for title in [part for part in path.split("/") if part]:
            object_id = self.containers(object_id).get(title)
            if object_id is None:
                return None
        return object_id


def soap_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def command_find(control, path):
    found = Server(control).find(path)
    if found is None:
        fail("no container %s" % path)
    print(found)


def count_items(server, corpus, leaves, ids):
    """Items in the leaf folders; ids caches the containers found so far."""
    total = 0
    for leaf in leaves:
        if leaf not in ids:
            parent, _, title = leaf.rpartition("/")
            parent_id = corpus if not parent else ids.get(parent) or server.find_below(corpus, parent, ids)
            if parent_id is None:
                continue
            found = server.containers(parent_id).get(title) if title != "." else corpus
            if found is None:
                continue
            ids[leaf] = found
        total += server.browse(ids[leaf], 0, 1)[2]
    return total


def find_below(self, corpus, path, ids):
    object_id = corpus
    walked = ""
    for title in path.split("/"):
        walked = walked + "/" + title if walked else title
        if walked in ids:
            object_id = ids[walked]
            continue
        object_id = self.containers(object_id).get(title)
        if object_id is None:
            return None
        ids[walked] = object_id
    return object_id


Server.find_below = find_below


def control_url(description, wait):
    """The ContentDirectory's control URL from a device description, tried until wait seconds pass."""
    deadline = time.monotonic() + wait
    url = urllib.parse.urlsplit(description)
    while time.monotonic() < deadline:
        try:
            connection = http.client.HTTPConnection(url.hostname, url.port, timeout=2)
            connection.request("GET", url.path, headers={"User-Agent": USER_AGENT})
            text = connection.getresponse().read().decode("utf-8", "replace")
            connection.close()
            for service in re.findall(r"<service>(.*?)</service>", text, re.S):
                if "ContentDirectory" in service:
                    control = re.search(r"<controlURL>(.*?)</controlURL>", service).group(1).strip()
                    return urllib.parse.urljoin(description, control)
        except OSError:
            pass
        time.sleep(0.05)
    return None


def command_control(description, wait):
    control = control_url(description, float(wait))
    if control is None:
        fail("no device description at %s within %s s" % (description, wait))
    print(control)


def command_poll(description, corpus_path, start, expected, cap, *leaves):
    start, expected, cap = float(start), int(expected), float(cap)
    control = control_url(description, max(1.0, cap - (time.time() - start)))
    if control is None:
        print("capped 0 (no device)", flush=True)
        return
    server = Server(control, timeout=10)
    corpus, ids, items = None, {}, 0
    while time.time() - start < cap:
        tick = time.monotonic()
        try:
            corpus = corpus or server.find(corpus_path)
            if corpus is not None:
                items = count_items(server, corpus, [leaf for leaf in leaves if leaf != "."], ids)
                if "." in leaves:
                    items += server.browse(corpus, 0, 1)[2]
        except (OSError, RuntimeError, http.client.HTTPException, ET.ParseError):
            server.close()
        if items >= expected:
            print("visible %.2f %d" % (time.time() - start, items), flush=True)
            return
        time.sleep(max(0.0, 0.25 - (time.monotonic() - tick)))
    print("capped %d%s" % (items, "" if corpus else "; no %s: %s" % (corpus_path, titles_on_path(server, corpus_path))),
          flush=True)


def titles_on_path(server, path):
    """The titles met on the way to a container, to show where a path goes wrong."""
    try:
        object_id, seen = "0", []
        for title in [part for part in path.split("/") if part]:
            children = server.containers(object_id)
            seen.append("[%s]" % ", ".join(sorted(children)))
            object_id = children.get(title)
            if object_id is None:
                break
        return " / ".join(seen)
    except (OSError, RuntimeError, http.client.HTTPException, ET.ParseError) as error:
        return str(error)


def command_all(control, container, expected):
    server = Server(control)
    start, seen, pages, total = time.monotonic(), 0, [], -1
    while True:
        children, returned, total, _ = server.browse(container, seen, 0)
        if returned != len(children) or returned == 0:
            break
        pages.append(returned)
        seen += returned
        if seen >= total:
            break
    seconds = time.monotonic() - start
    right = seen == int(expected) and total == int(expected)
    print("%.0f ms, %d items in %d answer(s) (%s), TotalMatches %d: %s" %
          (seconds * 1000, seen, len(pages), "+".join(map(str, pages[:4])) + ("+..." if len(pages) > 4 else ""),
           total, "right" if right else "WRONG"))
    if not right:
        sys.exit(1)


def command_search(control, runs, expected):
    server = Server(control)
    arguments = ("<ContainerID>0</ContainerID><SearchCriteria>%s</SearchCriteria><Filter>*</Filter>"
                 "<StartingIndex>0</StartingIndex><RequestedCount>100</RequestedCount><SortCriteria></SortCriteria>"
                 % soap_escape('upnp:class derivedfrom "object.item.audioItem"'))
    times, values, wrong = [], {}, []
    for _ in range(int(runs)):
        began = time.monotonic()
        values, _ = server.action("Search", arguments)
        times.append((time.monotonic() - began) * 1000)
        wrong = search_faults(values, int(expected))
        if wrong:
            break
    times.sort()
    print("%.1f ms median of %d (%.1f..%.1f), NumberReturned %s, TotalMatches %s: %s" %
          (times[len(times) // 2], len(times), times[0], times[-1], values.get("NumberReturned"),
           values.get("TotalMatches"), "WRONG (%s)" % "; ".join(wrong) if wrong else "right"))
    if wrong:
        sys.exit(1)


def search_faults(values, expected):
    """What is wrong with a Search answer for the audio items: the count, the page, the items' class."""
    faults = []
    items = [node for node in ET.fromstring(values.get("Result") or "<r/>") if node.tag == DIDL + "item"]
    if int(values.get("TotalMatches") or -1) != expected:
        faults.append("TotalMatches %s, %d expected" % (values.get("TotalMatches"), expected))
    if len(items) != min(100, expected) or int(values.get("NumberReturned") or -1) != len(items):
        faults.append("%d items, NumberReturned %s" % (len(items), values.get("NumberReturned")))
    others = [item.findtext(UPNP + "class") for item in items
              if not (item.findtext(UPNP + "class") or "").startswith("object.item.audioItem")]
    if others:
        faults.append("%d items of another class (%s)" % (len(others), others[0]))
    return faults


def command_res(control, path, user_agent, size, title=""):
    server = Server(control, user_agent)
    container = server.find(path)
    if container is None:
        fail("no container %s" % path)
    children, _, _, _ = server.browse(container, 0, 10)
    for child in children:
        if not (child.findtext(DC + "title") or "").lower().startswith(title.lower()):
            continue
        for res in child.findall(DIDL + "res"):
            if int(size) == 0 or res.get("size") == size:
                print(res.text.strip())
                return
    fail("no resource of size %s in %s" % (size, path))


def first_byte(url, user_agent, headers, keep=0):
    """Seconds from the connect to the first byte of the answer's body, and its status line;
    with keep, also the head and the body's first keep bytes (read within SOAP_SECONDS)."""
    parts = urllib.parse.urlsplit(url)
    request = "GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\nConnection: close\r\n%s\r\n" % (
        parts.path + ("?" + parts.query if parts.query else ""), parts.netloc, user_agent,
        "".join(header + "\r\n" for header in headers))
    began = time.monotonic()
    with socket.create_connection((parts.hostname, parts.port or 80), timeout=30, source_address=SOURCE) as connection:
        connection.sendall(request.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            data = connection.recv(65536)
            if not data:
                raise RuntimeError("no answer from %s" % url)
            head += data
        status = head.split(b"\r\n", 1)[0].decode()
        body = head.split(b"\r\n\r\n", 1)[1]
        while not body:
            body = connection.recv(65536)
            if not body:
                raise RuntimeError("%s: no body (%s)" % (url, status))
        seconds = time.monotonic() - began
        if not keep:
            return seconds, status
        connection.settimeout(max(1.0, SOAP_SECONDS - seconds))
        try:
            while len(body) < keep:
                data = connection.recv(min(1 << 20, keep - len(body)))
                if not data:
                    break
                body += data
        except socket.timeout:
            pass
        return seconds, status, head.split(b"\r\n\r\n", 1)[0].decode("latin-1"), body


def command_first(url, user_agent, runs, *headers):
    times, status = [], ""
    for _ in range(int(runs)):
        seconds, status = first_byte(url, user_agent, headers)
        times.append(seconds * 1000)
    times.sort()
    if len(times) == 1:
        print("%.1f ms (%s)" % (times[0], status))
    else:
        print("%.1f ms median of %d (%.1f..%.1f; %s)" % (times[len(times) // 2], len(times), times[0], times[-1], status))


def first_video_time(body):
    """The first video packet's time in the start of an MPEG-TS, by ffprobe, or None."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                            "-read_intervals", "%+#1", "-of", "csv=p=0", "-i", "pipe:0"],
                           input=body, capture_output=True, timeout=60)
    found = re.search(rb"[0-9]+(\.[0-9]+)?", probe.stdout)
    return float(found.group(0)) if found else None


def judge_seek(status, head, starts, npt, tolerance):
    """A time seek is right only as a 206 that reports the range it serves in
    TimeSeekRange.dlna.org and whose body starts at the asked time: a renderer seeks
    by that header, and a 200 or a silent 206 leaves it guessing where the body is.
    A remux keeps the source's clock: the body starts at the keyframe before the seek
    point (tolerance: the source's keyframe spacing and the MPEG-TS offset)."""
    answered = re.search(r"(?im)^TimeSeekRange\.dlna\.org:\s*(\S+)", head)
    near = starts is not None and abs(starts - float(npt)) <= float(tolerance)
    right = status.split(" ")[1:2] == ["206"] and answered is not None and near
    said = "TimeSeekRange " + answered.group(1) if answered else "no TimeSeekRange in the answer"
    return right, said


def command_seek(url, user_agent, npt, tolerance):
    seconds, status, head, body = first_byte(url, user_agent, ["TimeSeekRange.dlna.org: npt=%s-" % npt], 1 << 20)
    starts = first_video_time(body)
    right, said = judge_seek(status, head, starts, npt, tolerance)
    print("%.1f ms (%s; %s; body from video time %s s; %d bytes read): %s" %
          (seconds * 1000, status, said, "%.2f" % starts if starts is not None else "?", len(body),
           "right" if right else "WRONG"))
    if not right:
        sys.exit(1)


def command_seekcheck():
    header = "TimeSeekRange.dlna.org: npt=300.000-600.000/600.000"
    cases = [("HTTP/1.1 206 Partial Content", header, 308.5, True),
             ("HTTP/1.1 206 Partial Content", "Content-Type: video/mpeg", 308.5, False),
             ("HTTP/1.1 200 OK", header, 308.5, False),
             ("HTTP/1.1 206 Partial Content", header, 0.0, False),
             ("HTTP/1.1 206 Partial Content", header, None, False)]
    faults = [case for case in cases
              if judge_seek(case[0], case[0] + "\r\n" + case[1], case[2], "300", "12")[0] != case[3]]
    if faults:
        fail("the time seek's judgement is wrong for %s" % faults)
    print("%d answers judged as they should be" % len(cases))


def command_get(url, user_agent, limit):
    parts = urllib.parse.urlsplit(url)
    request = "GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\nConnection: close\r\n\r\n" % (
        parts.path + ("?" + parts.query if parts.query else ""), parts.netloc, user_agent)
    buffer = bytearray(4 << 20)
    view = memoryview(buffer)
    began = time.monotonic()
    deadline = began + float(limit)
    with socket.create_connection((parts.hostname, parts.port or 80), timeout=30, source_address=SOURCE) as connection:
        connection.sendall(request.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            got = connection.recv_into(view)
            if not got:
                raise RuntimeError("no answer from %s" % url)
            head += bytes(view[:got])
        status = head.split(b" ", 2)[1:2]
        if status not in ([b"200"], [b"206"]):
            raise RuntimeError("%s: %s" % (url, head.split(b"\r\n", 1)[0].decode("latin-1")))
        body = len(head) - head.index(b"\r\n\r\n") - 4
        while time.monotonic() < deadline:
            got = connection.recv_into(view)
            if not got:
                break
            body += got
    print("%d %.6f" % (body, time.monotonic() - began))


def command_serve(address, port, path, seconds):
    """Answers every GET with the file, by socket.sendfile(), until seconds pass."""
    deadline = time.monotonic() + float(seconds)
    size = os.path.getsize(path)
    with socket.create_server((address, int(port))) as listener:
        while time.monotonic() < deadline:
            listener.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                connection, _ = listener.accept()
            except socket.timeout:
                break
            threading.Thread(target=serve_one, args=(connection, path, size), daemon=True).start()


def serve_one(connection, path, size):
    with connection, open(path, "rb") as file:
        connection.settimeout(SOAP_SECONDS)
        try:
            request = b""
            while b"\r\n\r\n" not in request:
                data = connection.recv(4096)
                if not data:
                    return
                request += data
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % size)
            connection.sendfile(file)
        except OSError:
            pass


def command_restart(control, seconds, ready):
    server = Server(control, timeout=2)
    deadline = time.monotonic() + float(seconds)
    open(ready, "w").close()
    while time.monotonic() < deadline:
        try:
            server.browse("0", 0, 10)
            print("%.6f" % time.time(), flush=True)
            return
        except (OSError, RuntimeError, http.client.HTTPException, ET.ParseError):
            server.close()
        time.sleep(0.003)
    fail("no Browse answered within %s s" % seconds)


def command_discover(interface, seconds):
    """Runs gssdp-discover for media servers; reads its M-SEARCH's MX on the multicast group."""
    sniffer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sniffer.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sniffer.bind(("239.255.255.250", 1900))
    sniffer.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                       struct.pack("4s4s", socket.inet_aton("239.255.255.250"), socket.inet_aton("0.0.0.0")))
    sniffer.settimeout(float(seconds))
    mx = []

    def sniff():
        try:
            while not mx:
                data = sniffer.recv(4096).decode("latin-1")
                found = re.search(r"(?im)^MX:\s*(\d+)", data)
                if data.startswith("M-SEARCH") and found:
                    mx.append(int(found.group(1)))
        except OSError:
            pass

    thread = threading.Thread(target=sniff, daemon=True)
    thread.start()
    began = time.monotonic()
    process = subprocess.Popen(["gssdp-discover", "-i", interface, "-t", "urn:schemas-upnp-org:device:MediaServer:1",
                                "-n", str(seconds), "-m", "available"], stdout=subprocess.PIPE, text=True)
    answers = []
    for line in process.stdout:
        found = re.match(r"\s*Location:\s*(\S+)", line)
        if found:
            answers.append((time.monotonic() - began, found.group(1)))
    process.wait(timeout=float(seconds) + 10)
    thread.join(timeout=1)
    sniffer.close()
    locations = sorted({location for _, location in answers})
    latest = max((at for at, _ in answers), default=0)
    limit = mx[0] if mx else None
    print("%d device(s) %s, %d answer(s), latest %.2f s, MX %s: %s" %
          (len(locations), " ".join(locations), len(answers), latest, limit if limit is not None else "?",
           "within MX" if answers and limit is not None and latest <= limit else "NOT within MX"))


def main():
    commands = {"control": command_control, "find": command_find, "poll": command_poll, "all": command_all,
                "search": command_search, "res": command_res, "first": command_first, "seek": command_seek,
                "seekcheck": command_seekcheck, "get": command_get,
                "serve": command_serve, "restart": command_restart, "discover": command_discover}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        fail(__doc__)
    try:
        commands[sys.argv[1]](*sys.argv[2:])
    except (OSError, RuntimeError, http.client.HTTPException, ET.ParseError, KeyError, ValueError,
            subprocess.SubprocessError) as error:
        fail("%s: %s" % (sys.argv[1], error))


if __name__ == "__main__":
    main()
