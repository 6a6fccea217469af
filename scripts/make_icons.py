#!/usr/bin/env python3
"""Draws the program's 87 icons (16x16 and 32x32 PNG) and their Qt resource file.

The numbers are the contract the windows use (menus, tabs, status bar, option list); each icon is
a coloured shape with a short label. Plain Python: PNG is written with zlib, the glyphs come from a
small built-in bitmap font. Run from the repository root:  python3 scripts/make_icons.py
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "icons")

# 3x5 glyphs, one string per row, "#" = ink.
FONT = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"], "3": ["###", "..#", ".##", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"], "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"], "9": ["###", "#.#", "###", "..#", "###"],
    "A": [".#.", "#.#", "###", "#.#", "#.#"], "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": [".##", "#..", "#..", "#..", ".##"], "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "E": ["###", "#..", "##.", "#..", "###"], "F": ["###", "#..", "##.", "#..", "#.."],
    "G": [".##", "#..", "#.#", "#.#", ".##"], "H": ["#.#", "#.#", "###", "#.#", "#.#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"], "J": ["..#", "..#", "..#", "#.#", ".#."],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"], "L": ["#..", "#..", "#..", "#..", "###"],
    "M": ["#.#", "###", "###", "#.#", "#.#"], "N": ["##.", "#.#", "#.#", "#.#", "#.#"],
    "O": [".#.", "#.#", "#.#", "#.#", ".#."], "P": ["##.", "#.#", "##.", "#..", "#.."],
    "Q": [".#.", "#.#", "#.#", "##.", ".##"], "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "S": [".##", "#..", ".#.", "..#", "##."], "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "U": ["#.#", "#.#", "#.#", "#.#", "###"], "V": ["#.#", "#.#", "#.#", "#.#", ".#."],
    "W": ["#.#", "#.#", "###", "###", "#.#"], "X": ["#.#", "#.#", ".#.", "#.#", "#.#"],
    "Y": ["#.#", "#.#", ".#.", ".#.", ".#."], "Z": ["###", "..#", ".#.", "#..", "###"],
    "#": ["#.#", "###", "#.#", "###", "#.#"], "+": ["...", ".#.", "###", ".#.", "..."],
    "-": ["...", "...", "###", "...", "..."], "!": [".#.", ".#.", ".#.", "...", ".#."],
    "?": ["##.", "..#", ".#.", "...", ".#."], "@": ["###", "#.#", "#.#", "#..", "###"],
    "*": ["#.#", ".#.", "###", ".#.", "#.#"], ">": ["#..", ".#.", "..#", ".#.", "#.."],
}

BLUE, GREEN, RED, ORANGE = (40, 90, 200), (30, 150, 60), (200, 40, 40), (230, 130, 20)
PURPLE, GREY, YELLOW, TEAL = (130, 50, 170), (130, 130, 130), (230, 190, 0), (20, 140, 150)
GOLD, BROWN, NAVY, PINK = (200, 160, 20), (140, 90, 40), (20, 40, 110), (210, 80, 150)

# number: (label, colour, shape); shapes: "square", "circle", "box" (check box), "dot" (choice)
ICONS = {
    1: ("N", BLUE, "circle"), 4: ("#", GREEN, "square"), 5: ("D", BLUE, "square"),
    6: ("#", ORANGE, "square"), 7: ("@", PURPLE, "square"), 8: ("!", YELLOW, "square"),
    9: ("K", RED, "square"), 10: ("D", GREEN, "square"), 12: ("D", GREY, "square"),
    13: ("C", TEAL, "square"), 14: ("X", RED, "circle"), 17: ("P", NAVY, "square"),
    18: ("M+", BLUE, "square"), 22: ("I", GREY, "circle"), 24: ("!", ORANGE, "circle"),
    26: ("T", TEAL, "circle"), 28: ("ID", BROWN, "square"), 33: ("+", GREEN, "circle"),
    34: ("-", RED, "circle"), 35: ("O", BROWN, "circle"), 36: ("#", BLUE, "circle"),
    37: ("U", NAVY, "circle"), 38: ("F", PINK, "circle"), 40: ("A", ORANGE, "circle"),
    41: ("T", BROWN, "square"), 43: ("N", GREY, "circle"), 44: ("C", NAVY, "square"),
    45: ("H", NAVY, "square"), 46: ("V", NAVY, "square"), 47: ("FO", TEAL, "square"),
    49: ("R", RED, "square"), 50: ("M", BLUE, "circle"), 51: ("?", NAVY, "circle"),
    52: ("", GREEN, "circle"), 53: ("", RED, "circle"), 54: ("", YELLOW, "circle"),
    55: ("G", PURPLE, "circle"), 56: ("SU", BROWN, "square"), 57: ("S", GREY, "square"),
    58: ("M?", BLUE, "square"), 59: ("RL", RED, "square"), 61: ("?", GREEN, "circle"),
    62: ("SM", PINK, "square"), 63: ("FQ", GREEN, "square"), 64: ("!", TEAL, "circle"),
    65: ("N", YELLOW, "square"), 66: ("+", GREEN, "box"), 67: ("", GREY, "box"),
    69: ("J", GREEN, "circle"), 70: ("L", RED, "square"), 75: ("MX", NAVY, "square"),
    76: ("V", GOLD, "circle"), 79: ("V", GREY, "circle"), 80: ("GA", PURPLE, "square"),
    82: ("", GREY, "dot"), 83: ("*", BLUE, "dot"), 84: ("T", GREY, "box"),
    85: ("L", TEAL, "square"), 86: ("PT", GOLD, "square"), 87: ("H", BLUE, "circle"),
}
PALETTE = [BLUE, GREEN, RED, ORANGE, PURPLE, TEAL, BROWN, NAVY, PINK, GREY]


def icon_for(n):
    if n in ICONS:
        return ICONS[n]
    # Icons no window names yet: their number on a colour of their own.
    return (str(n), PALETTE[n % len(PALETTE)], "square" if n % 2 else "circle")


def draw(n, size):
    label, colour, shape = icon_for(n)
    px = [[(0, 0, 0, 0)] * size for _ in range(size)]
    c = (size - 1) / 2.0
    r = size / 2.0 - 0.5
    dark = tuple(max(0, v - 70) for v in colour)
    for y in range(size):
        for x in range(size):
            if shape in ("circle", "dot"):
                d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
                if d <= r - 1:
                    px[y][x] = colour + (255,) if shape == "circle" else (255, 255, 255, 255)
                elif d <= r:
                    px[y][x] = dark + (255,)
            else:
                corner = size // 8 if shape == "square" else 0
                inside = corner <= x < size - corner or corner <= y < size - corner
                cx, cy = min(x, size - 1 - x), min(y, size - 1 - y)
                if not inside and (corner - cx) ** 2 + (corner - cy) ** 2 > corner ** 2:
                    continue
                edge = x in (0, size - 1) or y in (0, size - 1)
                fill = colour if shape == "square" else (255, 255, 255)
                px[y][x] = (dark if edge else fill) + (255,)
    if shape == "dot" and label:
        for y in range(size):
            for x in range(size):
                if ((x - c) ** 2 + (y - c) ** 2) ** 0.5 <= size / 5.0:
                    px[y][x] = colour + (255,)
        label = ""
    ink = (255, 255, 255, 255) if shape in ("square", "circle") else colour + (255,)
    if label:
        scale = max(1, (size // 8) if len(label) == 1 else (size // 16))
        if len(label) == 1 and size == 16:
            scale = 2
        width = (len(label) * 4 - 1) * scale
        height = 5 * scale
        ox, oy = (size - width) // 2, (size - height) // 2
        for i, ch in enumerate(label):
            for gy, row in enumerate(FONT[ch]):
                for gx, cell in enumerate(row):
                    if cell != "#":
                        continue
                    for sy in range(scale):
                        for sx in range(scale):
                            x = ox + (i * 4 + gx) * scale + sx
                            y = oy + gy * scale + sy
                            if 0 <= x < size and 0 <= y < size:
                                px[y][x] = ink
    return px


def png(px):
    h, w = len(px), len(px[0])
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in px)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    entries = []
    for size in (16, 32):
        folder = os.path.join(OUT, str(size))
        os.makedirs(folder, exist_ok=True)
        for n in range(1, 88):
            name = "%02d.png" % n
            with open(os.path.join(folder, name), "wb") as f:
                f.write(png(draw(n, size)))
            entries.append("%d/%s" % (size, name))
    with open(os.path.join(OUT, "icons.qrc"), "w", newline="\n") as f:
        f.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/icons\">\n")
        for e in entries:
            f.write("    <file>%s</file>\n" % e)
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
