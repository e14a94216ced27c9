#!/usr/bin/python3
"""A stand-in for logind on a private bus: sends org.freedesktop.login1.Session.Unlock.

  fake_logind.py ADDRESS SESSION[,SESSION...] [--stranger SESSION]

Owns org.freedesktop.login1 and sends Unlock for each SESSION's object in turn; with
--stranger, another connection that owns no such name then sends Unlock for that session.
Each send is followed by a round trip to the bus, so whoever listens gets them in this order.
"""
import sys

import dbus
import dbus.lowlevel


def session_path(session):
    # logind's escaping of a session id into an object path label (as sd_bus_path_encode).
    label = ""
    for i, ch in enumerate(session):
        if ch.isascii() and (ch.isalpha() or (ch.isdigit() and i > 0)):
            label += ch
        else:
            label += "_%02x" % ord(ch)
    return "/org/freedesktop/login1/session/" + (label or "_")


def unlock(bus, session):
    message = dbus.lowlevel.SignalMessage(session_path(session), "org.freedesktop.login1.Session",
                                          "Unlock")
    bus.send_message(message)
    bus.flush()
    # The bus routes what a connection sent in order: once it answers, the signal is on its way.
    bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "GetId", "", [])


def main():
    address, sessions = sys.argv[1], sys.argv[2]
    logind = dbus.bus.BusConnection(address)
    if logind.request_name("org.freedesktop.login1") != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit("fake_logind: cannot own org.freedesktop.login1")
    for session in filter(None, sessions.split(",")):
        unlock(logind, session)
    if len(sys.argv) == 5 and sys.argv[3] == "--stranger":
        unlock(dbus.bus.BusConnection(address), sys.argv[4])
    print("sent", flush=True)


if __name__ == "__main__":
    main()
