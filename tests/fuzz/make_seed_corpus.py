#!/usr/bin/env python3
"""Writes the seed corpus for the state fuzzers: valid Kelvo states and typical broken ones."""
import pathlib
import struct

OUT = pathlib.Path(__file__).parent / "corpus" / "state"
DEFAULTS = [("mode", "0.0"), ("input", "0.0"), ("threshold", "-18.0"), ("ratio", "4.0"),
            ("attack", "10.0"), ("release", "120.0"), ("knee", "6.0"), ("makeup", "0.0"),
            ("mix", "100.0"), ("hpf", "0.0"), ("autoRel", "0.0"), ("autoGain", "0.0")]


def xml(params, root="PARAMETERS"):
    body = "".join(f'<PARAM id="{i}" value="{v}"/>' for i, v in params)
    return f'<?xml version="1.0" encoding="UTF-8"?> <{root}>{body}</{root}>'.encode()


def blob(text, length=None):
    n = len(text) if length is None else length
    return b"VC2!" + struct.pack("<i", n) + text + b"\0"


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    fet = [(i, {"mode": "2.0", "threshold": "-30.0", "ratio": "8.0", "attack": "1.0", "release": "80.0",
                "makeup": "3.0", "mix": "80.0", "autoGain": "1.0"}.get(i, v)) for i, v in DEFAULTS]
    seeds = {
        "defaults": blob(xml(DEFAULTS)),
        "fet-non-default": blob(xml(fet)),
        "only-threshold": blob(xml([("threshold", "-30")])),
        "ratio-out-of-range": blob(xml([("ratio", "500")])),
        "not-a-number": blob(xml([("ratio", "nan"), ("hpf", "inf"), ("input", "-inf")])),
        "no-value": blob(xml([("knee", None)]).replace(b' value="None"', b"")),
        "unknown-id": blob(xml([("bogus", "3"), ("mix", "25")])),
        "other-root": blob(xml(DEFAULTS, root="STATE")),
        "zero-length": blob(xml(DEFAULTS), 0),
        "negative-length": blob(xml(DEFAULTS), -5),
        "length-beyond-data": blob(xml(DEFAULTS), 1 << 20),
        "truncated": blob(xml(DEFAULTS))[:120],
        "wrong-magic": b"VC3!" + blob(xml(DEFAULTS))[4:],
        "eight-bytes": blob(xml(DEFAULTS))[:8],
        "plain-xml": xml(DEFAULTS),
    }
    for name, data in seeds.items():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
