"""What the GUPnP control-point scripts share: typed action arguments, and a run
that finds the ContentDirectory by SSDP on an interface and hands its proxy to
the work, printing "done" when the work ends or the time is up."""
import gi

gi.require_version("GUPnP", "1.6")
from gi.repository import GLib, GObject, GUPnP  # noqa: E402

DIRECTORY = "urn:schemas-upnp-org:service:ContentDirectory:1"


def string_value(text):
    value = GObject.Value(GObject.TYPE_STRING)
    value.set_string(text)
    return value


def uint_value(number):
    value = GObject.Value(GObject.TYPE_UINT)
    value.set_uint(number)
    return value


def call(proxy, name, arguments, results):
    """Runs the action with (name, value) arguments; the values of the named results."""
    action = GUPnP.ServiceProxyAction.new_from_list(name, [a[0] for a in arguments], [a[1] for a in arguments])
    proxy.call_action(action, None)
    ok, out = action.get_result_list([r[0] for r in results], [r[1] for r in results])
    return out


def run(interface, seconds, work):
    context = GUPnP.Context.new(interface, 0)
    point = GUPnP.ControlPoint.new(context, DIRECTORY)
    loop = GLib.MainLoop()

    def available(_point, proxy):
        try:
            work(proxy)
        finally:
            print("done", flush=True)
            loop.quit()

    point.connect("service-proxy-available", available)
    point.set_active(True)
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()
