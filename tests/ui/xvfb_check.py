#!/usr/bin/env python3
"""The program on a real X server: run inside xvfb-run, whose Xvfb keeps its
screen in FB_DIR (its -fbdir option).

    xvfb-run -s "-screen 0 WxHx24 -fbdir FB_DIR" xvfb_check.py SKYLACE GRAB_DIR FB_DIR

Starts SKYLACE with a fresh HOME whose last folder holds a few generated
photos, waits for its window titled "Skylace", checks that a second start
for the same user exits with 0 and brings up no second window, keeps a
screenshot as GRAB_DIR/xvfb-skylace.png and checks pixels of the window in
it (the dark background inside, the screen's black just outside, the Next
button's frame in its colour), sends the Quit shortcut and expects the first
instance to exit with 0.

The screenshot is read from the screen file Xvfb itself keeps (FB_DIR/
Xvfb_screen0, an XWD image whose header describes its own pixels): a dump
through the X protocol (xwd -root) of a 24-bit screen comes back with three
bytes per pixel under a header that announces four.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TITLE = "Skylace"
# The window's background and the default button's frame (the style sheet's
# #222222 and #00BB9E), and the bare screen around the window.
BACKGROUND = (0x22, 0x22, 0x22)
DEFAULT_FRAME = (0x00, 0xBB, 0x9E)
SCREEN = (0, 0, 0)


def fail(message):
    print("xvfb check: " + message, file=sys.stderr)
    sys.exit(1)


def png_bytes(width, height, pixel):
    """An 8-bit RGB PNG whose pixel (x, y) is pixel(x, y)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows)))
            + chunk(b"IEND", b""))


def write_photos(folder, count):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        data = png_bytes(240, 180, lambda x, y, i=i: ((x + 40 * i) % 256, y % 256, (x * y // 64 + 60 * i) % 256))
        with open(os.path.join(folder, "photo%02d.png" % i), "wb") as f:
            f.write(data)


def visible_windows():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % TITLE],
                         capture_output=True, text=True)
    return [w for w in out.stdout.split() if w]


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return condition()


class Screen:
    """A TrueColor XWD image (24 or 32 bits per pixel) read as RGB pixels."""

    def __init__(self, xwd):
        fields = struct.unpack(">25I", xwd[:100])
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, self.bytes_per_line = fields[7], fields[11], fields[12]
        masks, ncolors = fields[14:17], fields[19]
        if bits_per_pixel not in (24, 32) or self.bytes_per_line < bits_per_pixel // 8 * self.width:
            raise ValueError("unexpected XWD layout: %d bits per pixel, %d bytes per line"
                             % (bits_per_pixel, self.bytes_per_line))
        self.step = bits_per_pixel // 8
        self.order = "little" if byte_order == 0 else "big"
        self.shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
        self.data = xwd[header_size + 12 * ncolors:]
        if len(self.data) < self.bytes_per_line * self.height:
            raise ValueError("the XWD image is cut short")

    def pixel(self, x, y):
        start = y * self.bytes_per_line + self.step * x
        value = int.from_bytes(self.data[start:start + self.step], self.order)
        return tuple((value >> shift) & 255 for shift in self.shifts)

    def write_png(self, path):
        with open(path, "wb") as f:
            f.write(png_bytes(self.width, self.height, self.pixel))


def window_geometry(window):
    """(x, y, width, height) of a window, from xdotool."""
    out = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True).stdout
    position = size = None
    for line in out.splitlines():
        words = line.split()
        if words[:1] == ["Position:"]:
            position = [int(v) for v in words[1].split(",")]
        elif words[:1] == ["Geometry:"]:
            size = [int(v) for v in words[1].split("x")]
    if position is None or size is None:
        fail("no geometry for window %s: %r" % (window, out))
    return position[0], position[1], size[0], size[1]


def check_pixels(screen, geometry):
    """The window in the screenshot: its extent, background and Next button."""
    x, y, width, height = geometry
    middle = y + height // 2
    # Right width: the window's own background reaches its edges, the bare
    # screen begins right after them.
    expected = [
        ("background near the left edge", (x + 2, y + height - 40), BACKGROUND),
        ("background near the right edge", (x + width - 3, middle), BACKGROUND),
        ("screen left of the window", (x - 2, middle), SCREEN),
        ("screen right of the window", (x + width + 1, middle), SCREEN),
        ("background of the empty grid", (x + width - 40, y + height // 2), BACKGROUND),
    ]
    for name, (px, py), colour in expected:
        if not (0 <= px < screen.width and 0 <= py < screen.height):
            fail("%s lies off the screen at (%d, %d)" % (name, px, py))
        found = screen.pixel(px, py)
        if found != colour:
            fail("%s at (%d, %d) is #%02X%02X%02X, not #%02X%02X%02X" % ((name, px, py) + found + colour))
    # The Next button sits at the bottom right; as the default button it is
    # framed in the style sheet's green.
    frame = 0
    for py in range(y + height - 80, y + height):
        for px in range(x + width - 240, x + width):
            frame += screen.pixel(px, py) == DEFAULT_FRAME
    if frame < 100:
        fail("the Next button's frame (#%02X%02X%02X) shows in %d pixels only" % (DEFAULT_FRAME + (frame,)))


def main():
    if len(sys.argv) != 4:
        fail("usage: xvfb_check.py SKYLACE GRAB_DIR FB_DIR")
    program, grabs, framebuffer = sys.argv[1], sys.argv[2], os.path.join(sys.argv[3], "Xvfb_screen0")
    if not os.environ.get("DISPLAY"):
        fail("no DISPLAY: run this inside xvfb-run")
    if not os.path.isfile(framebuffer):
        fail("no %s: run Xvfb with -fbdir %s" % (framebuffer, sys.argv[3]))

    home = tempfile.mkdtemp(prefix="skylace-xvfb-")
    photos = os.path.join(home, "photos")
    write_photos(photos, 3)
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "run"),
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    settings = os.path.join(env["XDG_DATA_HOME"], "skylace")
    os.makedirs(settings)
    with open(os.path.join(settings, "VtSettings.ini"), "w") as f:
        f.write("[app]\nlastOpenDir=%s\n" % photos)

    first = subprocess.Popen([program], env=env)
    try:
        windows = wait_for(visible_windows, 30)
        if not windows:
            fail("no window titled %r appeared" % TITLE)
        if len(windows) != 1:
            fail("%d windows titled %r" % (len(windows), TITLE))
        if first.poll() is not None:
            fail("the program ended early with %d" % first.returncode)

        second = subprocess.run([program], env=env, timeout=30)
        if second.returncode != 0:
            fail("the second start exited with %d" % second.returncode)
        time.sleep(0.5)
        if len(visible_windows()) != 1:
            fail("the second start brought up a window")

        # Let the grid show the photos before the screenshot.
        time.sleep(1.5)
        os.makedirs(grabs, exist_ok=True)
        with open(framebuffer, "rb") as f:
            try:
                screen = Screen(f.read())
            except ValueError as error:
                fail("cannot read the screen: %s" % error)
        screen.write_png(os.path.join(grabs, "xvfb-skylace.png"))
        check_pixels(screen, window_geometry(windows[0]))

        window = windows[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], check=True, timeout=10)
        try:
            code = first.wait(timeout=20)
        except subprocess.TimeoutExpired:
            fail("the Quit shortcut did not end the program")
        if code != 0:
            fail("the program exited with %d after Quit" % code)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
        shutil.rmtree(home, ignore_errors=True)
    print("xvfb check: window shown and painted, second start refused, Quit ended the program with 0")


if __name__ == "__main__":
    main()
