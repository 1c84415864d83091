#!/usr/bin/env python3
"""Compares two WAV files sample for sample: the same format (the fmt chunk) and the same
bytes of audio (the data chunk), whatever else the writers put around them. Prints how many
frames and, where they differ, the first differing byte; exit 1 then.

    same_samples.py A.wav B.wav
"""
import struct
import sys


def chunks(path):
    data = open(path, "rb").read()
    if data[:4] not in (b"RIFF", b"RF64") or data[8:12] != b"WAVE":
        sys.exit(f"{path}: no WAV file")
    found, at = {}, 12
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        found.setdefault(name, data[at + 8:at + 8 + size])
        at += 8 + size + (size & 1)
    return found


def main():
    a, b = (chunks(p) for p in sys.argv[1:3])
    if a.get(b"fmt ") != b.get(b"fmt "):
        print(f"formats differ: {a.get(b'fmt ')!r} and {b.get(b'fmt ')!r}")
        return 1
    channels, bits = struct.unpack("<H", a[b"fmt "][2:4])[0], struct.unpack("<H", a[b"fmt "][14:16])[0]
    frames = len(a.get(b"data", b"")) // (channels * bits // 8)
    if a.get(b"data") != b.get(b"data"):
        x, y = a.get(b"data", b""), b.get(b"data", b"")
        first = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y)))
        print(f"samples differ: {len(x)} and {len(y)} bytes, first difference at byte {first} "
              f"(frame {first // (channels * bits // 8)})")
        return 1
    print(f"the same samples: {frames} frames, {channels} channels, {bits} bits")
    return 0


if __name__ == "__main__":
    sys.exit(main())
