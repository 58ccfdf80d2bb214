#!/usr/bin/env python3
"""Makes the example data set: a day out around Lake Bled, Slovenia.

    python3 examples/generate.py [outdir]      (default: the folder of this script)

Writes, deterministically (fixed seed, no clock, no network):
  gpx/     three GPX track logs of 15 June 2024 (UTC times): a walk round the
           lake in the morning, a climb to a viewpoint after a 25-minute coffee
           stop (a short gap that geostamp bridges), and, after a drive and a
           three-hour gap, a walk through a gorge; waypoints in two of them.
  photos/  eight small JPEG pictures with EXIF data (APP1 first, both TIFF
           byte orders). The camera clock was set to local summer time (UTC+2)
           and runs 43 s fast, so camera time = UTC + 7243 s. IMG_0100.jpg shows
           the station clock at 07:58:20 UTC: the picture whose true time is known.
  waypoints.txt  a plain list of named points for markconv.

Only the Python standard library is used; the JPEG encoder below writes
baseline grey-scale pictures whose 8x8 blocks are flat (DC coefficients only).
"""

import math
import os
import random
import struct
import sys
from datetime import datetime, timedelta, timezone

DAY = datetime(2024, 6, 15, tzinfo=timezone.utc)
CAMERA_AHEAD_S = 7243  # camera time - UTC: summer time (+2 h) and 43 s fast
EARTH_M_PER_DEG_LAT = 111_132.0


def utc(hms):
    h, m, s = (int(x) for x in hms.split(":"))
    return DAY + timedelta(hours=h, minutes=m, seconds=s)


# ---------------------------------------------------------------- tracks --

def lake_loop(rng, start, end, step_s):
    """Walk once round Lake Bled (an ellipse), clockwise from the west shore."""
    pts = []
    n = int((end - start).total_seconds() // step_s) + 1
    for i in range(n):
        f = i / (n - 1)
        a = math.pi + 2 * math.pi * f
        lat = 46.3628 + 0.0062 * math.sin(-a) + rng.gauss(0, 0.00002)
        lon = 14.0945 + 0.0118 * math.cos(-a) + rng.gauss(0, 0.00002)
        ele = 478.0 + 3.0 * math.sin(3 * a) + rng.gauss(0, 0.4)
        pts.append((lat, lon, ele, start + timedelta(seconds=i * step_s)))
    return pts


def out_and_back(rng, start, end, step_s, a, b, ele_a, ele_b):
    """Walk from a to b and back again, climbing from ele_a to ele_b."""
    pts = []
    n = int((end - start).total_seconds() // step_s) + 1
    for i in range(n):
        f = i / (n - 1)
        g = 2 * f if f <= 0.5 else 2 - 2 * f  # 0 -> 1 -> 0
        wiggle = 0.0004 * math.sin(9 * math.pi * g)
        lat = a[0] + (b[0] - a[0]) * g + wiggle + rng.gauss(0, 0.00002)
        lon = a[1] + (b[1] - a[1]) * g - wiggle + rng.gauss(0, 0.00002)
        ele = ele_a + (ele_b - ele_a) * (g ** 1.5) + rng.gauss(0, 0.5)
        pts.append((lat, lon, ele, start + timedelta(seconds=i * step_s)))
    return pts


def gpx_time(t):
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")


def write_gpx(path, name, segments, waypoints):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<gpx version="1.1" creator="Solvane example generator"'
        ' xmlns="http://www.topografix.com/GPX/1/1">',
        f'  <metadata><name>{name}</name></metadata>',
    ]
    for lat, lon, ele, wname in waypoints:
        lines.append(f'  <wpt lat="{lat:.6f}" lon="{lon:.6f}">')
        lines.append(f'    <ele>{ele:.1f}</ele>')
        lines.append(f'    <name>{wname}</name>')
        lines.append('  </wpt>')
    lines.append('  <trk>')
    lines.append(f'    <name>{name}</name>')
    for seg in segments:
        lines.append('    <trkseg>')
        for lat, lon, ele, t in seg:
            lines.append(f'      <trkpt lat="{lat:.7f}" lon="{lon:.7f}">')
            lines.append(f'        <ele>{ele:.1f}</ele>')
            lines.append(f'        <time>{gpx_time(t)}</time>')
            lines.append('      </trkpt>')
        lines.append('    </trkseg>')
    lines.append('  </trk>')
    lines.append('</gpx>')
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


# ------------------------------------------------------------------ JPEG --

def _huffman_codes(bits, values):
    """Canonical Huffman codes (JPEG Annex C) as {value: (code, length)}."""
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


# DC table: the twelve difference categories, all with 4-bit codes.
DC_BITS = [0, 0, 0, 12] + [0] * 12
DC_VALUES = list(range(12))
# AC table: only end-of-block is ever coded, since every block is flat.
AC_BITS = [1] + [0] * 15
AC_VALUES = [0x00]


class _BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((code >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0x00)  # byte stuffing
                self.acc = 0
                self.n = 0

    def flush(self):
        while self.n:
            self.put(1, 1)  # pad with one-bits
        return bytes(self.out)


def jpeg_scan(width, height, shade):
    """Entropy-coded data of a grey picture; shade(bx, by) gives 0..255 per block."""
    dc = _huffman_codes(DC_BITS, DC_VALUES)
    ac = _huffman_codes(AC_BITS, AC_VALUES)
    w = _BitWriter()
    prev = 0
    for by in range((height + 7) // 8):
        for bx in range((width + 7) // 8):
            # Quantiser 1: the DC coefficient of a flat block is 8 * (level - 128).
            value = 8 * (int(shade(bx, by)) - 128)
            diff = value - prev
            prev = value
            cat = 0 if diff == 0 else abs(diff).bit_length()
            w.put(*dc[cat])
            if cat:
                bits = diff if diff > 0 else diff + (1 << cat) - 1
                w.put(bits, cat)
            w.put(*ac[0x00])
    return w.flush()


def segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def tiff_block(order, ifd0, exif):
    """A TIFF structure with IFD0 and an Exif IFD.

    ifd0 and exif are lists of (tag, type, value); type 2 values are str,
    3 and 4 are int, 7 is bytes. Offsets count from the TIFF header."""
    e = "<" if order == "II" else ">"
    sizes = {2: 1, 3: 2, 4: 4, 7: 1}

    def ifd_size(entries):
        return 2 + 12 * len(entries) + 4

    def payload(t, v):
        if t == 2:
            return v.encode("latin-1") + b"\0"
        if t == 7:
            return v
        return struct.pack(e + ("H" if t == 3 else "I"), v)

    ifd0 = sorted(ifd0 + [(0x8769, 4, 0)])
    exif = sorted(exif)
    ifd0_off = 8
    exif_off = ifd0_off + ifd_size(ifd0)
    data_off = exif_off + ifd_size(exif)
    data = bytearray()

    def build(entries, next_ifd):
        nonlocal data
        out = bytearray(struct.pack(e + "H", len(entries)))
        for tag, t, v in entries:
            if tag == 0x8769:
                v = exif_off
            raw = payload(t, v)
            count = len(raw) // sizes[t]
            if len(raw) <= 4:
                field = raw + b"\0" * (4 - len(raw))  # left-justified in the field
            else:
                field = struct.pack(e + "I", data_off + len(data))
                data += raw
                if len(data) % 2:
                    data += b"\0"
            out += struct.pack(e + "HHI", tag, t, count) + field
        out += struct.pack(e + "I", next_ifd)
        return out

    head = (b"II*\0" if order == "II" else b"MM\0*") + struct.pack(e + "I", ifd0_off)
    body0 = build(ifd0, 0)
    bodyx = build(exif, 0)
    return head + body0 + bodyx + bytes(data)


def write_jpeg(path, order, width, height, camera_time, model, description,
               comment, shade):
    ifd0 = [
        (0x010F, 2, "Solvane"),
        (0x0110, 2, model),
        (0x010E, 2, description),
    ]
    size_type = 3 if order == "MM" else 4  # SHORT in one byte order, LONG in the other
    exif = [
        (0x9003, 2, camera_time),
        (0xA002, size_type, width),
        (0xA003, size_type, height),
        (0x9286, 7, b"ASCII\0\0\0" + comment.encode("ascii")),
    ]
    app1 = b"Exif\0\0" + tiff_block(order, ifd0, exif)
    dqt = bytes([0x00]) + bytes([1] * 64)
    sof = struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0])
    dht = (bytes([0x00]) + bytes(DC_BITS) + bytes(DC_VALUES)
           + bytes([0x10]) + bytes(AC_BITS) + bytes(AC_VALUES))
    sos = bytes([1, 1, 0x00, 0, 63, 0])
    jpeg = (b"\xFF\xD8" + segment(0xE1, app1) + segment(0xDB, dqt)
            + segment(0xC0, sof) + segment(0xC4, dht) + segment(0xDA, sos)
            + jpeg_scan(width, height, shade) + b"\xFF\xD9")
    with open(path, "wb") as f:
        f.write(jpeg)


# ------------------------------------------------------------------ main --

PHOTOS = [
    # file, true UTC time, description, comment, byte order
    ("IMG_0100.jpg", "07:58:20", "Station clock showing 07:58:20 UTC",
     "True time known: compare with the camera clock", "II"),
    ("IMG_0101.jpg", "08:20:00", "Bled Castle across the lake from the north shore",
     "Morning walk", "II"),
    ("IMG_0102.jpg", "09:10:30", "Church island from the south shore",
     "Morning walk", "MM"),
    ("IMG_0103.jpg", "09:40:00", "Coffee stop by the lake",
     "Receiver switched off", "II"),
    ("IMG_0104.jpg", "10:45:12", "View from the Osojnica viewpoint",
     "The climb", "MM"),
    ("IMG_0105.jpg", "12:30:00", "Lunch in town",
     "No track: three-hour gap", "II"),
    ("IMG_0106.jpg", "15:05:00", "Wooden walkway in the Vintgar gorge",
     "Afternoon walk", "MM"),
    ("IMG_0107.jpg", "19:00:00", "Sunset, back at the hotel",
     "After the last track", "II"),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(20240615)
    os.makedirs(os.path.join(out, "gpx"), exist_ok=True)
    os.makedirs(os.path.join(out, "photos"), exist_ok=True)

    loop = lake_loop(rng, utc("08:00:00"), utc("09:30:00"), 5)
    half = len(loop) // 2
    write_gpx(os.path.join(out, "gpx", "2024-06-15-lake.gpx"), "Round Lake Bled",
              [loop[:half], loop[half:]],
              [(46.369800, 14.100600, 604.0, "Bled Castle"),
               (46.361900, 14.090300, 480.0, "Church island")])

    west_shore = (46.36280, 14.08270)
    viewpoint = (46.35590, 14.07640)
    climb = out_and_back(rng, utc("09:55:00"), utc("11:20:00"), 5,
                         west_shore, viewpoint, 478.0, 681.0)
    write_gpx(os.path.join(out, "gpx", "2024-06-15-osojnica.gpx"), "Osojnica viewpoint",
              [climb], [])

    gorge_in = (46.39110, 14.08500)
    gorge_out = (46.40020, 14.09330)
    gorge = out_and_back(rng, utc("14:30:00"), utc("15:40:00"), 2,
                         gorge_in, gorge_out, 572.0, 598.0)
    write_gpx(os.path.join(out, "gpx", "2024-06-15-vintgar.gpx"), "Vintgar gorge",
              [gorge], [(46.391100, 14.085000, 572.0, "Vintgar entrance")])

    for k, (name, true_time, desc, comment, order) in enumerate(PHOTOS):
        camera = utc(true_time) + timedelta(seconds=CAMERA_AHEAD_S)
        camera_text = camera.strftime("%Y:%m:%d %H:%M:%S")
        write_jpeg(os.path.join(out, "photos", name), order, 64, 48, camera_text,
                   "Solvane DemoCam 1", desc, comment,
                   lambda bx, by, k=k: 40 + (bx * 23 + by * 17 + k * 29) % 180)

    with open(os.path.join(out, "waypoints.txt"), "w", newline="\n") as f:
        f.write("# latitude longitude elevation name: places of the day out\n")
        f.write('46.369800 14.100600 604 "Bled Castle"\n')
        f.write('46.361900 14.090300 480 "Church island"\n')
        f.write('46.355900 14.076400 681 "Osojnica viewpoint"\n')
        f.write('46.391100 14.085000 unknown "Vintgar gorge, entrance"\n')
        f.write('46.366500 14.114200 475 "Hotel"\n')


if __name__ == "__main__":
    main()
