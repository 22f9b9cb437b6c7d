#!/usr/bin/env python3
"""Draws the player's embedded pictures and writes them beside this script.

Every shape is a signed distance field; a pixel's coverage is its distance to the
edge clamped to one pixel, which gives smooth anti-aliased edges without any
imaging library. Outputs:
  note_red.png, note_blue.png, note_green.png   28x31 RGBA badges with a white note
  play_cell.png, remove_cell.png                32x32 RGBA cell buttons
  play_button.ico, pause_button.ico, stop_button.ico
                                                32x32, one 32-bit image each
Run: python3 make_pictures.py [output-folder]
"""
import math
import os
import struct
import sys
import zlib

# --- distance functions (negative inside) ------------------------------------


def circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def capsule(px, py, ax, ay, bx, by, r):
    """A segment from a to b with round ends of radius r."""
    pax, pay, bax, bay = px - ax, py - ay, bx - ax, by - ay
    h = max(0.0, min(1.0, (pax * bax + pay * bay) / (bax * bax + bay * bay)))
    return math.hypot(pax - bax * h, pay - bay * h) - r


def rounded_box(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def polygon(px, py, pts):
    d = (px - pts[0][0]) ** 2 + (py - pts[0][1]) ** 2
    s = 1.0
    j = len(pts) - 1
    for i in range(len(pts)):
        ex, ey = pts[j][0] - pts[i][0], pts[j][1] - pts[i][1]
        wx, wy = px - pts[i][0], py - pts[i][1]
        h = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        bx, by = wx - ex * h, wy - ey * h
        d = min(d, bx * bx + by * by)
        c1 = py >= pts[i][1]
        c2 = py < pts[j][1]
        c3 = ex * wy > ey * wx
        if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
            s = -s
        j = i
    return s * math.sqrt(d)


def ellipse(px, py, cx, cy, rx, ry, angle):
    """Approximate distance to a rotated ellipse (good near its edge)."""
    c, s = math.cos(angle), math.sin(angle)
    x = (px - cx) * c + (py - cy) * s
    y = -(px - cx) * s + (py - cy) * c
    k = math.hypot(x / rx, y / ry)
    if k == 0:
        return -min(rx, ry)
    grad = math.hypot(x / (rx * rx), y / (ry * ry)) / k
    return (k - 1.0) / grad


def coverage(d, soft=1.0):
    return max(0.0, min(1.0, 0.5 - d / soft))


# --- colours and compositing -------------------------------------------------


def hex_rgb(h):
    return tuple(int(h[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def over(dst, rgb, a):
    """Paints colour rgb with alpha a over dst = (r, g, b, alpha), straight alpha."""
    if a <= 0.0:
        return dst
    r, g, b, da = dst
    oa = a + da * (1.0 - a)
    if oa <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    f = da * (1.0 - a)
    return ((rgb[0] * a + r * f) / oa, (rgb[1] * a + g * f) / oa,
            (rgb[2] * a + b * f) / oa, oa)


WHITE = (1.0, 1.0, 1.0)
BLACK = (0.0, 0.0, 0.0)

# top, bottom and border colour of each badge
PALETTES = {
    "red": ("#FF7A80", "#D8323E", "#A31F2A"),
    "blue": ("#5FB0FF", "#1F6FDB", "#1554AE"),
    "bluegrey": ("#A3B4C6", "#5E7289", "#45566A"),
    "green": ("#6EDB8A", "#25A04D", "#1A7A3A"),
}


def badge(width, height, cx, cy, r, palette, glyph):
    """A round gradient button with a soft drop shadow, a thin darker rim, a
    glossy upper highlight and a white glyph with a faint shadow of its own."""
    top, bottom, rim = (hex_rgb(c) for c in PALETTES[palette])
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            p = (0.0, 0.0, 0.0, 0.0)
            # drop shadow: a blurred disc a little below the button
            ds = circle(px, py, cx, cy + 1.2, r)
            p = over(p, BLACK, 0.28 * coverage(ds, 2.6) ** 1.5)
            d = circle(px, py, cx, cy, r)
            inside = coverage(d)
            if inside > 0.0:
                t = max(0.0, min(1.0, (py - (cy - r)) / (2 * r)))
                fill = mix(top, bottom, t * t * (3 - 2 * t))
                # rim: the outer 1.1 px blend into the darker border colour
                rim_t = coverage(d + 1.1)
                fill = mix(fill, rim, 0.85 * (1.0 - rim_t))
                p = over(p, fill, inside)
                # glossy highlight over the upper half
                hd = ellipse(px, py, cx, cy - r * 0.45, r * 0.72, r * 0.42, 0.0)
                fade = max(0.0, min(1.0, 1.0 - (py - (cy - r)) / (r * 0.95)))
                p = over(p, WHITE, 0.30 * coverage(hd, 1.6) * fade * inside)
            g = glyph(px, py)
            if g is not None:
                shadow = glyph(px, py - 0.9)
                p = over(p, rim, 0.45 * coverage(shadow) * inside)
                p = over(p, WHITE, coverage(g))
            row.append(p)
        pixels.append(row)
    return pixels


# --- glyphs (distance functions in pixel coordinates of one picture) ---------


def note_glyph(cx, cy):
    """Two beamed eighth notes."""
    def g(px, py):
        h1 = ellipse(px, py, cx - 4.2, cy + 5.0, 3.0, 2.2, -0.35)
        h2 = ellipse(px, py, cx + 4.0, cy + 3.6, 3.0, 2.2, -0.35)
        s1 = rounded_box(px, py, cx - 1.75, cy - 1.2, 0.8, 6.2, 0.3)
        s2 = rounded_box(px, py, cx + 6.45, cy - 2.6, 0.8, 6.2, 0.3)
        beam = polygon(px, py, [(cx - 2.55, cy - 7.4), (cx + 7.25, cy - 8.8),
                                (cx + 7.25, cy - 5.9), (cx - 2.55, cy - 4.5)])
        return min(h1, h2, s1, s2, beam)
    return g


def play_glyph(cx, cy, size):
    # the centroid sits a little right of the circle's centre, as the eye expects
    pts = [(cx - size * 0.42, cy - size * 0.62), (cx + size * 0.68, cy),
           (cx - size * 0.42, cy + size * 0.62)]
    return lambda px, py: polygon(px, py, pts) - 0.9


def pause_glyph(cx, cy, size):
    def g(px, py):
        a = rounded_box(px, py, cx - size * 0.33, cy, size * 0.17, size * 0.58, 0.9)
        b = rounded_box(px, py, cx + size * 0.33, cy, size * 0.17, size * 0.58, 0.9)
        return min(a, b)
    return g


def stop_glyph(cx, cy, size):
    return lambda px, py: rounded_box(px, py, cx, cy, size * 0.48, size * 0.48, 1.4)


def cross_glyph(cx, cy, size):
    k = size * 0.45

    def g(px, py):
        a = capsule(px, py, cx - k, cy - k, cx + k, cy + k, 1.55)
        b = capsule(px, py, cx - k, cy + k, cx + k, cy - k, 1.55)
        return min(a, b)
    return g


# --- file formats ------------------------------------------------------------


def to_bytes8(p):
    r, g, b, a = p
    q = lambda v: max(0, min(255, int(round(v * 255.0))))
    return q(r), q(g), q(b), q(a)


def png(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for p in row:
            raw.extend(to_bytes8(p))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def ico(pixels):
    """One 32-bit image: BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask."""
    height, width = len(pixels), len(pixels[0])
    xor = bytearray()
    for row in reversed(pixels):
        for p in row:
            r, g, b, a = to_bytes8(p)
            xor.extend((b, g, r, a))
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if to_bytes8(p)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask.extend(bits)
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                       len(xor) + len(mask), 0, 0, 0, 0)
    image = info + bytes(xor) + bytes(mask)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                        len(image), 6 + 16)
    return header + entry + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    files = {}
    # note badges: 28 wide, 31 high; the extra height holds the shadow
    for name, palette in (("note_red", "red"), ("note_blue", "bluegrey"),
                          ("note_green", "green")):
        files[name + ".png"] = png(badge(28, 31, 14.0, 14.5, 12.6, palette,
                                         note_glyph(14.0, 14.8)))
    files["play_cell.png"] = png(badge(32, 32, 16.0, 15.5, 14.2, "blue",
                                       play_glyph(16.0, 15.5, 9.0)))
    files["remove_cell.png"] = png(badge(32, 32, 16.0, 15.5, 14.2, "red",
                                         cross_glyph(16.0, 15.5, 11.0)))
    files["play_button.ico"] = ico(badge(32, 32, 16.0, 15.5, 14.2, "blue",
                                         play_glyph(16.0, 15.5, 10.0)))
    files["pause_button.ico"] = ico(badge(32, 32, 16.0, 15.5, 14.2, "blue",
                                          pause_glyph(16.0, 15.5, 10.0)))
    files["stop_button.ico"] = ico(badge(32, 32, 16.0, 15.5, 14.2, "blue",
                                         stop_glyph(16.0, 15.5, 10.0)))
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
