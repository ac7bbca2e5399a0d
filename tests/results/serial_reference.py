#!/usr/bin/env python3
"""A reference for serialized text, written from its format description: the
text's bytes with their terminating zero in the "XQ1" data-encode envelope
(compressed, then enciphered, with the format's key) in standard Base64 with
padding. Opening tries the current key, then the older one.

    serial_reference.py open DIR
        DIR/keys.txt holds the current key (hex) and the older key (text),
        one a line. For each DIR/NAME.ours: writes DIR/NAME.opened, the text
        up to its first zero byte, and DIR/NAME.key, "current" or "older",
        the key that opened it.
    serial_reference.py make DIR
        For each DIR/NAME.xml: writes DIR/NAME.current and DIR/NAME.older,
        serialized text of it made with each key.

Exits 1 with a message on the first text it cannot open."""
import base64
import binascii
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "security"))
import envelope_reference as envelope  # noqa: E402

METHOD = envelope.ENCRYPTED | envelope.COMPRESSED


def keys(folder):
    with open(os.path.join(folder, "keys.txt"), encoding="ascii") as f:
        current, older = f.read().split("\n")[:2]
    return bytes.fromhex(current), older.encode("ascii")


def serialize(text, key):
    return base64.b64encode(envelope.encode(text + b"\0", METHOD, key))


def deserialize(serialized, current, older):
    try:
        raw = base64.b64decode(serialized, validate=True)
    except binascii.Error as error:
        raise ValueError("not Base64: %s" % error)
    for name, key in (("current", current), ("older", older)):
        try:
            return envelope.decode(raw, key).split(b"\0")[0], name
        except ValueError:
            pass
    raise ValueError("neither key opens it")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("open", "make"):
        envelope.fail("usage: serial_reference.py open|make DIR")
    folder = sys.argv[2]
    current, older = keys(folder)
    for entry in sorted(os.listdir(folder)):
        name, extension = os.path.splitext(entry)
        path = os.path.join(folder, name)
        if sys.argv[1] == "open" and extension == ".ours":
            try:
                text, key = deserialize(envelope.read(path + ".ours").strip(), current, older)
            except ValueError as error:
                envelope.fail("%s: %s" % (name, error))
            envelope.write(path + ".opened", text)
            envelope.write(path + ".key", key.encode("ascii"))
        elif sys.argv[1] == "make" and extension == ".xml":
            text = envelope.read(path + ".xml")
            envelope.write(path + ".current", serialize(text, current))
            envelope.write(path + ".older", serialize(text, older))


if __name__ == "__main__":
    main()
