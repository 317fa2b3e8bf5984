"""Prints the accessible tree of the applications on the accessibility bus, one line per object:
indentation, role name, then the name in quotes. Usage: atspi_tree.py APPLICATION_NAME"""
import sys

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"


def main():
    wanted = sys.argv[1]
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    bus = dbus.bus.BusConnection(address)

    def node(name, path):
        return bus.get_object(name, path, introspect=False)

    def describe(name, path, depth):
        obj = node(name, path)
        props = dbus.Interface(obj, "org.freedesktop.DBus.Properties")
        role = obj.GetRoleName(dbus_interface=ACCESSIBLE)
        label = props.Get(ACCESSIBLE, "Name")
        print("%s%s \"%s\"" % ("  " * depth, role, label))
        if depth < 8:
            for child_name, child_path in obj.GetChildren(dbus_interface=ACCESSIBLE):
                describe(child_name, child_path, depth + 1)

    root = node("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    found = False
    for name, path in root.GetChildren(dbus_interface=ACCESSIBLE):
        props = dbus.Interface(node(name, path), "org.freedesktop.DBus.Properties")
        if props.Get(ACCESSIBLE, "Name") == wanted:
            found = True
            describe(name, path, 0)
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
