#!/usr/bin/env python3
"""A closed tube as a binary STL of about TRIANGLES triangles: outer and inner wall, both end rings.

Usage: tube-stl.py TRIANGLES OUT.stl. The tube is 40 mm across outside, 34 mm inside, 100 mm long
(a 3 mm wall); SEGMENTS round it and RINGS along it are chosen so that 4 * SEGMENTS * (RINGS + 1)
is close to TRIANGLES, with SEGMENTS = RINGS at 500 for 1,002,000.
"""
import math
import struct
import sys


def tube(triangles):
    # 4 S (R + 1) triangles with R = S: S close to sqrt(triangles / 4).
    segments = max(8, int(round(math.sqrt(max(triangles, 32) / 4.0))))
    rings = max(1, int(round(triangles / (4.0 * segments))) - 1)
    return segments, rings


def write(path, segments, rings, outer=20.0, inner=17.0, length=100.0):
    cos = [math.cos(2.0 * math.pi * s / segments) for s in range(segments)]
    sin = [math.sin(2.0 * math.pi * s / segments) for s in range(segments)]

    def point(radius, s, z):
        s %= segments
        return (radius * cos[s], radius * sin[s], z)

    count = 4 * segments * rings + 4 * segments
    record = struct.Struct("<12fH")
    with open(path, "wb") as out:
        out.write(b"closed tube".ljust(80, b" "))
        out.write(struct.pack("<I", count))
        chunk = []

        def emit(a, b, c):
            chunk.append(record.pack(0.0, 0.0, 0.0, *a, *b, *c, 0))
            if len(chunk) >= 65536:
                out.write(b"".join(chunk))
                chunk.clear()

        for r in range(rings):
            z0, z1 = length * r / rings, length * (r + 1) / rings
            for s in range(segments):
                # Outward on the outer wall, inward on the inner wall.
                a, b = point(outer, s, z0), point(outer, s + 1, z0)
                c, d = point(outer, s + 1, z1), point(outer, s, z1)
                emit(a, b, c)
                emit(a, c, d)
                a, b = point(inner, s, z0), point(inner, s + 1, z0)
                c, d = point(inner, s + 1, z1), point(inner, s, z1)
                emit(a, c, b)
                emit(a, d, c)
        # Down at z = 0, up at the far end.
        for z, up in ((0.0, False), (length, True)):
            for s in range(segments):
                a, b = point(inner, s, z), point(inner, s + 1, z)
                c, d = point(outer, s + 1, z), point(outer, s, z)
                if up:
                    emit(a, c, b)
                    emit(a, d, c)
                else:
                    emit(a, b, c)
                    emit(a, c, d)
        out.write(b"".join(chunk))
    return count


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: tube-stl.py TRIANGLES OUT.stl")
    segments, rings = tube(int(sys.argv[1]))
    count = write(sys.argv[2], segments, rings)
    print(f"{sys.argv[2]}: {count} triangles ({segments} segments, {rings} rings)")


if __name__ == "__main__":
    main()
