#!/usr/bin/env python3
"""Draws docs/sphere.svg: the sphere method's balls on the section of a 2.5 mm rib on a 2.5 mm
plate. Convert with: convert -density 96 docs/sphere.svg docs/sphere.png"""
import math
import sys

S = 34.0  # pixels per mm
X0, Y0 = 40.0, 330.0  # where the section's (x = -11, z = 0) lands


def px(x, z):
    return X0 + (x + 11.0) * S, Y0 - z * S


def ball(out, cx, cz, r, colour, label=None, dx=0.0, dz=0.0):
    x, y = px(cx, cz)
    out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r * S:.1f}" fill="{colour}" '
               f'fill-opacity="0.35" stroke="{colour}" stroke-width="2"/>')
    out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="2.5" fill="{colour}"/>')
    if label:
        lx, ly = px(cx + dx, cz + dz)
        out.append(f'<text x="{lx:.1f}" y="{ly:.1f}" font-size="15" fill="#222">{label}</text>')


def dot(out, x, z, colour, size=5):
    a, b = px(x, z)
    out.append(f'<circle cx="{a:.1f}" cy="{b:.1f}" r="{size}" fill="{colour}"/>')


def main(path):
    t = T = 2.5
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="860" height="420" '
           'font-family="DejaVu Sans, sans-serif">',
           '<rect width="860" height="420" fill="white"/>']
    # The section: plate from x = -10 to 10, the rib from -1.25 to 1.25 up to z = 8 (cut off).
    outline = [(-10, 0), (10, 0), (10, T), (t / 2, T), (t / 2, 8), (-t / 2, 8), (-t / 2, T),
               (-10, T)]
    points = " ".join(f"{px(x, z)[0]:.1f},{px(x, z)[1]:.1f}" for x, z in outline)
    out.append(f'<polygon points="{points}" fill="#d9d9d9" stroke="#444" stroke-width="2"/>')
    # Under the rib: tangent to the underside and through both root corners.
    r = (t * t / 4 + T * T) / (2 * T)
    ball(out, 0, r, r, "#c0392b", f"under the rib: {2 * r:.3f} mm = (t²/4 + T²)/T", 1.0, -0.6)
    # At the plate's convex end: the ball touches the top r from the end, reaching the corner.
    r2 = T / 2
    touch = (-10 + r2, T)
    ball(out, -10 + r2, T - r2, r2, "#2471a3")
    reach = [px(*touch)]
    out.append(f'<circle cx="{reach[0][0]:.1f}" cy="{reach[0][1]:.1f}" r="{2 * r2 * S:.1f}" '
               'fill="none" stroke="#2471a3" stroke-width="1.5" stroke-dasharray="6,5"/>')
    dot(out, *touch, "#2471a3", 4)
    dot(out, -10, T, "#111", 5)
    lx, ly = px(-10.3, T + 4.4)
    out.append(f'<text x="{lx:.1f}" y="{ly:.1f}" font-size="15" fill="#222">corner node: 2.5, '
               'a ball touching</text>')
    lx, ly = px(-10.3, T + 3.8)
    out.append(f'<text x="{lx:.1f}" y="{ly:.1f}" font-size="15" fill="#222">within its diameter '
               '(dashed)</text>')
    # On the rib's top: the narrow face reads its wall, not its length.
    ball(out, 0, 8 - t / 2, t / 2, "#27ae60", "rib top: 2.5 mm", 1.6, 0.2)
    # The literal ball, tangent at a node 0.4 mm from the plate's other end: it cannot reach past
    # the convex edge and reads 0.8.
    ball(out, 10 - 0.4, T - 0.4, 0.4, "#7d3c98")
    dot(out, 10 - 0.4, T, "#111", 4)
    lx, ly = px(4.6, T + 1.0)
    out.append(f'<text x="{lx:.1f}" y="{ly:.1f}" font-size="15" fill="#222">tangent at the node '
               'itself: 0.8</text>')
    lx, ly = px(-10, -1.4)
    out.append(f'<text x="{lx:.1f}" y="{ly:.1f}" font-size="14" fill="#555">section of a rib '
               '(t = 2.5 mm) on a plate (T = 2.5 mm); dots: touch points and nodes</text>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs/sphere.svg")
