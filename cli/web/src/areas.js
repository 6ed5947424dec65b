// The limits and the histogram: the part's triangles with their areas and the values at their
// corners, the area below a value on each triangle (the value is linear across it, as the colours
// are drawn), the areas that "thinner than" and "thicker than" mark and the area in every band.
import { IsNoResult, PointOf, ValueOf } from './plot_data.js';
import { BandWidth } from './legend.js';

function TriangleArea(a, b, c) {
  const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
  const v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
  const x = u[1] * v[2] - u[2] * v[1];
  const y = u[2] * v[0] - u[0] * v[2];
  const z = u[0] * v[1] - u[1] * v[0];
  return 0.5 * Math.sqrt(x * x + y * y + z * z);
}

/// The triangles of the part (its face meshes and the filler; the range mesh copies faces) for
/// measuring: `areas` in the part's units squared, `values` three per triangle in ascending
/// order, NaN for a triangle of an element with a node of no result (drawn grey whole).
export function PartTriangles(meshes, legend) {
  const parts = meshes.filter((m) => m.role === 'face' || m.role === 'filler');
  const count = parts.reduce((n, m) => n + m.elements * (m.corners === 4 ? 2 : 1), 0);
  const areas = new Float64Array(count);
  const values = new Float32Array(count * 3);
  let t = 0;
  for (const mesh of parts) {
    const split = mesh.corners === 4 ? [[0, 1, 2], [0, 2, 3]] : [[0, 1, 2]];
    for (let e = 0; e < mesh.elements; ++e) {
      const first = e * mesh.corners;
      let none = false;
      for (let k = 0; k < mesh.corners; ++k) none = none || IsNoResult(mesh.bandPositions[first + k]);
      for (const corners of split) {
        const points = corners.map((k) => PointOf(mesh, mesh.cornerNodes[first + k]));
        areas[t] = TriangleArea(...points);
        const v = none ? [NaN, NaN, NaN] : corners.map((k) => ValueOf(legend, mesh.bandPositions[first + k]));
        v.sort((a, b) => a - b);
        values.set(v, 3 * t);
        ++t;
      }
    }
  }
  return { count, areas, values };
}

/// The share of a triangle where its linear value is below `limit`, from its corner values
/// `a` <= `b` <= `c`.
export function ShareBelow(a, b, c, limit) {
  if (!(limit > a)) return 0;
  if (!(limit < c)) return 1;
  if (limit <= b) return ((limit - a) * (limit - a)) / ((b - a) * (c - a));
  return 1 - ((c - limit) * (c - limit)) / ((c - a) * (c - b));
}

/// Areas of the part: `total`, `noResult`, `thinner` (value below `thinner`, 0 when it is null)
/// and `thicker` (value above `thicker`, 0 when null).
export function LimitAreas(triangles, thinner, thicker) {
  const { count, areas, values } = triangles;
  let total = 0;
  let noResult = 0;
  let below = 0;
  let above = 0;
  for (let t = 0; t < count; ++t) {
    const area = areas[t];
    total += area;
    const a = values[3 * t];
    if (Number.isNaN(a)) {
      noResult += area;
      continue;
    }
    const b = values[3 * t + 1];
    const c = values[3 * t + 2];
    if (thinner !== null) below += area * ShareBelow(a, b, c, thinner);
    if (thicker !== null) above += area * (1 - ShareBelow(a, b, c, thicker));
  }
  return { total, noResult, thinner: below, thicker: above };
}

/// The area of the part in every band of `legend` (band 0 the thickest; the end bands hold the
/// values beyond the legend), then the area of no result: they add up to the part's area.
export function BandAreas(triangles, legend) {
  const { count, areas, values } = triangles;
  const bands = legend.bands;
  const out = new Float64Array(bands + 1);
  const width = BandWidth(legend);
  // Band b holds the values in [max - (b + 1) w, max - b w): a value on a limit is the thicker's.
  const bandOf = (v) => Math.min(bands - 1, Math.max(0, Math.ceil((legend.max - v) / width) - 1));
  for (let t = 0; t < count; ++t) {
    const area = areas[t];
    const a = values[3 * t];
    if (Number.isNaN(a)) {
      out[bands] += area;
      continue;
    }
    const b = values[3 * t + 1];
    const c = values[3 * t + 2];
    const thickest = bandOf(c);
    const thinnest = bandOf(a);
    if (thickest === thinnest) {
      out[thickest] += area;
      continue;
    }
    // Between the limits that cross the triangle, from the thinnest band up.
    let below = 0;
    for (let band = thinnest; band > thickest; --band) {
      const share = ShareBelow(a, b, c, legend.max - band * width);
      out[band] += area * (share - below);
      below = share;
    }
    out[thickest] += area * (1 - below);
  }
  return Array.from(out);
}
