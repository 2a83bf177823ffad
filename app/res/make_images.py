#!/usr/bin/env python3
"""Draws the recorder's icons and toolbar strip; the outputs are committed.

Tray icons are 766-byte .ico files: one 32x32 image of 4 bits per pixel
(header 40 + palette 64 + colour 512 + mask 128, behind the 22-byte directory).
The toolbar strip is 7 images of 16x15, 24-bit, magenta for transparent.
"""
import math
import struct

VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DKRED, GREY, DKGREY, RED, YELLOW, BLUE, WHITE, DKBLUE, CYAN = 0, 1, 7, 8, 9, 11, 12, 15, 4, 14
NONE = -1


def ico_4bpp(px):
    """px: 32 rows of 32 palette indices or NONE (transparent)."""
    colour = bytearray()
    mask = bytearray()
    for row in reversed(px):  # bottom-up
        for x in range(0, 32, 2):
            a, b = (max(v, 0) for v in row[x:x + 2])
            colour.append((a << 4) | b)
        bits = 0
        for x in range(32):
            bits = (bits << 1) | (1 if row[x] == NONE else 0)
        mask += struct.pack(">I", bits)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    image = header + palette + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 22)
    data = directory + image
    assert len(data) == 766, len(data)
    return data


def canvas(w, h, fill):
    return [[fill] * w for _ in range(h)]


def monitor(px, screen):
    """A small screen with a stand: the recorder's picture."""
    for y in range(3, 23):
        for x in range(1, 31):
            edge = y in (3, 22) or x in (1, 30)
            px[y][x] = DKGREY if edge else screen
    for y in range(23, 27):
        for x in range(13, 19):
            px[y][x] = DKGREY
    for y in range(27, 30):
        for x in range(8, 24):
            px[y][x] = DKGREY


def disc(px, cx, cy, r, c):
    for y in range(len(px)):
        for x in range(len(px[0])):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                px[y][x] = c


def player_icon():
    """The player's (and so every recording's) picture: the screen with a play mark."""
    px = canvas(32, 32, NONE)
    monitor(px, DKBLUE)
    for y in range(7, 19):
        half = 6 - abs(y - 12.5)
        for x in range(12, 12 + int(2 * half) + 1):
            px[y][x] = WHITE
    return ico_4bpp(px)


def tool_icon():
    """korvtool's picture: the screen with a check mark."""
    px = canvas(32, 32, NONE)
    monitor(px, DKBLUE)
    for k in range(5):
        for d in (0, 1):
            px[13 + k + d][9 + k] = CYAN
    for k in range(10):
        for d in (0, 1):
            px[17 - k + d][13 + k] = CYAN
    return ico_4bpp(px)


def tray(kind):
    px = canvas(32, 32, NONE)
    monitor(px, DKBLUE)
    if kind == "normal":
        disc(px, 15.5, 12.5, 6, RED)
    elif kind == "blink":
        disc(px, 15.5, 12.5, 6, YELLOW)
        disc(px, 15.5, 12.5, 3, RED)
    else:  # paused: two bars
        for y in range(7, 19):
            for x in list(range(10, 14)) + list(range(18, 22)):
                px[y][x] = YELLOW
    return ico_4bpp(px)


MAGENTA = (255, 0, 255)


def strip():
    w, h, n = 16, 15, 7
    img = [[MAGENTA] * (w * n) for _ in range(h)]

    def put(i, x, y, c):
        if 0 <= x < w and 0 <= y < h:
            img[y][i * w + x] = c

    def circle(i, cx, cy, r0, r1, c, keep=lambda a: True):
        for y in range(h):
            for x in range(w):
                d = math.hypot(x - cx, y - cy)
                if r0 <= d <= r1 and keep(math.atan2(y - cy, x - cx)):
                    put(i, x, y, c)

    # 0 record: red disc with a dark rim
    circle(0, 7.5, 7, 0, 6.2, (200, 0, 0))
    circle(0, 7.5, 7, 5.2, 6.2, (110, 0, 0))
    # 1 stop: dark square
    for y in range(3, 12):
        for x in range(3, 13):
            put(1, x, y, (40, 40, 40) if 3 < y < 11 and 3 < x < 12 else (0, 0, 0))
    # 2 play: green triangle
    for y in range(2, 13):
        half = 6 - abs(y - 7)
        for x in range(4, 4 + 2 * half + 1):
            put(2, x, y, (0, 150, 0))
    # 3 refresh: blue ring, open at the top right, with an arrow head
    circle(3, 7.5, 7.5, 4, 6, (0, 80, 200), keep=lambda a: not (-1.4 < a < -0.2))
    for k in range(4):
        put(3, 10 + k, 1 + k, (0, 80, 200))
        put(3, 13, 1 + k, (0, 80, 200))
    # 4 settings: grey gear
    circle(4, 7.5, 7, 3.5, 5.2, (90, 90, 90))
    circle(4, 7.5, 7, 0, 6.8, (90, 90, 90), keep=lambda a: int((a + math.pi) / (math.pi / 4)) % 2 == 0)
    circle(4, 7.5, 7, 0, 2, MAGENTA)
    # 5 about: blue disc with a white "i"
    circle(5, 7.5, 7, 0, 6.5, (0, 70, 170))
    for y in (3, 4):
        put(5, 7, y, (255, 255, 255)); put(5, 8, y, (255, 255, 255))
    for y in range(6, 12):
        put(5, 7, y, (255, 255, 255)); put(5, 8, y, (255, 255, 255))
    # 6 exit: red cross
    for k in range(2, 13):
        for d in (0, 1):
            put(6, k + d, k, (190, 0, 0))
            put(6, 15 - k - d, k, (190, 0, 0))
    return bmp24(img)


def bmp24(img):
    h, w = len(img), len(img[0])
    stride = ((w * 24 + 31) >> 5) << 2
    rows = bytearray()
    for row in reversed(img):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        rows += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return head + info + rows


if __name__ == "__main__":
    for name in ("normal", "blink", "paused"):
        open(f"tray_{name}.ico", "wb").write(tray(name))
    open("korvane.ico", "wb").write(tray("normal"))
    open("toolbar.bmp", "wb").write(strip())
    open("../../player/korvplay.ico", "wb").write(player_icon())
    open("../../tools/korvtool/korvtool.ico", "wb").write(tool_icon())
