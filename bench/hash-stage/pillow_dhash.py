#!/usr/bin/env python3
"""The peer of the scan's hash stage: a difference hash (9 x 8 grey, a bit per neighbour pair) of
every image file under a folder, with Pillow, one process per core this process may run on.
JPEG files are decoded by libjpeg at the largest DCT scale that still gives 128 pixels (the
request the scan's hash stage makes). Prints "FILES files SECONDS s", the time from the first
file to the last."""
import os
import sys
import time
from multiprocessing import Pool

from PIL import Image

SUFFIXES = (".jpg", ".jpeg", ".png", ".tif", ".tiff", ".webp")


def dhash(path):
    try:
        with Image.open(path) as image:
            image.draft("RGB", (128, 128))
            grey = image.convert("L").resize((9, 8), Image.Resampling.BOX)
    except OSError:
        return None
    pixels = grey.tobytes()
    bits = 0
    for row in range(8):
        for column in range(8):
            if pixels[row * 9 + column + 1] < pixels[row * 9 + column]:
                bits |= 1 << (8 * row + column)
    return bits


def main():
    paths = sorted(os.path.join(folder, name) for folder, _, names in os.walk(sys.argv[1])
                   for name in names if name.lower().endswith(SUFFIXES))
    with Pool(len(os.sched_getaffinity(0))) as pool:
        start = time.monotonic()
        hashes = pool.map(dhash, paths, chunksize=4)
        seconds = time.monotonic() - start
    print(f"{sum(h is not None for h in hashes)} files {seconds:.3f} s")


if __name__ == "__main__":
    main()
