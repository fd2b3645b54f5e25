#!/usr/bin/env python3
"""The program on a real X server: run inside xvfb-run.

    xvfb_check.py SKYLACE GRAB_DIR

Starts SKYLACE with a fresh HOME whose last folder holds a few generated
photos, waits for its window titled "Skylace", checks that a second start
for the same user exits with 0 and brings up no second window, keeps a
screenshot as GRAB_DIR/xvfb-skylace.png, sends the Quit shortcut and expects
the first instance to exit with 0.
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


def xwd_to_png(xwd, path):
    """A 24/32-bit TrueColor XWD dump of the root window as a PNG."""
    fields = struct.unpack(">25I", xwd[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32) or bytes_per_line < 4 * width:
        return False
    data = xwd[header_size + 12 * ncolors:]
    order = "<" if byte_order == 0 else ">"

    def pixel(x, y):
        (value,) = struct.unpack_from(order + "I", data, y * bytes_per_line + 4 * x)
        return ((value >> 16) & 255, (value >> 8) & 255, value & 255)

    with open(path, "wb") as f:
        f.write(png_bytes(width, height, pixel))
    return True


def main():
    if len(sys.argv) != 3:
        fail("usage: xvfb_check.py SKYLACE GRAB_DIR")
    program, grabs = sys.argv[1], sys.argv[2]
    if not os.environ.get("DISPLAY"):
        fail("no DISPLAY: run this inside xvfb-run")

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
        dump = subprocess.run(["xwd", "-root", "-silent"], capture_output=True)
        if dump.returncode == 0 and not xwd_to_png(dump.stdout, os.path.join(grabs, "xvfb-skylace.png")):
            with open(os.path.join(grabs, "xvfb-skylace.xwd"), "wb") as f:
                f.write(dump.stdout)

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
    print("xvfb check: window shown, second start refused, Quit ended the program with 0")


if __name__ == "__main__":
    main()
