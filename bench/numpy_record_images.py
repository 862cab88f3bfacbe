#!/usr/bin/python3
"""The parameter images of one record with numpy, the anchor of the
benchmark BM_RecordImagesFused: the same twelve images from frames like
those of bench/instrument_bench.cpp (a leaf with noise on a dark
background), written as a numpy user writes them well: whole-array
operations into arrays made once, each quotient computed only where it is
kept (np.divide with where=), the mask of both yield images worked out once
and its 3 x 3 mean taken from cumulative sums; in float64 and rounded half
to even as the program rounds, so that every pixel is the program's. Prints
the median processor time per record in ms (numpy runs on one thread;
processor time is what a loaded machine disturbs least), or with --seconds
that time alone, in seconds.

    bench/numpy_record_images.py [--repetitions 15] [--seconds] [--check TOOL]

--check TOOL first hands the frames to TOOL (zovo_record_images, built with
zovo_bench), which makes the images with the program's routine, and stops
with status 4 unless every pixel of the twelve images is the same.

scripts/bench-ratios runs it in the same run as the benchmarks and divides
by what it measures. Without numpy (Debian's python3-numpy) it says so and
exits with status 3.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

try:
    import numpy as np
except ImportError:
    print("numpy not installed", file=sys.stderr)
    sys.exit(3)

H, W, FS = 480, 640, 1023.0
T = {k: (k * (int(FS) + 1)) // 256 for k in (1, 2, 5, 12, 25, 254)}
PAR, PS_LIMIT, Y_REF = 300, 50, 0.75
INPUTS = ("Fo", "Fm", "F", "Fmp", "red", "nir")
IMAGES = ("FvFm", "YII", "NPQ", "FoStr", "qN", "qP", "qL", "YNO", "YNPQ", "absorptivity", "ETR", "inhibition")
CHECK_FAILED = 4


def frames():
    rng = np.random.default_rng(1)
    y, x = np.mgrid[0:H, 0:W]
    leaf = ((x - 320) / 250.0) ** 2 + ((y - 240) / 190.0) ** 2 < 1

    def px(inside, outside):
        v = np.where(leaf, inside, outside) + rng.normal(0, 6, (H, W))
        return np.clip(v, 0, 1023).astype(np.uint16)

    return dict(Fo=px(150, 10), Fm=px(750, 12), F=px(280, 11), Fmp=px(480, 12), red=px(120, 300), nir=px(700, 320))


class Work:
    """The arrays a record's images are made in, made once."""

    def __init__(self):
        self.sums = np.zeros((H + 3, W + 3), np.int32)
        rows = np.full(H, 3, np.int32)
        rows[[0, -1]] = 2
        cols = np.full(W, 3, np.int32)
        cols[[0, -1]] = 2
        # floor(sum / n) > t12  <=>  sum >= (t12 + 1) n, n the pixels of the clipped window
        self.least = (T[12] + 1) * np.outer(rows, cols)
        self.f = {k: np.empty((H, W)) for k in ("Fo", "Fm", "F", "Fmp", "red", "nir")}
        self.t = [np.empty((H, W)) for _ in range(5)]
        self.out = {k: np.zeros((H, W)) for k in IMAGES}


def mask_rule(w, mask):
    """Where a yield pixel may be non-zero by the mask: all of the image when
    the mask's 3 x 3 mean at the centre is 0, else where the mask exceeds t12
    and so does its truncated 3 x 3 mean (the window clipped at the
    borders)."""
    if int(mask[239:242, 319:322].sum()) // 9 == 0:
        return None
    s = w.sums  # zero above and left, the last sums repeated below and right
    inner = s[2:H + 2, 2:W + 2]
    np.cumsum(mask, axis=0, dtype=np.int32, out=inner)
    np.cumsum(inner, axis=1, out=inner)
    s[H + 2, 2:] = s[H + 1, 2:]
    s[:, W + 2] = s[:, W + 1]
    box = s[3:, 3:] - s[:-3, 3:] - s[3:, :-3] + s[:-3, :-3]
    return (mask > T[12]) & (box >= w.least)


def yield_image(w, rule, f, fm, out):
    """(Fm - F) / Fm x FS where t5 < Fm < t254, Fm - F > t1 and the mask rule
    holds; else 0."""
    e = np.subtract(fm, f, out=w.t[0])
    keep = (fm > T[5]) & (fm < T[254]) & (e > T[1])
    if rule is not None:
        keep &= rule
    e *= FS
    out.fill(0)
    np.divide(e, fm, out=out, where=keep)
    np.rint(out, out=out)


def record_images(fr, w=None):
    w = w or Work()
    f = w.f
    for k in INPUTS:
        np.copyto(f[k], fr[k])
    fo, fm, fp, fmp, red, nir = (f[k] for k in INPUTS)
    o = w.out
    t0, t1, t2, t3, t4 = w.t
    rule = mask_rule(w, fr["Fm"])
    yield_image(w, rule, fo, fm, o["FvFm"])
    yield_image(w, rule, fp, fmp, o["YII"])
    y = o["YII"]

    # NPQ: (Fm - Fm') / (4 Fm') x FS where Fm' > t5 and Fm - Fm' > t2; FS where
    # Fm' <= t5 and Fm > t25.
    npq = o["NPQ"]
    d = np.subtract(fm, fmp, out=t0)
    npq.fill(0)
    np.divide(d * FS, 4 * fmp, out=npq, where=(fmp > T[5]) & (d > T[2]))
    npq[(fmp <= T[5]) & (fm > T[25])] = FS
    np.clip(npq, 0, 65535, out=npq)
    np.rint(npq, out=npq)

    # Fo' = Fo Fm Fm' / ((Fm - Fo) Fm' + Fo Fm) where that is defined and below FS, else Fo.
    fos = o["FoStr"]
    n = np.subtract(fm, fo, out=t0)
    n *= fmp
    n += fo * fm
    p = np.multiply(fo, fm, out=t1)
    p *= fmp
    keep = (fm != 0) & (fmp != 0) & (n > 0) & (p < FS * n)
    np.copyto(fos, fo)
    np.divide(p, n, out=fos, where=keep)
    np.rint(fos, out=fos, where=keep)

    lit = (fm > T[12]) & (fmp > T[5])
    opened = np.subtract(fmp, fos, out=t0)
    wide = opened > T[2]
    # qN = FS - (Fm' - Fo') FS / (Fm - Fo), in 0 .. FS
    qn = o["qN"]
    fv = np.subtract(fm, fo, out=t1)
    qn.fill(0)
    on = lit & (fo < fm) & wide
    np.divide(opened * FS, fv, out=qn, where=on)
    np.subtract(FS, qn, out=qn, where=on)
    np.clip(qn, 0, FS, out=qn)
    np.rint(qn, out=qn)
    # qP = (Fm' - F) FS / (Fm' - Fo'), at most FS; qL = qP Fo' / F where Fo' < F.
    qp = t2
    qp.fill(0)
    rise = np.subtract(fmp, fp, out=t3)
    on = lit & wide & (rise > T[2])
    rise *= FS
    np.divide(rise, opened, out=qp, where=on)
    np.minimum(qp, FS, out=qp)
    np.rint(qp, out=o["qP"])
    ql = t3
    np.copyto(ql, qp)
    ql[fp == 0] = 0
    below = fos < fp
    np.multiply(qp, fos, out=ql, where=below)
    np.divide(ql, fp, out=ql, where=below)
    np.rint(ql, out=o["qL"])
    # Y(NO) = FS FS / (4 NPQ + FS + (Fm - Fo) qL / Fo), at most FS; FS where dark.
    yno = o["YNO"]
    x = np.multiply(fv, ql, out=t1)
    np.divide(x, fo, out=x, where=fo != 0)
    dn = np.multiply(npq, 4, out=t4)
    dn += FS
    dn += x
    dn[fo == 0] = 0
    yno.fill(FS)
    yno[lit] = 0
    on = lit & (dn > 0)
    np.divide(FS * FS, dn, out=yno, where=on)
    np.rint(yno, out=yno)
    np.minimum(yno, FS, out=yno)

    # Y(NPQ) = FS - Y(II) - Y(NO), at least 0.
    ynpq = o["YNPQ"]
    np.subtract(FS, y, out=ynpq)
    ynpq -= yno
    np.maximum(ynpq, 0, out=ynpq)

    # Absorptivity (NIR - red) FS / NIR where red != 0, red < NIR and NIR > 15.
    a = o["absorptivity"]
    a.fill(0)
    np.divide((nir - red) * FS, nir, out=a, where=(red != 0) & (red < nir) & (nir > 15))
    np.rint(a, out=a)

    # ETR = Y(II) A PAR / (2 psLimit FS), in 0 .. 65535.
    etr = o["ETR"]
    np.multiply(y, a, out=etr)
    etr *= PAR / (2 * PS_LIMIT * FS)
    np.clip(etr, 0, 65535, out=etr)
    np.rint(etr, out=etr)

    # Inhibition (a - Y) FS / a against a = FS Yref, where Y < a.
    ref = round(FS * Y_REF)
    inh = o["inhibition"]
    gap = np.subtract(ref, y, out=t0)
    inh.fill(0)
    on = gap > 0
    gap *= FS
    np.divide(gap, ref, out=inh, where=on)
    np.rint(inh, out=inh)
    return {k: v.astype(np.uint16) for k, v in o.items()}


def check(fr, tool):
    """Stops unless the program's routine (TOOL) makes the same images."""
    with tempfile.TemporaryDirectory() as d:
        for k in INPUTS:
            fr[k].astype("<u2").tofile(os.path.join(d, k + ".raw"))
        p = subprocess.run([tool, d], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if p.returncode != 0:
            sys.exit("%s failed: %s" % (tool, p.stderr.strip()))
        mine = record_images(fr)
        wrong = []
        for k in IMAGES:
            theirs = np.fromfile(os.path.join(d, k + ".raw"), dtype="<u2").reshape(H, W)
            n = int(np.count_nonzero(theirs != mine[k]))
            if n:
                wrong.append("%s: %d pixels" % (k, n))
        if wrong:
            print("numpy images differ from the program's: " + ", ".join(wrong), file=sys.stderr)
            sys.exit(CHECK_FAILED)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repetitions", type=int, default=15)
    parser.add_argument("--seconds", action="store_true", help="print the median in seconds, nothing else")
    parser.add_argument("--check", metavar="TOOL", help="compare the images with those of TOOL first")
    args = parser.parse_args()
    fr = frames()
    if args.check:
        check(fr, args.check)
    w = Work()
    record_images(fr, w)  # warm
    times = []
    for _ in range(args.repetitions):
        t0 = time.process_time()
        record_images(fr, w)
        times.append(time.process_time() - t0)
    times.sort()
    median = times[len(times) // 2]
    if args.seconds:
        print("%.6f" % median)
    else:
        print("numpy, all parameter images of a record: %.1f ms (median of %d)" % (1e3 * median, len(times)))


if __name__ == "__main__":
    main()
