#!/usr/bin/env python3
"""Generates Tarvel's window artwork.

Every picture is written as an SVG source into resources/artwork/svg/ and rendered with
rsvg-convert (Debian's librsvg2-bin) into resources/<name>.png at its exact pixel size.
Text is set in Inter (Debian's fonts-inter). Run it from anywhere:

    python3 resources/artwork/make_artwork.py

The layout numbers mirror the editor window: the envelope editor's rectangle, the
knob positions, the selector hot spots and the grid selector's place.
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SVG_DIR = os.path.join(HERE, "svg")
PNG_DIR = os.path.dirname(HERE)

WINDOW = (853, 600)
EDITOR = (90, 61, 736, 274)
FONT = "Inter, sans-serif"

BACKGROUND = "#262626"
PANEL = "#2e2e2e"
PANEL_EDGE = "#3a3a3a"
TEXT = "#b9b9b9"
TEXT_DIM = "#9c9c9c"  # 4.9:1 on the panels, 5.4:1 on the background
INK_DARK = "#1c1c1c"
LIGHT_PILL = "#d9d9d9"

# name, colour, title image size
TARGETS = [
    ("VOLUME", "#DF4C5F", (65, 13)),
    ("HIGHCUT", "#59C788", (56, 13)),
    ("LOWCUT", "#8864AD", (54, 13)),
    ("GLITCH", "#F2A840", (53, 13)),
    ("DELAY", "#31ABE8", (48, 13)),
]
TITLE_FILES = ["param_title_volume", "param_title_hicut", "param_title_locut",
               "param_title_glitch", "param_title_delay"]

# Knob places (x, y, size) and the label drawn under each.
KNOBS = [
    (88, 399, 59, "RANGE", 0),
    (209, 399, 59, "RANGE", 1),
    (215, 489, 46, "RESONANCE", 1),
    (332, 399, 59, "RANGE", 2),
    (337, 489, 46, "RESONANCE", 2),
    (455, 399, 59, "RANGE", 3),
    (575, 399, 59, "TIME", 4),
    (575, 479, 59, "FEEDBACK", 4),
    # The small ones: the mix and the output level in the Volume panel, the loop's phase
    # offset and the declick time in the Glitch panel.
    (75, 488, 34, "MIX", 0),
    (125, 488, 34, "OUTPUT", 0),
    (441, 488, 34, "PHASE", 3),
    (491, 488, 34, "DECLICK", 3),
]
FILTER_VIEW = (673, 397, 154, 73)
SELECTOR_X0, SELECTOR_STEP, SELECTOR_Y, SELECTOR_SIZE = 89, 122, 343, (56, 53)
LENGTH = (16, 64, 54, 25, 10)  # x, y, button w, h, spacing
# The grid selector sits right-aligned with the envelope editor, above it, so all eight
# buttons lie inside the window.
GRID = (EDITOR[0] + EDITOR[2] - 8 * 40, 29, 40, 20)
LOGO = (764, 567, 81, 29)
GRID_LABELS = ["OFF", "32", "24", "16", "12", "8", "6", "4"]
GRID_FILES = ["grid_off", "grid32", "grid24", "grid16", "grid12", "grid8", "grid6", "grid4"]


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}\n</svg>\n')


# The smallest text in the window: 11 px at 100 % is 8.25 px at 75 %, the smallest size the
# window is shown at.
MIN_TEXT_SIZE = 11


def text(x, y, content, size, fill, weight=600, anchor="middle", spacing=0.0):
    assert size >= MIN_TEXT_SIZE, f'"{content}" at {size} px is smaller than {MIN_TEXT_SIZE} px'
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" '
            f'font-weight="{weight}" fill="{fill}" text-anchor="{anchor}" '
            f'letter-spacing="{spacing}">{content}</text>')


def write(name, width, height, body):
    os.makedirs(SVG_DIR, exist_ok=True)
    source = os.path.join(SVG_DIR, name + ".svg")
    with open(source, "w") as f:
        f.write(svg(width, height, body))
    # Each picture at its size and at twice its size: the window draws the second where a
    # display (or a window scaled past 100 %) has more than one pixel per point.
    for suffix, zoom in (("", 1), ("_2x", 2)):
        subprocess.run(["rsvg-convert", "--width", str(width * zoom),
                        "--height", str(height * zoom), "--format", "png",
                        "--output", os.path.join(PNG_DIR, name + suffix + ".png"), source],
                       check=True)


def knob_body(x, y, size):
    cx, cy = x + size / 2, y + size / 2
    track = size / 2 - 4  # the arc the knob draws runs on this circle
    body = track - 6
    return f'''
  <circle cx="{cx}" cy="{cy}" r="{track}" fill="none" stroke="#3b3b3b" stroke-width="2.8"/>
  <circle cx="{cx}" cy="{cy + 1.5}" r="{body}" fill="#141414" opacity="0.6"/>
  <circle cx="{cx}" cy="{cy}" r="{body}" fill="url(#knobBody)" stroke="#4a4a4a" stroke-width="1"/>
  <circle cx="{cx}" cy="{cy}" r="{body - 3}" fill="none" stroke="#ffffff" stroke-opacity="0.04" stroke-width="1"/>'''


def background():
    ex, ey, ew, eh = EDITOR
    parts = ['''  <defs>
    <linearGradient id="window" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#2b2b2b"/>
      <stop offset="1" stop-color="#222222"/>
    </linearGradient>
    <radialGradient id="knobBody" cx="0.4" cy="0.3" r="0.8">
      <stop offset="0" stop-color="#4b4b4b"/>
      <stop offset="1" stop-color="#2a2a2a"/>
    </radialGradient>
    <linearGradient id="panel" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#303030"/>
      <stop offset="1" stop-color="#2a2a2a"/>
    </linearGradient>
    <mask id="editorHole">
      <rect width="853" height="600" fill="white"/>
      <rect x="{ex}" y="{ey}" width="{ew}" height="{eh}" fill="black"/>
    </mask>
  </defs>'''.format(ex=ex, ey=ey, ew=ew, eh=eh)]
    layer = []
    layer.append(f'<rect width="{WINDOW[0]}" height="{WINDOW[1]}" fill="url(#window)"/>')
    # Frame of the envelope editor, and its recessed well.
    layer.append(f'<rect x="{ex - 6}" y="{ey - 6}" width="{ew + 12}" height="{eh + 12}" rx="7" '
                 f'fill="#1b1b1b" stroke="{PANEL_EDGE}" stroke-width="1"/>')
    # Length column and its label.
    lx, ly, lw, lh, ls = LENGTH
    layer.append(f'<rect x="{lx - 4}" y="{ly - 24}" width="{lw + 8}" height="{8 * (lh + ls) + 18}" '
                 f'rx="7" fill="url(#panel)" stroke="{PANEL_EDGE}" stroke-width="1"/>')
    layer.append(text(lx + lw / 2, ly - 8, "BEATS", 11, TEXT_DIM, spacing=0.8))
    # Grid label, left of the grid selector.
    gx, gy, gw, gh = GRID
    layer.append(f'<rect x="{gx - 4}" y="{gy - 3}" width="{8 * gw + 8}" height="{gh + 6}" rx="6" '
                 f'fill="url(#panel)" stroke="{PANEL_EDGE}" stroke-width="1"/>')
    layer.append(text(gx - 12, gy + 14.5, "GRID", 11, TEXT_DIM, anchor="end", spacing=0.8))
    # One panel per target column below the editor, its label behind the selector's hot spot.
    for i, (name, colour, _) in enumerate(TARGETS):
        x = SELECTOR_X0 + SELECTOR_STEP * i
        px = x - 22
        width = 100 if i < 4 else 268
        layer.append(f'<rect x="{px}" y="348" width="{width}" height="210" rx="8" '
                     f'fill="url(#panel)" stroke="{PANEL_EDGE}" stroke-width="1"/>')
        cx = x + SELECTOR_SIZE[0] / 2
        layer.append(f'<circle cx="{cx}" cy="357" r="3.5" fill="{colour}"/>')
        layer.append(text(cx, 378, name, 11, colour, weight=700, spacing=1.4))
    for x, y, size, label, _ in KNOBS:
        layer.append(knob_body(x, y, size))
        # The small knobs sit two to a panel: their labels are set a little tighter.
        layer.append(text(x + size / 2, y + size + 13, label, 11, TEXT_DIM,
                          spacing=0.5 if size > 40 else 0.1))
    fx, fy, fw, fh = FILTER_VIEW
    layer.append(f'<rect x="{fx - 2}" y="{fy - 2}" width="{fw + 4}" height="{fh + 4}" rx="5" '
                 f'fill="#1b1b1b" stroke="{PANEL_EDGE}" stroke-width="1"/>')
    for k in range(1, 4):
        gxline = fx + fw * k / 4
        layer.append(f'<line x1="{gxline}" y1="{fy + 2}" x2="{gxline}" y2="{fy + fh - 2}" '
                     f'stroke="#ffffff" stroke-opacity="0.05"/>')
    layer.append(f'<line x1="{fx + 2}" y1="{fy + fh / 2}" x2="{fx + fw - 2}" y2="{fy + fh / 2}" '
                 f'stroke="#ffffff" stroke-opacity="0.06"/>')
    layer.append(text(fx + 4, fy + fh + 14, "LOW", 11, TEXT_DIM, anchor="start", spacing=0.5))
    layer.append(text(fx + fw / 2, fy + fh + 14, "FILTERS", 11, TEXT_DIM, spacing=0.5))
    layer.append(text(fx + fw - 4, fy + fh + 14, "HIGH", 11, TEXT_DIM, anchor="end", spacing=0.5))
    # Product name and maker.
    layer.append(text(18, 586, "Tarvel", 24, "#ececec", weight=800, anchor="start", spacing=-0.3))
    layer.append(text(103, 586, "envelope modulator", 11, TEXT_DIM, weight=500, anchor="start",
                      spacing=0.4))
    lx0, ly0, lw0, lh0 = LOGO
    layer.append(f'<rect x="{lx0 + 0.5}" y="{ly0 + 0.5}" width="{lw0 - 1}" height="{lh0 - 9}" rx="4" '
                 f'fill="none" stroke="#5a5a5a" stroke-width="1"/>')
    layer.append(text(lx0 + lw0 / 2, ly0 + 14.5, "DUNMARROW", 11, "#9a9a9a", weight=600,
                      spacing=0.0))
    parts.append('  <g mask="url(#editorHole)">\n    ' + "\n    ".join(layer) + "\n  </g>")
    write("background_alt", WINDOW[0], WINDOW[1], "\n".join(parts))


def titles():
    for (name, colour, (w, h)), file in zip(TARGETS, TITLE_FILES):
        body = text(0, h - 2.5, name, 11, colour, weight=700, anchor="start", spacing=0.3)
        write(file, w, h, body)


def selector_buttons():
    w, h = SELECTOR_SIZE
    write("envelope_off", w, h, "")
    write("envelope_on", w, h, f'<rect x="{w / 2 - 13}" y="{h - 6}" width="26" height="3" rx="1.5" '
                               f'fill="#f2f2f2"/>')
    write("btn_dunm_empty", LOGO[2], LOGO[3], "")


def pill_button(file_off, file_on, w, h, label, size):
    off = text(w / 2, h / 2 + size * 0.36, label, size, TEXT, weight=600)
    on = (f'<rect x="2.5" y="2.5" width="{w - 5}" height="{h - 5}" rx="{(h - 5) / 2}" fill="{LIGHT_PILL}"/>'
          + text(w / 2, h / 2 + size * 0.36, label, size, INK_DARK, weight=700))
    write(file_off, w, h, off)
    write(file_on, w, h, on)


def length_buttons():
    _, _, w, h, _ = LENGTH
    for k in range(1, 9):
        pill_button(f"envlength_{k}", f"envlength_{k}_active", w, h, str(k), 12)


def grid_buttons():
    _, _, w, h = GRID
    for label, file in zip(GRID_LABELS, GRID_FILES):
        pill_button(f"{file}_off", f"{file}_on", w, h, label, 11)


def contrast(foreground, background):
    """WCAG contrast ratio of two "#rrggbb" colours."""
    def luminance(colour):
        channels = [int(colour[i:i + 2], 16) / 255.0 for i in (1, 3, 5)]
        linear = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    lighter, darker = sorted((luminance(foreground), luminance(background)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


def check_label_contrast():
    # Every text in the artwork must stay readable: 4.5:1 against what it sits on.
    pairs = [(TEXT_DIM, BACKGROUND), (TEXT_DIM, PANEL), (TEXT, BACKGROUND), (TEXT, PANEL),
             (INK_DARK, LIGHT_PILL), ("#9a9a9a", BACKGROUND)]
    for foreground, background in pairs:
        ratio = contrast(foreground, background)
        assert ratio >= 4.5, f"{foreground} on {background} is only {ratio:.2f}:1"


if __name__ == "__main__":
    check_label_contrast()
    background()
    titles()
    selector_buttons()
    length_buttons()
    grid_buttons()
    count = len([f for f in os.listdir(PNG_DIR) if f.endswith(".png")])
    print(f"{count} images in {PNG_DIR}")
