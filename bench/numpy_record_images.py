#!/usr/bin/python3
"""The parameter images of one record with numpy, the anchor of the
benchmark BM_RecordImagesFused: the same twelve images from frames like
those of bench/instrument_bench.cpp (a leaf with noise on a dark
background), one whole-array float64 expression per image, rounded half to
even as the program rounds. Prints the median processor time per record in
ms (numpy runs on one thread; processor time is what a loaded machine
disturbs least), or with --seconds that time alone, in seconds.

    bench/numpy_record_images.py [--repetitions 15] [--seconds]

scripts/bench-ratios runs it in the same run as the benchmarks and divides
by what it measures. Without numpy (Debian's python3-numpy) it says so and
exits with status 3.
"""

import argparse
import sys
import time

try:
    import numpy as np
except ImportError:
    print("numpy not installed", file=sys.stderr)
    sys.exit(3)

H, W, FS = 480, 640, 1023.0
T = {k: (k * (int(FS) + 1)) // 256 for k in (1, 2, 5, 12, 25, 254)}


def frames():
    rng = np.random.default_rng(1)
    y, x = np.mgrid[0:H, 0:W]
    leaf = ((x - 320) / 250.0) ** 2 + ((y - 240) / 190.0) ** 2 < 1

    def px(inside, outside):
        v = np.where(leaf, inside, outside) + rng.normal(0, 6, (H, W))
        return np.clip(v, 0, 1023).astype(np.uint16)

    return dict(Fo=px(150, 10), Fm=px(750, 12), F=px(280, 11), Fmp=px(480, 12), red=px(120, 300), nir=px(700, 320))


def box3_mean(m):
    """Truncated 3 x 3 mean with the window clipped at the borders."""
    h, w = m.shape
    p = np.pad(m.astype(np.int64), 1)
    ones = np.pad(np.ones_like(m, dtype=np.int64), 1)
    s = sum(p[1 + dy:1 + dy + h, 1 + dx:1 + dx + w] for dy in (-1, 0, 1) for dx in (-1, 0, 1))
    n = sum(ones[1 + dy:1 + dy + h, 1 + dx:1 + dx + w] for dy in (-1, 0, 1) for dx in (-1, 0, 1))
    return s // n


def yield_image(mask, f, fm):
    fm = fm.astype(np.float64)
    e = fm - f
    keep = (fm < T[254]) & (fm > T[5]) & (e > T[1])
    if mask[239:242, 319:322].astype(np.int64).sum() // 9 != 0:
        keep &= (mask > T[12]) & (box3_mean(mask) > T[12])
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.rint(np.where(keep, e * FS / fm, 0)).astype(np.uint16)


def record_images(fr):
    fo, fm, f, fmp = (fr[k].astype(np.float64) for k in ("Fo", "Fm", "F", "Fmp"))
    red, nir = fr["red"].astype(np.float64), fr["nir"].astype(np.float64)
    out = {}
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        out["FvFm"] = yield_image(fr["Fm"], fr["Fo"], fr["Fm"])
        y = yield_image(fr["Fm"], fr["F"], fr["Fmp"]).astype(np.float64)
        out["YII"] = y
        npq = np.where(fmp > T[5], np.where(fm - fmp > T[2], (fm - fmp) * FS / (4 * fmp), 0),
                       np.where(fm > T[25], FS, 0))
        npq = np.rint(np.clip(npq, 0, 65535))
        out["NPQ"] = npq
        n = (fm - fo) * fmp + fo * fm
        p = fo * fm * fmp
        fos = np.where((fm != 0) & (fmp != 0) & (n > 0) & (p < FS * n), np.rint(p / n), fo)
        out["FoStr"] = fos
        lit = (fm > T[12]) & (fmp > T[5])
        opened = fmp - fos
        out["qN"] = np.rint(np.where(lit & (fo < fm) & (opened > T[2]),
                                     np.clip(FS - opened * FS / (fm - fo), 0, FS), 0))
        qp = np.where(lit, np.where(opened > T[2], np.where(fmp - f > T[2], np.minimum((fmp - f) * FS / opened, FS), 0), 0), 0)
        out["qP"] = np.rint(qp)
        ql = np.where(f != 0, np.where(fos < f, qp * fos / f, qp), 0)
        out["qL"] = np.rint(ql)
        d = np.where(fo != 0, npq * 4 + FS + (fm - fo) * ql / fo, 0)
        yno = np.where(lit, np.where(d > 0, np.minimum(np.rint(FS * FS / d), FS), 0), FS)
        out["YNO"] = yno
        out["YNPQ"] = np.maximum(0, FS - y - yno)
        a = np.rint(np.where((red != 0) & (red < nir) & (nir > 15), (nir - red) * FS / nir, 0))
        out["absorptivity"] = a
        out["ETR"] = np.rint(np.clip(y * a * (300 / (2 * 50 * FS)), 0, 65535))
        ref = round(FS * 0.75)
        out["inhibition"] = np.rint(np.where(ref - y > 0, (ref - y) * FS / ref, 0))
        return {k: v.astype(np.uint16) for k, v in out.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repetitions", type=int, default=15)
    parser.add_argument("--seconds", action="store_true", help="print the median in seconds, nothing else")
    args = parser.parse_args()
    fr = frames()
    record_images(fr)  # warm
    times = []
    for _ in range(args.repetitions):
        t0 = time.process_time()
        record_images(fr)
        times.append(time.process_time() - t0)
    times.sort()
    median = times[len(times) // 2]
    if args.seconds:
        print("%.6f" % median)
    else:
        print("numpy, all parameter images of a record: %.1f ms (median of %d)" % (1e3 * median, len(times)))


if __name__ == "__main__":
    main()
