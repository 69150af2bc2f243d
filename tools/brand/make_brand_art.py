#!/usr/bin/python3
"""Regenerates the brand art in resources/:

logo-mark.png     the mark: a sine wave clipped flat at its crests, white, the shape in
                  the alpha channel (196 x 111, RGBA).
wordmark.svgpath  "HALVOREN" as glyph outlines of Unbounded Bold, positioned by HarfBuzz,
                  as SVG path data with absolute M, H, V, C and Z only; baseline at y = 0,
                  glyphs upward into negative y. The letters are built from overlapping
                  contours, so the path is meant for the non-zero fill rule.

Needs python3-pil, python3-fonttools and libharfbuzz-bin (hb-shape).
"""
import json
import math
import os
import subprocess

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont
from PIL import Image, ImageDraw

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
RESOURCES = os.path.join(ROOT, "resources")


def make_mark(path, width=196, height=111, oversample=4):
    """A sine clipped flat at the top and bottom of its swing, drawn as a thick stroke."""
    w, h = width * oversample, height * oversample
    image = Image.new("L", (w, h), 0)
    draw = ImageDraw.Draw(image)
    stroke = 15 * oversample
    margin = stroke / 2 + 2 * oversample
    clip = 0.62
    # Stamped discs along a densely sampled path give a smooth stroke with round ends.
    steps = 4000
    r = stroke / 2
    for i in range(steps + 1):
        t = i / steps
        x = margin + t * (w - 2 * margin)
        v = math.sin(2 * math.pi * 1.5 * t - math.pi / 2)
        v = max(-clip, min(clip, v)) / clip
        y = h / 2 - v * (h / 2 - margin)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=255)
    alpha = image.resize((width, height), Image.LANCZOS)
    rgba = Image.new("RGBA", (width, height), (255, 255, 255, 0))
    rgba.putalpha(alpha)
    rgba.save(path, optimize=True)


class SvgPathPen(BasePen):
    """Writes absolute M/H/V/C/Z, flipping y so the baseline is y = 0 and glyphs go up."""

    def __init__(self, glyph_set, dx):
        super().__init__(glyph_set)
        self.dx = dx
        self.parts = []
        self.current = None

    def _fmt(self, v):
        r = round(v)
        return str(int(r))

    def _pt(self, p):
        return (p[0] + self.dx, -p[1])

    def _moveTo(self, p):
        x, y = self._pt(p)
        self.parts.append(f"M{self._fmt(x)} {self._fmt(y)}")
        self.current = (x, y)

    def _lineTo(self, p):
        x, y = self._pt(p)
        cx, cy = self.current
        if round(y) == round(cy):
            self.parts.append(f"H{self._fmt(x)}")
        elif round(x) == round(cx):
            self.parts.append(f"V{self._fmt(y)}")
        else:  # a straight slanted segment as a straight cubic
            c1 = (cx + (x - cx) / 3, cy + (y - cy) / 3)
            c2 = (cx + 2 * (x - cx) / 3, cy + 2 * (y - cy) / 3)
            self.parts.append("C" + " ".join(self._fmt(v) for v in (*c1, *c2, x, y)))
        self.current = (x, y)

    def _curveToOne(self, p1, p2, p3):
        a, b, c = self._pt(p1), self._pt(p2), self._pt(p3)
        self.parts.append("C" + " ".join(self._fmt(v) for v in (*a, *b, *c)))
        self.current = c

    def _closePath(self):
        self.parts.append("Z")

    _endPath = _closePath


def make_wordmark(path, text="HALVOREN"):
    font_file = os.path.join(RESOURCES, "Unbounded-Bold.ttf")
    shaped = json.loads(subprocess.run(["hb-shape", "--output-format=json", font_file, text],
                                       capture_output=True, text=True, check=True).stdout)
    font = TTFont(font_file)
    glyphs = font.getGlyphSet()
    x = 0
    parts = []
    for g in shaped:
        pen = SvgPathPen(glyphs, x + g["dx"])
        glyphs[g["g"]].draw(pen)
        parts.extend(pen.parts)
        x += g["ax"]
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write("".join(parts))


if __name__ == "__main__":
    make_mark(os.path.join(RESOURCES, "logo-mark.png"))
    make_wordmark(os.path.join(RESOURCES, "wordmark.svgpath"))
