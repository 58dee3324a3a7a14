#!/usr/bin/python3
"""Draws the member card's two pictures: the guest picture and the default
member picture. Run it to remake guest.jpg and member.jpg beside it."""
import os
from PIL import Image, ImageDraw, ImageFilter

SIZE = 208  # drawn large, shown at 52x52 (crisp at scale 2 and above)


def avatar(path, top, bottom, figure, ring):
    img = Image.new("RGB", (SIZE, SIZE))
    draw = ImageDraw.Draw(img)
    for y in range(SIZE):  # vertical gradient background
        t = y / (SIZE - 1)
        draw.line([(0, y), (SIZE, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    glow = Image.new("L", (SIZE, SIZE), 0)
    ImageDraw.Draw(glow).ellipse([24, 8, SIZE - 24, SIZE - 40], fill=90)
    glow = glow.filter(ImageFilter.GaussianBlur(18))
    img.paste(Image.new("RGB", (SIZE, SIZE), (255, 255, 255)), mask=glow)
    draw = ImageDraw.Draw(img)
    # head and shoulders
    draw.ellipse([72, 40, 136, 104], fill=figure, outline=ring, width=4)
    draw.pieslice([36, 112, 172, 248], 180, 360, fill=figure, outline=ring, width=4)
    img.save(path, "JPEG", quality=90, optimize=True)


here = os.path.dirname(os.path.abspath(__file__))
avatar(os.path.join(here, "guest.jpg"), (196, 205, 214), (120, 134, 150), (236, 240, 244), (150, 162, 176))
avatar(os.path.join(here, "member.jpg"), (120, 206, 150), (36, 128, 96), (240, 250, 244), (70, 160, 120))
