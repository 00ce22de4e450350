#!/usr/bin/python3
"""Writes the test strips: progress_test_strip.bmp, a 10 x 27 three-row strip
whose colours tell which source pixel was copied (SkinDrawingTest.cpp), and
button_test_strip.bmp, 8 x 64 in one grey."""
import struct, sys

def progress_colour(x, y):
    row = y // 9
    if row == 0:
        return (1, 2, 3) if (x, y) == (0, 0) else (255, x * 20, 0)
    if row == 1:
        return (0, x * 20, 255)
    return (200, 200, x * 20)

def write(path, W, H, colour):
    rowbytes = (W * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(H)):
        line = bytearray()
        for x in range(W):
            r, g, b = colour(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (rowbytes - len(line))
        pixels += line
    header = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    data = b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels
    open(path, "wb").write(data)

write("progress_test_strip.bmp", 10, 27, progress_colour)
write("button_test_strip.bmp", 8, 64, lambda x, y: (128, 128, 128))
