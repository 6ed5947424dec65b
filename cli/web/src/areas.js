// The limits and the histogram: the part's triangles with their areas and the values at their
// corners, the area below a value on each triangle (the value is linear across it, as the colours
// are drawn), the areas that "thinner than" and "thicker than" mark and the area in every band.
import { IsNoResult, ValueOf } from './plot_data.js';
import { BandWidth } from './legend.js';

// Area of the triangle of corners `a`, `b`, `c` of a mesh: nodes in steps, the mesh's step per axis.
function TriangleArea(steps, step, a, b, c) {
  const ux = (steps[3 * b] - steps[3 * a]) * step[0];
  const uy = (steps[3 * b + 1] - steps[3 * a + 1]) * step[1];
  const uz = (steps[3 * b + 2] - steps[3 * a + 2]) * step[2];
  const vx = (steps[3 * c] - steps[3 * a]) * step[0];
  const vy = (steps[3 * c + 1] - steps[3 * a + 1]) * step[1];
  const vz = (steps[3 * c + 2] - steps[3 * a + 2]) * step[2];
  const x = uy * vz - uz * vy;
  const y = uz * vx - ux * vz;
  const z = ux * vy - uy * vx;
  return 0.5 * Math.sqrt(x * x + y * y + z * z);
}

// Stores the values of band positions `p`, `q`, `r` at triangle `t`, in ascending order.
function StoreSorted(values, t, legend, p, q, r) {
  let a = ValueOf(legend, p);
  let b = ValueOf(legend, q);
  let c = ValueOf(legend, r);
  if (a > b) [a, b] = [b, a];
  if (b > c) [b, c] = [c, b];
  if (a > b) [a, b] = [b, a];
  values[3 * t] = a;
  values[3 * t + 1] = b;
  values[3 * t + 2] = c;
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
    const { pointSteps, cornerNodes, bandPositions, corners } = mesh;
    const { step } = mesh.positions;
    for (let e = 0; e < mesh.elements; ++e) {
      const first = e * corners;
      let none = false;
      for (let k = 0; k < corners; ++k) none = none || IsNoResult(bandPositions[first + k]);
      // A quadrilateral is the triangles (0, 1, 2) and (0, 2, 3), as it is drawn.
      for (let half = 0; half < corners - 2; ++half) {
        const [i, j, k] = [first, first + 1 + half, first + 2 + half];
        areas[t] = TriangleArea(pointSteps, step, cornerNodes[i], cornerNodes[j], cornerNodes[k]);
        if (none) values.fill(NaN, 3 * t, 3 * t + 3);
        else StoreSorted(values, t, legend, bandPositions[i], bandPositions[j], bandPositions[k]);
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
