#!/usr/bin/python3
"""Builds "CRVP" record chains and appends them to a copy of CRV.exe (tests only).

    make_payload.py CRV.exe OUT.exe FLAGS:NAME:FILE [...]

FLAGS are names joined by "+" (torrent, language, url, urlpost, skip, zlib) or a number.
"""
import struct
import sys
import zlib

FLAGS = {"zlib": 0x8001, "urlpost": 0x0010, "language": 0x0020, "torrent": 0x0100, "url": 0x0400, "skip": 0x0800}


def record(flags, name, data, magic=b"CRVP", length=None):
    """One record: magic, 32-bit length, 16-bit flags, 32 UTF-16 units of name, data."""
    if flags & 0x8000:
        data = zlib.compress(data, 9)
    encoded = name.encode("utf-16-le")[:64].ljust(64, b"\0")
    return magic + struct.pack("<IH", len(data) if length is None else length, flags) + encoded + data


def parse_flags(text):
    if text.isdigit():
        return int(text)
    value = 0
    for word in filter(None, text.split("+")):
        value |= FLAGS[word]
    return value


def main(argv):
    source, target, items = argv[1], argv[2], argv[3:]
    chain = b""
    for item in items:
        flags, name, path = item.split(":", 2)
        with open(path, "rb") as f:
            chain += record(parse_flags(flags), name, f.read())
    with open(source, "rb") as f:
        image = f.read()
    with open(target, "wb") as f:
        f.write(image + chain)


if __name__ == "__main__":
    main(sys.argv)
