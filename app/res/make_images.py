#!/usr/bin/env python3
"""Draws the programs' icons and the recorder's toolbar strip; the outputs are committed.

Tray icons are 766-byte .ico files: one 32x32 image of 4 bits per pixel
(header 40 + palette 64 + colour 512 + mask 128, behind the 22-byte directory).
The programs' icons (recorder, player and so every recording, korvtool) hold
the same pictures drawn at 16, 24, 32, 48 and 256 pixels, 32-bit with alpha;
the 256-pixel one as a PNG, flat colours so that it stays small.
The toolbar strip is 7 images of 16x15, 24-bit, magenta for transparent.
"""
import math
import struct
import zlib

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


# The programs' icons: the tray icons' picture in design units of a 32-pixel
# image, drawn at each size. Rectangles snap to whole pixels so that the
# frame stays sharp; the marks on the screen are smoothed by their coverage.
ICON_SIZES = (16, 24, 32, 48, 256)
SUB = 4  # samples per pixel along each axis


def monitor_shapes(screen):
    body = (1, 3, 31, 23)
    return [
        ("rect", body, VGA[DKGREY]),
        ("inset", body, screen),  # the screen inside the frame's edge, one pixel wide or more
        ("rect", (13, 23, 19, 27), VGA[DKGREY]),
        ("rect", (8, 27, 24, 30), VGA[DKGREY]),
    ]


def inside_polygon(points, x, y):
    """A convex polygon, its points in either order around it."""
    sides = set()
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
        if cross:
            sides.add(cross > 0)
    return len(sides) < 2


def near_polyline(points, width, x, y):
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        if math.hypot(x - ax - t * dx, y - ay - t * dy) <= width / 2:
            return True
    return False


def draw(size, shapes):
    """Rows of (r, g, b, a), straight alpha, top row first."""
    unit = size / 32
    snap = lambda v: math.floor(v * unit + 0.5)
    edge = max(1, snap(1))
    # Each shape as a test on a point in pixels.
    tests = []
    for kind, geometry, colour in shapes:
        if kind in ("rect", "inset"):
            x0, y0, x1, y1 = (snap(v) for v in geometry)
            if kind == "inset":
                x0, y0, x1, y1 = x0 + edge, y0 + edge, x1 - edge, y1 - edge
            tests.append((lambda x, y, r=(x0, y0, x1, y1): r[0] <= x < r[2] and r[1] <= y < r[3], colour))
        elif kind == "polygon":
            pts = [(px * unit, py * unit) for px, py in geometry]
            tests.append((lambda x, y, p=pts: inside_polygon(p, x, y), colour))
        elif kind == "disc":
            cx, cy, r = (v * unit for v in geometry)
            tests.append((lambda x, y, c=(cx, cy, r): (x - c[0]) ** 2 + (y - c[1]) ** 2 <= c[2] ** 2, colour))
        elif kind == "stroke":
            pts, width = geometry
            pts = [(px * unit, py * unit) for px, py in pts]
            w = max(width * unit, 1.3)
            tests.append((lambda x, y, p=pts, w=w: near_polyline(p, w, x, y), colour))
    offsets = [(i + 0.5) / SUB for i in range(SUB)]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = n = 0
            for oy in offsets:
                for ox in offsets:
                    for test, colour in reversed(tests):
                        if test(x + ox, y + oy):
                            r += colour[0]; g += colour[1]; b += colour[2]; n += 1
                            break
            if n:
                row.append((round(r / n), round(g / n), round(b / n), round(255 * n / (SUB * SUB))))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib32(rows):
    """An icon image as the .ico file keeps it: header, BGRA bottom-up, AND mask."""
    size = len(rows)
    colour = bytearray()
    mask = bytearray()
    stride = ((size + 31) >> 5) << 2
    for row in reversed(rows):
        bits = 0
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
            bits = (bits << 1) | (1 if a == 0 else 0)
        line = bits << (stride * 8 - size)
        mask += line.to_bytes(stride, "big")
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def png(rows):
    """RGBA PNG; each row with the filter that leaves the smallest sum, as encoders usually pick."""
    size = len(rows)
    raw = bytearray()
    prev = bytes(4 * size)
    for row in rows:
        line = bytes(v for px in row for v in px)
        best = None
        for f in range(5):
            out = bytearray([f])
            for i, v in enumerate(line):
                a = line[i - 4] if i >= 4 else 0
                b = prev[i]
                c = prev[i - 4] if i >= 4 else 0
                if f == 0:
                    p = 0
                elif f == 1:
                    p = a
                elif f == 2:
                    p = b
                elif f == 3:
                    p = (a + b) // 2
                else:
                    e = a + b - c
                    pa, pb, pc = abs(e - a), abs(e - b), abs(e - c)
                    p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                out.append((v - p) & 0xFF)
            score = sum(v if v < 128 else 256 - v for v in out[1:])
            if best is None or score < best[0]:
                best = (score, out)
        raw += best[1]
        prev = line

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + \
        chunk(b"IEND", b"")


def ico_sizes(shapes):
    images = [png(draw(s, shapes)) if s == 256 else dib32(draw(s, shapes)) for s in ICON_SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, image in zip(ICON_SIZES, images):
        data += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(images)


def recorder_shapes():
    """The recorder: the screen with the red recording disc, as the idle tray icon."""
    return monitor_shapes(VGA[DKBLUE]) + [("disc", (16, 13, 6.4), VGA[RED])]


def player_shapes():
    """The player (and so every recording): the screen with a play mark."""
    return monitor_shapes(VGA[DKBLUE]) + [("polygon", ((12, 19.5), (24.8, 13), (12, 6.5)), VGA[WHITE])]


def tool_shapes():
    """korvtool: the screen with a check mark."""
    return monitor_shapes(VGA[DKBLUE]) + [("stroke", (((9.5, 14), (13.5, 18), (22.5, 9)), 2.4), VGA[CYAN])]


if __name__ == "__main__":
    for name in ("normal", "blink", "paused"):
        open(f"tray_{name}.ico", "wb").write(tray(name))
    open("korvane.ico", "wb").write(ico_sizes(recorder_shapes()))
    open("toolbar.bmp", "wb").write(strip())
    open("../../player/korvplay.ico", "wb").write(ico_sizes(player_shapes()))
    open("../../tools/korvtool/korvtool.ico", "wb").write(ico_sizes(tool_shapes()))
