#!/usr/bin/env python3
"""An independent reader of ".xzvk" record files, standard library only.

It reads the whole file (head, header, frames, records, markers, AOIs,
series, herbicide entries) and lists every value it holds. With --check it
runs the C++ sample writer, reads the file it made and compares every value
with the list the writer gave beside it.

Usage:
  record_file_reader.py FILE.xzvk            print the values as JSON
  record_file_reader.py --check GENERATOR    run GENERATOR, compare, exit 1 on any difference
"""

import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib
from fractions import Fraction

FRAME16_BYTES = 2 * 307201
SERIES_BYTES = 32106
AOI_CLASSES = ("TBRec", "TBEli", "TBCir", "TBPoly")


class Damage(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def at_end(self):
        return self.pos >= len(self.data)

    def take(self, n):
        if self.pos + n > len(self.data):
            raise Damage("data end at byte %d" % self.pos)
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def tag(self):
        return self.take(1)[0]

    def integer(self):
        t = self.tag()
        sizes = {2: "<b", 3: "<h", 4: "<i"}
        if t not in sizes:
            raise Damage("tag %d is no integer at byte %d" % (t, self.pos - 1))
        fmt = sizes[t]
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def real(self):
        t = self.tag()
        if t == 5:
            return extended(self.take(10))
        if t == 21:
            return struct.unpack("<d", self.take(8))[0]
        if t == 19:
            return float(struct.unpack("<q", self.take(8))[0])
        if t in (2, 3, 4):
            self.pos -= 1
            return float(self.integer())
        raise Damage("tag %d is no float at byte %d" % (t, self.pos - 1))

    def text(self):
        t = self.tag()
        if t == 6:
            return self.take(self.take(1)[0]).decode("cp1252")
        if t == 12:
            return self.take(struct.unpack("<I", self.take(4))[0]).decode("cp1252")
        if t == 18:
            n = struct.unpack("<I", self.take(4))[0]
            return self.take(2 * n).decode("utf-16-le")
        if t == 20:
            return self.take(struct.unpack("<I", self.take(4))[0]).decode("utf-8")
        raise Damage("tag %d is no text at byte %d" % (t, self.pos - 1))

    def raw_byte(self):
        return self.take(1)[0]


def extended(b):
    """The double nearest to an 80-bit extended real."""
    significand = int.from_bytes(b[:8], "little")
    se = int.from_bytes(b[8:], "little")
    sign = -1.0 if se & 0x8000 else 1.0
    exponent = se & 0x7FFF
    if exponent == 0x7FFF:
        return sign * math.inf if (significand << 1) & ((1 << 64) - 1) == 0 else math.nan
    if significand == 0:
        return math.copysign(0.0, sign)
    # Exact value, then one correctly rounded conversion.
    value = Fraction(significand) * Fraction(2) ** (exponent - 16383 - 63)
    try:
        return sign * float(value)
    except OverflowError:
        return sign * math.inf


def short_string(block, at, capacity):
    n = block[at]
    if n > capacity:
        raise Damage("short string of %d in a field of %d" % (n, capacity))
    return block[at + 1:at + 1 + n].decode("cp1252")


def series(block):
    current, channel, offset, factor = struct.unpack_from("<iddd", block, 0)
    interval, last = struct.unpack_from("<di", block, 94)
    return {
        "kind": "Kinetic", "currentRaw": current, "channel": channel, "offset": offset, "factor": factor,
        "name": short_string(block, 28, 32), "unit": short_string(block, 61, 10),
        "date": short_string(block, 72, 10), "time": short_string(block, 83, 10),
        "interval": interval, "lastIndex": last,
        "samples": list(struct.unpack_from("<8000i", block, 106)),
    }


def read_file(path):
    data = zlib.decompressobj(15)
    with open(path, "rb") as f:
        plain = data.decompress(f.read())
    if not data.eof:
        raise Damage("the zlib stream does not end")
    r = Reader(plain)
    out = {"head": [r.text(), r.text(), r.text(), r.text()]}
    if out["head"][0] != "Vovozuzi":
        raise Damage("no signature")
    h = {"Typ": r.raw_byte(), "Anz": r.integer(), "PARmin": r.integer(), "PARmax": r.integer(),
         "Date": r.text(), "Time": r.text()}
    comment = r.text()
    h["Settings"] = ""
    if "_wS_" in comment:
        comment = comment[:-4]
        h["Settings"] = r.text()
    h["Comment"] = comment
    h["log_tau"] = r.integer()
    h["t_Faktor"] = r.raw_byte()
    h["frames"] = [zlib.crc32(r.take(FRAME16_BYTES)) for _ in range(4)]
    out["header"] = h
    records = []
    for _ in range(h["Anz"]):
        rec = {"Date": r.text(), "Time": r.text(), "No": r.integer(), "PAR": r.integer(),
               "FmStr_corr": [r.real() for _ in range(101)]}
        rec["F"] = zlib.crc32(r.take(FRAME16_BYTES))
        rec["Fm"] = zlib.crc32(r.take(FRAME16_BYTES))
        records.append(rec)
    out["records"] = records
    items = []
    while not r.at_end():
        name = r.text()
        if name == "Kinetic":
            items.append(series(r.take(SERIES_BYTES)))
        elif name == "TMarker":
            items.append({"kind": "TMarker", "Position": r.real(), "Text": r.text()})
        elif name == "TWeed":
            r.text()  # the class name once more
            version = r.text()
            weed = {"kind": "TWeed", "version": version}
            weed["sampleNo"] = str(r.integer()) if float(version) < 1.1 else r.text()
            weed["gpsLa"] = r.real()
            weed["gpsLo"] = r.real()
            weed["texts"] = [r.text() for _ in range(10)]
            weed["dosis"] = r.real()
            weed["units"] = r.text()
            weed["DAT"] = 3 if version == "1.00" else r.integer()
            items.append(weed)
        elif name in AOI_CLASSES:
            n = r.integer()
            if not 0 <= n <= 100:
                raise Damage("AOI of %d points" % n)
            items.append({"kind": name, "points": [[r.integer(), r.integer()] for _ in range(n)]})
        else:
            raise Damage("unknown entry %r" % name)
    out["items"] = items
    return out


def differences(want, got, where="file"):
    if isinstance(want, dict) and isinstance(got, dict):
        found = []
        for k in sorted(set(want) | set(got)):
            if k not in want or k not in got:
                found.append("%s.%s: only in %s" % (where, k, "the writer's list" if k in want else "the file"))
            else:
                found += differences(want[k], got[k], "%s.%s" % (where, k))
        return found
    if isinstance(want, list) and isinstance(got, list):
        if len(want) != len(got):
            return ["%s: %d values listed, %d in the file" % (where, len(want), len(got))]
        found = []
        for i, (a, b) in enumerate(zip(want, got)):
            found += differences(a, b, "%s[%d]" % (where, i))
        return found
    if isinstance(want, float) or isinstance(got, float):
        same = float(want) == float(got) and math.copysign(1, float(want)) == math.copysign(1, float(got))
        return [] if same else ["%s: %r listed, %r in the file" % (where, want, got)]
    return [] if want == got else ["%s: %r listed, %r in the file" % (where, want, got)]


def check(generator):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "sample.xzvk")
        listing = os.path.join(d, "sample.json")
        subprocess.run([generator, path, listing], check=True)
        with open(listing, encoding="utf-8") as f:
            want = json.load(f)
        got = read_file(path)
    found = differences(want, got)
    for line in found[:50]:
        print(line)
    if found:
        print("%d differences" % len(found))
        return 1
    print("The Python reader agrees with the writer on every value (%d records, %d entries)."
          % (len(got["records"]), len(got["items"])))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        return check(argv[2])
    if len(argv) == 2:
        json.dump(read_file(argv[1]), sys.stdout, ensure_ascii=False, indent=1)
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
