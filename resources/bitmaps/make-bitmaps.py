#!/usr/bin/python3
"""Draws the toolkit's bitmap strips with ImageMagick: each frame is drawn 8
times larger on white and scaled down (anti-aliased), frames are stacked top
to bottom and written as 24-bit BMP. White is the transparent key of the
button strips (their top-left pixel). Run from this folder."""
import os
import subprocess
import tempfile

S = 8  # supersampling factor

ACCENT = "#3D7BD9"
ACCENT_HOT = "#5B95EC"
ACCENT_DOWN = "#2C5FAE"
DISABLED = "#C9CDD2"
OUTLINE = "#8C939C"
FRAME = "#9AA6B4"

def s(v):
    return v * S

def frame(path, w, h, draws):
    """draws: list of (fill, stroke, stroke_width, primitive) in 1x units;
    primitives take a function that scales numbers."""
    args = ["convert", "-size", f"{w * S}x{h * S}", "xc:white"]
    for fill, stroke, width, prim in draws:
        args += ["-fill", fill or "none", "-stroke", stroke or "none", "-strokewidth", str(width * S), "-draw", prim(s)]
    args += ["-filter", "Box", "-resize", f"{w}x{h}!", path]
    subprocess.run(args, check=True)

def strip(out, frames, w, h, tmp):
    paths = []
    for i, draws in enumerate(frames):
        p = os.path.join(tmp, f"{out}-{i}.png")
        frame(p, w, h, draws)
        paths.append(p)
    subprocess.run(["convert", *paths, "-append", "-type", "TrueColor", "-alpha", "off", f"BMP3:{out}"], check=True)

def circle(cx, cy, r):
    return lambda f: f"circle {f(cx)},{f(cy)} {f(cx + r)},{f(cy)}"

def rrect(x0, y0, x1, y1, rad):
    return lambda f: f"roundrectangle {f(x0)},{f(y0)} {f(x1)},{f(y1)} {f(rad)},{f(rad)}"

def rect(x0, y0, x1, y1):
    return lambda f: f"rectangle {f(x0)},{f(y0)} {f(x1)},{f(y1)}"

def poly(*pts):
    return lambda f: "polygon " + " ".join(f"{f(x)},{f(y)}" for x, y in pts)

def line(x0, y0, x1, y1):
    return lambda f: f"line {f(x0)},{f(y0)} {f(x1)},{f(y1)}"

def polyline(*pts):
    return lambda f: "polyline " + " ".join(f"{f(x)},{f(y)}" for x, y in pts)

STATES = ["normal", "hot", "pressed", "disabled"]

# 206: pause/resume, 32 x 28 frames; 0-3 running (pause bars), 4-7 paused (play).
def pause_frames():
    fills = {"normal": ACCENT, "hot": ACCENT_HOT, "pressed": ACCENT_DOWN, "disabled": DISABLED}
    frames = []
    for icon in ("pause", "play"):
        for st in STATES:
            d = 1 if st == "pressed" else 0
            draws = [(fills[st], None, 0, circle(16, 14 + d * 0.5, 11.5))]
            if st != "disabled":
                draws.insert(0, ("#DCE6F5", None, 0, circle(16, 14.8, 11.8)))  # soft shadow
            if icon == "pause":
                draws += [("white", None, 0, rrect(11.5, 8.5 + d * 0.5, 14.5, 19.5 + d * 0.5, 0.8)),
                          ("white", None, 0, rrect(17.5, 8.5 + d * 0.5, 20.5, 19.5 + d * 0.5, 0.8))]
            else:
                draws += [("white", None, 0, poly((13, 8 + d * 0.5), (13, 20 + d * 0.5), (22.5, 14 + d * 0.5)))]
            frames.append(draws)
    return frames

# 214: remove, 22 x 20 frames: a cross in a round badge.
def remove_frames():
    look = {"normal": ("#ECEEF1", "#6E7781"), "hot": ("#E5484D", "white"), "pressed": ("#BE3539", "white"),
            "disabled": ("#F3F4F6", "#C9CDD2")}
    frames = []
    for st in STATES:
        bg, fg = look[st]
        frames.append([(bg, None, 0, circle(11, 10, 8.5)),
                       (None, fg, 1.8, line(7.6, 6.6, 14.4, 13.4)),
                       (None, fg, 1.8, line(14.4, 6.6, 7.6, 13.4))])
    return frames

# 228: open folder, 22 x 20 frames.
def folder_frames():
    look = {"normal": (None, "#E9B949", "#D39B2A"), "hot": ("#E6EFFC", "#F2C14E", "#D9A02B"),
            "pressed": ("#CFDFF8", "#E3AE3C", "#C48A1E"), "disabled": (None, "#E3E5E8", "#CDD1D6")}
    frames = []
    for st in STATES:
        bg, body, tab = look[st]
        draws = []
        if bg:
            draws.append((bg, None, 0, rrect(1, 0.5, 21, 19.5, 3.5)))
        draws += [(tab, None, 0, rrect(4, 4.5, 10.5, 8.5, 1.2)),
                  (tab, None, 0, rrect(4, 6, 18, 15.5, 1.2)),
                  (body, None, 0, poly((5.5, 8.5), (19.5, 8.5), (17.5, 15.5), (4, 15.5)))]
        frames.append(draws)
    return frames

# 208: radio, 10 x 10 frames; 4-7 checked.
def radio_frames():
    rings = {"normal": (OUTLINE, "white"), "hot": (ACCENT, "#F1F6FE"), "pressed": (ACCENT_DOWN, "#DCE8FB"),
             "disabled": (DISABLED, "#F5F6F7")}
    frames = []
    for checked in (False, True):
        for st in STATES:
            ring, fill = rings[st]
            draws = [(fill, ring, 1, circle(5, 5, 4.2))]
            if checked:
                dot = DISABLED if st == "disabled" else (ACCENT_DOWN if st == "pressed" else ACCENT)
                draws.append((dot, None, 0, circle(5, 5, 2.2)))
            frames.append(draws)
    return frames

# 209: check box, 11 x 11 frames; 4-7 checked.
def check_frames():
    looks = {"normal": (OUTLINE, "white", ACCENT), "hot": (ACCENT, "#F1F6FE", ACCENT_HOT),
             "pressed": (ACCENT_DOWN, "#DCE8FB", ACCENT_DOWN), "disabled": (DISABLED, "#F5F6F7", DISABLED)}
    frames = []
    for checked in (False, True):
        for st in STATES:
            ring, fill, on = looks[st]
            if checked:
                draws = [(on, on, 1, rrect(1, 1, 10, 10, 2)),
                         (None, "white", 1.5, polyline((3, 5.6), (4.9, 7.5), (8.2, 3.6)))]
            else:
                draws = [(fill, ring, 1, rrect(1, 1, 10, 10, 2))]
            frames.append(draws)
    return frames

# 216: hours field, 38 x 13 frames: an edit box.
def field_frames():
    looks = {"normal": ("#A7AEB7", "white"), "hot": (ACCENT, "white"), "pressed": (ACCENT_DOWN, "#F1F6FE"),
             "disabled": ("#D5D8DC", "#F5F6F7")}
    return [[(fill, border, 1, rrect(0.8, 0.8, 37.2, 12.2, 2))] for border, fill in (looks[st] for st in STATES)]

# 217: share-ratio button, 38 x 13 frames: a drop-down button, arrow at the right.
def ratio_frames():
    looks = {"normal": ("#A7AEB7", "#F3F5F8", "#5E6670"), "hot": (ACCENT, "#EAF1FD", ACCENT),
             "pressed": (ACCENT_DOWN, "#D6E4FA", ACCENT_DOWN), "disabled": ("#D5D8DC", "#F7F8F9", "#C9CDD2")}
    frames = []
    for st in STATES:
        border, fill, arrow = looks[st]
        frames.append([(fill, border, 1, rrect(0.8, 0.8, 37.2, 12.2, 2)),
                       (None, border, 0.8, line(27.5, 2.5, 27.5, 10.5)),
                       (arrow, None, 0, poly((29.8, 5.2), (34.2, 5.2), (32, 8.2)))])
    return frames

# 213, 229, 230: progress strips, 16 x 27: rows of 9, head / to do / done.
def progress(out, light, dark, tmp):
    w, h = 16, 9
    def row(path, split):
        # split: columns < split are done, the rest to do; a soft edge at the split.
        todo = ["(", "-size", f"{w}x7", "gradient:#F7F8FA-#E4E7EB", ")"]
        if split <= 0:
            args = ["convert", *todo]
        elif split >= w:
            args = ["convert", "-size", f"{w}x7", f"gradient:{light}-{dark}"]
        else:
            args = ["convert", *todo, "(", "-size", f"{split}x7", f"gradient:{light}-{dark}", ")",
                    "-geometry", "+0+0", "-composite"]
        args += ["-bordercolor", FRAME, "-border", "0x1", "-crop", f"{w}x9+0+0", "+repage",
                 "-type", "TrueColor", path]
        subprocess.run(args, check=True)
    head = os.path.join(tmp, out + "-head.png")
    todo = os.path.join(tmp, out + "-todo.png")
    done = os.path.join(tmp, out + "-done.png")
    row(todo, 0)
    row(done, w)
    # The head: done on the left half with a bright edge, to do on the right.
    row(head, w // 2)
    subprocess.run(["convert", head, "-fill", "#FFFFFF80", "-draw", f"line {w // 2},1 {w // 2},7",
                    "-fill", f"{dark}", "-draw", f"line {w // 2 - 1},1 {w // 2 - 1},7", head], check=True)
    subprocess.run(["convert", head, todo, done, "-append", "-type", "TrueColor", "-alpha", "off", f"BMP3:{out}"],
                   check=True)

def main():
    with tempfile.TemporaryDirectory() as tmp:
        strip("pause_resume.bmp", pause_frames(), 32, 28, tmp)
        strip("remove.bmp", remove_frames(), 22, 20, tmp)
        strip("open_folder.bmp", folder_frames(), 22, 20, tmp)
        strip("radio.bmp", radio_frames(), 10, 10, tmp)
        strip("check_box.bmp", check_frames(), 11, 11, tmp)
        strip("hours_field.bmp", field_frames(), 38, 13, tmp)
        strip("ratio_button.bmp", ratio_frames(), 38, 13, tmp)
        progress("progress_downloading.bmp", "#8DBBF5", "#3D7BD9", tmp)
        progress("progress_finished.bmp", "#98DB8A", "#43A047", tmp)
        progress("progress_paused.bmp", "#F6D38A", "#D89A2B", tmp)

if __name__ == "__main__":
    main()
