#!/usr/bin/env python3
"""Draws the project's two pictures as 24-bit BMP files: the left logo of the launcher and
the wizard (153 x 327) and the background of setup (640 x 480).

Run it again after changing the design; the BMP files are committed.
"""
import math
import struct


def write_bmp(path, width, height, pixel):
    row_pad = (4 - (width * 3) % 4) % 4
    size = (width * 3 + row_pad) * height
    header = struct.pack('<2sIHHI', b'BM', 54 + size, 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, size, 2835, 2835, 0, 0)
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b'\0' * row_pad
        rows.append(bytes(row))
    with open(path, 'wb') as f:
        f.write(header + info + b''.join(rows))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


NAVY = (11, 45, 91)
TEAL = (27, 127, 140)
GOLD = (232, 184, 76)
WHITE = (245, 248, 250)
PALE = (240, 245, 248)
MIST = (206, 224, 230)
FOOTER_TOP = 198


def in_v_mark(x, y, cx, cy, size):
    """A chevron "V": two slanted strokes meeting at the bottom."""
    half = size / 2
    top = cy - half
    bottom = cy + half
    if y < top or y > bottom:
        return False
    t = (y - top) / size          # 0 at the top, 1 at the bottom
    spread = half * (1 - t)       # distance of each stroke's centre from the axis
    stroke = size * 0.11
    return abs(abs(x - cx) - spread) < stroke


def left_logo(x, y):
    w, h = 153, 327
    base = mix(NAVY, TEAL, y / h)
    # Soft diagonal light bands.
    band = 0.5 + 0.5 * math.sin((x + y * 0.6) / 18.0)
    colour = mix(base, WHITE, 0.06 * band)
    if in_v_mark(x, y, w / 2, 110, 74):
        colour = mix(GOLD, WHITE, (y - 73) / 150)
    # A thin rule under the mark and a row of dots, the suite's subsystems.
    if 166 <= y <= 167 and 30 <= x <= w - 30:
        colour = GOLD
    for i in range(5):
        cx, cy = 36 + i * 20, 184
        if (x - cx) ** 2 + (y - cy) ** 2 <= 16:
            colour = mix(WHITE, GOLD, i / 4)
    # A pale footer under a gold edge: the wizard writes the maker's name and web address
    # there (from y 207, in blue over a white shadow), which the dark ground would swallow.
    if y >= FOOTER_TOP:
        colour = GOLD if y < FOOTER_TOP + 2 else mix(PALE, MIST, (y - FOOTER_TOP) / (h - FOOTER_TOP))
    return colour


def background(x, y):
    w, h = 640, 480
    d = math.hypot(x - w * 0.3, y - h * 0.35) / math.hypot(w, h)
    colour = mix(TEAL, NAVY, d * 1.8)
    wave = math.sin(x / 55.0 + math.sin(y / 70.0) * 2.0)
    colour = mix(colour, WHITE, 0.05 * (wave + 1))
    if in_v_mark(x, y, w * 0.78, h * 0.66, 150):
        colour = mix(colour, GOLD, 0.35)
    return colour


if __name__ == '__main__':
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    write_bmp(os.path.join(here, 'leftlogo.bmp'), 153, 327, left_logo)
    write_bmp(os.path.join(here, 'background.bmp'), 640, 480, background)
