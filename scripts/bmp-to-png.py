#!/usr/bin/env python3
"""Converts the robot's screenshots (uncompressed 24-bit BMP files) to PNG files beside them
and removes the BMP files: python3 only, no image library.

    scripts/bmp-to-png.py FILE.bmp...
"""
import os
import struct
import sys
import zlib


def bmp_rows(data):
    """The picture's rows, top-down, as RGB bytes; its width and height."""
    offset = struct.unpack('<I', data[10:14])[0]
    width, height = struct.unpack('<ii', data[18:26])
    bits = struct.unpack('<H', data[28:30])[0]
    if bits != 24:
        raise ValueError('only 24-bit pictures')
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        source = y if height < 0 else abs(height) - 1 - y
        row = data[offset + source * stride: offset + source * stride + width * 3]
        rgb = bytearray(row)
        rgb[0::3], rgb[2::3] = row[2::3], row[0::3]  # BGR to RGB
        rows.append(bytes(rgb))
    return rows, width, abs(height)


def png(rows, width, height):
    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        rows, width, height = bmp_rows(f.read())
    with open(os.path.splitext(path)[0] + '.png', 'wb') as f:
        f.write(png(rows, width, height))
    os.remove(path)
