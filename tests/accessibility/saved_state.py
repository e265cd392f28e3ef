#!/usr/bin/python3
"""Prints the parameters of the state the standalone app kept in its settings file, one
"id=value" line each.

    saved_state.py SETTINGS_FILE

The settings file is JUCE's XML properties file; "filterState" holds the processor's state blob
in JUCE's own base-64 flavour ("<size>." and then 6-bit groups, least significant bits first,
from the alphabet below), and the blob is "VC2!", a 32-bit little-endian length and the XML.
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_juce_base64(text):
    size_text, _, chars = text.partition(".")
    size = int(size_text)
    bits = 0
    for i, char in enumerate(chars):
        bits |= ALPHABET.index(char) << (6 * i)
    return (bits & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def parameters(settings_path):
    root = ElementTree.parse(settings_path).getroot()
    values = {v.get("name"): v.get("val") for v in root.iter("VALUE")}
    if "filterState" not in values:
        raise ValueError("no filterState in " + settings_path)
    blob = decode_juce_base64(values["filterState"])
    if blob[:4] != b"VC2!":
        raise ValueError("the filterState is not a binary XML blob")
    (length,) = struct.unpack("<I", blob[4:8])
    state = ElementTree.fromstring(blob[8:8 + length].rstrip(b"\0").decode("utf-8"))
    return {p.get("id"): float(p.get("value")) for p in state.iter("PARAM")}


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        for key, value in parameters(argv[1]).items():
            print("%s=%g" % (key, value))
    except (OSError, ValueError, ElementTree.ParseError) as error:
        print("saved_state: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
