// A part for the browser view's tests on an analysed part: a plate 60 x 40 mm whose top rises
// from 1 mm at x = 0 to 4 mm at x = 60, with a round hill 8 mm high about (40, 20). Analysed with
// --max-thickness 4.5 the hill's walls are too thick for a result: a spot of no result inside
// walls of every thickness from 1 to 4.5 mm. Written as ASCII STL, outward, 2 mm cells.
//
//   node part_with_gaps.mjs OUT.stl
import { writeFileSync } from 'node:fs';

const kLength = 60;
const kWidth = 40;
const kCell = 2;

function Top(x, y) {
  const r2 = (x - 40) ** 2 + (y - 20) ** 2;
  return 1 + (3 * x) / kLength + 8 * Math.exp(-r2 / 60);
}

const triangles = [];
// Anticlockwise seen from outside.
const Quad = (a, b, c, d) => triangles.push([a, b, c], [a, c, d]);
const nx = kLength / kCell;
const ny = kWidth / kCell;
const X = (i) => i * kCell;
const Y = (j) => j * kCell;
for (let i = 0; i < nx; ++i) {
  for (let j = 0; j < ny; ++j) {
    const [x0, x1, y0, y1] = [X(i), X(i + 1), Y(j), Y(j + 1)];
    Quad([x0, y0, Top(x0, y0)], [x1, y0, Top(x1, y0)], [x1, y1, Top(x1, y1)], [x0, y1, Top(x0, y1)]);
    Quad([x0, y0, 0], [x0, y1, 0], [x1, y1, 0], [x1, y0, 0]);
  }
}
// The sides, one row of cells high.
for (let i = 0; i < nx; ++i) {
  const [x0, x1] = [X(i), X(i + 1)];
  Quad([x0, 0, 0], [x1, 0, 0], [x1, 0, Top(x1, 0)], [x0, 0, Top(x0, 0)]);
  Quad([x1, kWidth, 0], [x0, kWidth, 0], [x0, kWidth, Top(x0, kWidth)], [x1, kWidth, Top(x1, kWidth)]);
}
for (let j = 0; j < ny; ++j) {
  const [y0, y1] = [Y(j), Y(j + 1)];
  Quad([0, y1, 0], [0, y0, 0], [0, y0, Top(0, y0)], [0, y1, Top(0, y1)]);
  Quad([kLength, y0, 0], [kLength, y1, 0], [kLength, y1, Top(kLength, y1)], [kLength, y0, Top(kLength, y0)]);
}

const Sub = (a, b) => a.map((v, k) => v - b[k]);
const Cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const lines = ['solid part_with_gaps'];
for (const [a, b, c] of triangles) {
  const n = Cross(Sub(b, a), Sub(c, a));
  const length = Math.hypot(...n);
  lines.push(`facet normal ${n.map((v) => v / length).join(' ')}`, 'outer loop',
    ...[a, b, c].map((p) => `vertex ${p.join(' ')}`), 'endloop', 'endfacet');
}
lines.push('endsolid part_with_gaps');
writeFileSync(process.argv[2], `${lines.join('\n')}\n`);
