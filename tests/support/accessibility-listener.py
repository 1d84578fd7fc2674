#!/usr/bin/python3
# A client on the accessibility bus that listens as a screen reader does: it registers for the
# events a reader follows (which makes every toolkit's bridge send them, and makes Qt's bridge hand
# each key press to the bus before the program sees it) and a keystroke listener that consumes
# nothing. Each event is written to standard output as one line of JSON, flushed at once; "ready"
# comes first, once everything is registered.
import json
import sys

import pyatspi

EVENTS = (
    "object:state-changed:showing",
    "object:state-changed:focused",
    "object:state-changed:selected",
    "object:property-change:accessible-name",
)


def describe(event):
    record = {"type": event.type, "detail1": event.detail1}
    try:
        record["role"] = event.source.getRoleName()
        record["name"] = event.source.name or ""
        record["app"] = event.host_application.name if event.host_application else ""
        if event.type == "object:state-changed:focused" and event.detail1:
            # What a reader names on the way to the focus: the roles of the element's containers.
            ancestors = []
            parent = event.source.parent
            while parent is not None and parent.getRole() != pyatspi.ROLE_APPLICATION:
                ancestors.append(parent.getRoleName())
                parent = parent.parent
            record["ancestors"] = ancestors
    except Exception:  # an element gone before it could be asked
        record["role"] = ""
        record["name"] = ""
    return record


def on_event(event):
    print(json.dumps(describe(event)), flush=True)


def on_key(event):
    print(json.dumps({"type": "key", "detail1": int(event.type == pyatspi.KEY_PRESSED_EVENT),
                      "name": event.event_string or ""}), flush=True)
    return False


pyatspi.Registry.registerEventListener(on_event, *EVENTS)
pyatspi.Registry.registerKeystrokeListener(on_key, mask=pyatspi.allModifiers(),
                                           kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                           synchronous=True, preemptive=True)
print("ready", flush=True)
try:
    pyatspi.Registry.start()
except KeyboardInterrupt:
    sys.exit(0)
