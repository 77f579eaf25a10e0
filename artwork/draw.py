#!/usr/bin/env python3
"""Draws the project's pictures: the left logo of the launcher and the wizard (153 x 327)
and the background of setup (640 x 480) as 24-bit BMP files, and the suite's icon (the gold
mark on the dark square, 16 to 256 pixels) as an ICO file for the Windows programs.

Run it again after changing the design; the files are committed.
"""
import math
import struct
import zlib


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


def icon_pixel(x, y, size):
    """RGBA of the icon at pixel (x, y), sampled 4 x 4 times so that small sizes stay smooth."""
    total = [0.0, 0.0, 0.0, 0.0]
    samples = 4
    for sy in range(samples):
        for sx in range(samples):
            u = (x + (sx + 0.5) / samples) / size  # 0..1 across the icon
            v = (y + (sy + 0.5) / samples) / size
            # A square with rounded corners, a little in from the edges.
            inset, radius = 0.04, 0.2
            dx = max(abs(u - 0.5) - (0.5 - inset - radius), 0)
            dy = max(abs(v - 0.5) - (0.5 - inset - radius), 0)
            if dx * dx + dy * dy > radius * radius:
                continue
            colour = mix(NAVY, TEAL, v)
            if in_v_mark(u, v, 0.5, 0.47, 0.58):
                colour = mix(GOLD, WHITE, (v - 0.18) / 1.2)
            if 0.84 <= v <= 0.88 and 0.24 <= u <= 0.76:
                colour = GOLD
            total = [total[i] + colour[i] for i in range(3)] + [total[3] + 1]
    count = samples * samples
    if total[3] == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(total[i] / total[3])) for i in range(3)) + (int(round(255 * total[3] / count)),)


def icon_bmp(size):
    """One image of an ICO file: a 32-bit BMP without file header, twice as high (the AND
    mask follows the colours), rows bottom-up."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = icon_pixel(x, y, size)
            colours += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray(mask_row)
        for x in range(size):
            if icon_pixel(x, y, size)[3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + bytes(colours) + bytes(mask)


def icon_png(size):
    """The 256-pixel image as PNG, as ICO files hold their largest image."""
    raw = bytearray()
    for y in range(size):
        raw.append(0)  # no filter
        for x in range(size):
            raw += bytes(icon_pixel(x, y, size))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def write_ico(path, sizes):
    images = [icon_png(s) if s >= 256 else icon_bmp(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, image in zip(sizes, images):
        side = 0 if size >= 256 else size  # 0 stands for 256
        out += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    write_bmp(os.path.join(here, 'leftlogo.bmp'), 153, 327, left_logo)
    write_bmp(os.path.join(here, 'background.bmp'), 640, 480, background)
    write_ico(os.path.join(here, 'velmora.ico'), [16, 20, 24, 32, 40, 48, 64, 256])
