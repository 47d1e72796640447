#!/usr/bin/env python3
"""Draws the program's small pictures as XPM files (plain text, read by Qt without plugins)."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [["." for _ in range(w)] for _ in range(h)]

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(y0, 0), min(y1, self.h - 1) + 1):
            for x in range(max(x0, 0), min(x1, self.w - 1) + 1):
                self.px[y][x] = c

    def frame(self, x0, y0, x1, y1, c):
        self.rect(x0, y0, x1, y0, c)
        self.rect(x0, y1, x1, y1, c)
        self.rect(x0, y0, x0, y1, c)
        self.rect(x1, y0, x1, y1, c)

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c, thick=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            for dx in range(thick):
                for dy in range(thick):
                    self.dot(x + dx, y + dy, c)

    def circle(self, cx, cy, r, c, thick=1.5):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if abs(d - r) <= thick / 2:
                    self.px[y][x] = c

    def save(self, name, colors):
        lines = [f'"{self.w} {self.h} {len(colors)} 1",']
        lines += [f'"{k} c {v}",' for k, v in colors.items()]
        lines += ['"' + "".join(row) + '",' for row in self.px]
        lines[-1] = lines[-1].rstrip(",")
        ident = name.replace(".", "_")
        with open(os.path.join(HERE, name + ".xpm"), "w") as f:
            f.write("/* XPM */\nstatic const char *" + ident + "[] = {\n" + "\n".join(lines) + "\n};\n")


def fax():
    c = Canvas(48, 48)
    c.rect(10, 4, 34, 20, "w")          # paper coming out
    c.frame(10, 4, 34, 20, "k")
    for y in (8, 11, 14):
        c.rect(13, y, 31, y, "g")
    c.rect(3, 18, 44, 40, "b")          # body
    c.frame(3, 18, 44, 40, "k")
    c.rect(6, 14, 13, 30, "d")          # handset
    c.frame(6, 14, 13, 30, "k")
    c.rect(18, 24, 40, 28, "k")         # paper slot
    for row in range(3):                # keypad
        for col in range(3):
            x, y = 19 + col * 7, 31 + row * 3
            c.rect(x, y, x + 4, y + 1, "w")
    c.rect(6, 34, 13, 37, "r")          # light
    c.save("fax", {".": "None", "k": "#202020", "w": "#ffffff", "g": "#8a8a8a",
                   "b": "#c8ccd4", "d": "#5a6270", "r": "#2aa84a"})


def page():
    c = Canvas(32, 32)
    c.rect(6, 2, 25, 29, "w")
    c.frame(6, 2, 25, 29, "k")
    c.rect(20, 2, 25, 7, ".")
    c.line(20, 2, 25, 7, "k")
    c.rect(20, 2, 20, 7, "k")
    c.rect(20, 7, 25, 7, "k")
    for y in range(11, 27, 3):
        c.rect(9, y, 22, y, "g")
    c.save("page", {".": "None", "k": "#303030", "w": "#ffffff", "g": "#7a8aa0"})


def search():
    c = Canvas(22, 22)
    c.circle(9, 9, 6, "k", 2.2)
    c.line(13, 13, 19, 19, "k", 3)
    c.save("search", {".": "None", "k": "#1d4f91"})


def back():
    c = Canvas(22, 22)
    # a curved arrow turning back to the left
    for y in range(22):
        for x in range(22):
            d = ((x - 11) ** 2 + (y - 12) ** 2) ** 0.5
            if abs(d - 7) <= 1.2 and (y <= 12 or x >= 11):
                c.dot(x, y, "k")
    c.line(1, 12, 7, 12, "k")
    for i in range(5):
        c.rect(4 - i // 2, 8 + i, 4 + i, 8 + i, ".")
    c.line(4, 13, 1, 10, "k", 2)
    c.line(4, 13, 7, 10, "k", 2)
    c.save("back", {".": "None", "k": "#1d6b2f"})


def save():
    c = Canvas(24, 24)
    c.rect(2, 2, 21, 21, "b")
    c.frame(2, 2, 21, 21, "k")
    c.rect(6, 2, 17, 9, "w")
    c.rect(13, 3, 15, 7, "k")
    c.rect(5, 13, 18, 21, "w")
    c.save("save", {".": "None", "k": "#202020", "b": "#2f5fa8", "w": "#f0f0f0"})


def cancel():
    c = Canvas(24, 24)
    c.line(4, 4, 18, 18, "r", 3)
    c.line(18, 4, 4, 18, "r", 3)
    c.save("cancel", {".": "None", "r": "#c0282d"})


if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    for draw in (fax, page, search, back, save, cancel):
        draw()
