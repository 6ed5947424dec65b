// The browser view's checks against the demo's own files: reading the VTK file (every element
// with its points, values, label, face and mesh) and the legend of the gmsh and ParaView files,
// the rays through the page's pixels, and what each pixel should show, written again here so that
// the page is checked against them.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';

import { LaunchChromium } from './chromium.mjs';

// The legend as the demo's gmsh option file and ParaView colour map give it: bands, limits,
// colours (band 0 the thickest) and the "no result" grey, as 0 to 255.
export function ReadLegend(folder) {
  const options = readFileSync(join(folder, 'thickness.msh.opt'), 'utf8');
  const figure = (name) => Number(new RegExp(`^View\\[0\\]\\.${name} = ([^;]+);`, 'm').exec(options)[1]);
  const table = /^View\[0\]\.ColorTable = \{(.*)\};/m.exec(options)[1];
  const thinFirst = [...table.matchAll(/\{(\d+),(\d+),(\d+)\}/g)].map((m) => m.slice(1, 4).map(Number));
  const preset = JSON.parse(readFileSync(join(folder, 'thickness_colormap.json'), 'utf8'))[0];
  return {
    min: figure('CustomMin'), max: figure('CustomMax'), bands: figure('NbIso'),
    colours: thinFirst.reverse(), noResult: preset.NanColor.map((c) => Math.round(c * 255)),
  };
}


// ---- the demo's VTK file: every element with its own points, values, label, face and mesh

// An array of a VTK XML file, inline ASCII or appended raw (zlib-compressed blocks, UInt64 headers).
export function DataArray(file, name) {
  const text = file.toString('latin1');
  const tag = new RegExp(`<DataArray[^>]*Name="${name}"[^>]*?(/?)>`).exec(text);
  assert.ok(tag, `thickness.vtu has no array ${name}`);
  const type = /type="(\w+)"/.exec(tag[0])[1];
  if (tag[1] !== '/') return text.slice(tag.index + tag[0].length, text.indexOf('<', tag.index + tag[0].length)).trim().split(/\s+/).map(Number);
  const start = text.indexOf('_', text.indexOf('<AppendedData')) + 1 + Number(/offset="(\d+)"/.exec(tag[0])[1]);
  const header = (i) => Number(file.readBigUInt64LE(start + 8 * i));
  const blocks = header(0);
  const compressed = /compressor="vtkZLibDataCompressor"/.test(text);
  let at = start + 8 * (compressed ? 3 + blocks : 1);
  const parts = [];
  for (let b = 0; b < (compressed ? blocks : 1); ++b) {
    const size = compressed ? header(3 + b) : header(0);
    parts.push(compressed ? inflateSync(file.subarray(at, at + size)) : file.subarray(at, at + size));
    at += size;
  }
  const bytes = Buffer.concat(parts);
  const read = { Float64: [8, 'readDoubleLE'], Int32: [4, 'readInt32LE'], UInt32: [4, 'readUInt32LE'],
    Int64: [8, 'readBigInt64LE'], UInt8: [1, 'readUInt8'] }[type];
  assert.ok(read, `array ${name} of type ${type}`);
  const out = [];
  for (let i = 0; i + read[0] <= bytes.length; i += read[0]) out.push(Number(bytes[read[1]](i)));
  return out;
}

// Every element of the demo's VTK file with its corners, its values (NaN for no result), label,
// face tag and kind; the range mesh, a flag on the face elements it holds, as copies of them.
export function ReadVtu(path) {
  const file = readFileSync(path);
  const values = DataArray(file, 'thickness');
  const points = DataArray(file, 'Points');
  const labels = DataArray(file, 'element_label');
  const faces = DataArray(file, 'face_tag');
  const meshes = DataArray(file, 'mesh');
  const range = DataArray(file, 'range_mesh');
  const connectivity = DataArray(file, 'connectivity');
  const offsets = DataArray(file, 'offsets');
  const cells = [];
  let start = 0;
  for (let c = 0; c < offsets.length; ++c) {
    const ids = connectivity.slice(start, offsets[c]);
    start = offsets[c];
    const cell = {
      role: meshes[c] === 2 ? 'filler' : 'face', label: labels[c], face: faces[c],
      corners: ids.map((i) => [points[3 * i], points[3 * i + 1], points[3 * i + 2]]),
      values: ids.map((i) => values[i]),
    };
    cells.push(cell);
    if (range[c] === 1) cells.push({ ...cell, role: 'range' });
  }
  return cells;
}

// ---- geometry and the legend, written again here so that the page is checked against them

export const Sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
export const Dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
export const Cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
export const Length = (a) => Math.sqrt(Dot(a, a));
export const Normalised = (a) => a.map((x) => x / Length(a));

// The triangles of a cell: itself, or the two halves of a quadrilateral.
export function Triangles(cell) {
  const c = cell.corners;
  return c.length === 4 ? [[0, 1, 2], [0, 2, 3]] : [[0, 1, 2]];
}

// Where the ray from `origin` along `direction` meets triangle `t` of `cell`: distance and
// barycentric weights, or null.
export function Hit(origin, direction, cell, t) {
  const [a, b, c] = t.map((k) => cell.corners[k]);
  const e1 = Sub(b, a);
  const e2 = Sub(c, a);
  const p = Cross(direction, e2);
  const det = Dot(e1, p);
  if (Math.abs(det) < 1e-14) return null;
  const s = Sub(origin, a);
  const u = Dot(s, p) / det;
  const q = Cross(s, e1);
  const v = Dot(direction, q) / det;
  if (u < 0 || v < 0 || u + v > 1) return null;
  const distance = Dot(e2, q) / det;
  return distance > 0 ? { distance, weights: [1 - u - v, u, v] } : null;
}

export function NoResult(value) {
  return Number.isNaN(value) || value === 0;
}

// The band of `value`: band b holds (max - (b + 1) w, max - b w], the end bands are open.
export function BandOf(legend, value) {
  const width = (legend.max - legend.min) / legend.bands;
  const position = (legend.max - value) / width;
  return Math.min(legend.bands - 1, Math.max(0, Math.ceil(position) - 1));
}

// ---- the page

export function Project(camera, p) {
  const m = (e, v) => [0, 1, 2, 3].map((r) => e[r] * v[0] + e[4 + r] * v[1] + e[8 + r] * v[2] + e[12 + r] * v[3]);
  const clip = m(camera.projection, m(camera.view, [p[0], p[1], p[2], 1]));
  return [(clip[0] / clip[3] + 1) / 2 * camera.width, (1 - clip[1] / clip[3]) / 2 * camera.height];
}

// The ray through the centre of pixel (x, y): from the eye towards the point that projects there.
export function PixelRay(camera, x, y) {
  const ndc = [((x + 0.5) / camera.width) * 2 - 1, 1 - ((y + 0.5) / camera.height) * 2];
  const inverse = camera.inverseViewProjection;
  const m = (e, v) => [0, 1, 2, 3].map((r) => e[r] * v[0] + e[4 + r] * v[1] + e[8 + r] * v[2] + e[12 + r] * v[3]);
  const far = m(inverse, [ndc[0], ndc[1], 1, 1]);
  const target = [far[0] / far[3], far[1] / far[3], far[2] / far[3]];
  return { origin: camera.position, direction: Normalised(Sub(target, camera.position)) };
}

export async function CameraOf(page) {
  return page.evaluate(() => {
    const { camera, canvas } = window.thicknessView;
    camera.updateMatrixWorld();
    const inverse = camera.projectionMatrix.clone().multiply(camera.matrixWorldInverse).invert();
    return {
      position: camera.position.toArray(),
      projection: camera.projectionMatrix.toArray(),
      view: camera.matrixWorldInverse.toArray(),
      inverseViewProjection: inverse.toArray(),
      width: canvas.clientWidth,
      height: canvas.clientHeight,
    };
  });
}

// The canvas's pixels at `points` ([x, y] in CSS pixels, one device pixel each), as [r, g, b].
export async function PixelsAt(page, points) {
  return page.evaluate((points) => {
    const view = window.thicknessView;
    view.Render();
    const canvas = document.createElement('canvas');
    canvas.width = view.canvas.width;
    canvas.height = view.canvas.height;
    const context = canvas.getContext('2d');
    context.drawImage(view.canvas, 0, 0);
    return points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
  }, points);
}

// The first element that `ray` meets among the shown meshes: cell, triangle, distance and
// barycentric weights; null when it meets none.
// The sphere around a cell's corners, kept with the cell.
const kSpheres = new WeakMap();
function SphereOf(cell) {
  let sphere = kSpheres.get(cell);
  if (!sphere) {
    const centre = [0, 1, 2].map((k) => cell.corners.reduce((sum, p) => sum + p[k], 0) / cell.corners.length);
    sphere = { centre, radius: Math.max(...cell.corners.map((p) => Length(Sub(p, centre)))) * (1 + 1e-9) + 1e-12 };
    kSpheres.set(cell, sphere);
  }
  return sphere;
}

// Whether `ray` passes the cell's sphere by, so that it cannot meet the cell.
function Misses(ray, cell) {
  const { centre, radius } = SphereOf(cell);
  const to = Sub(centre, ray.origin);
  const along = Dot(to, ray.direction);
  return Dot(to, to) - along * along > radius * radius;
}

export function FirstHit(cells, shown, ray, section = null) {
  let best = null;
  const hidden = (distance) => section &&
    Dot(section.normal, [0, 1, 2].map((i) => ray.origin[i] + distance * ray.direction[i])) > section.constant;
  for (const cell of cells) {
    if (!shown[cell.role] || Misses(ray, cell)) continue;
    for (const t of Triangles(cell)) {
      const hit = Hit(ray.origin, ray.direction, cell, t);
      if (hit && (!best || hit.distance < best.distance) && !hidden(hit.distance)) best = { ...hit, cell, t };
    }
  }
  return best;
}

export function ValueAt(hit) {
  return hit.t.reduce((sum, k, i) => sum + hit.weights[i] * hit.cell.values[k], 0);
}

// What a pixel should show: the colour of the first element a ray through it meets among the
// shown meshes and on the near side of the section, shaded by the angle to the eye (or not,
// unlit), or the background. Null where that is not certain: where the pixels 2 apart meet another
// element, or have a value in another band or on the other side of a limit. `options`:
// `threshold` (thinner than) and `thicker` (thicker than), `solo` (the band shown alone),
// `section` ({ normal, constant }: points with normal · p > constant are hidden), `inside` (false:
// the section leaves the triangles seen from their back in their colours), `highlight`
// (the face tag highlighted) and `unlit`.
export function Expected(cells, shown, camera, look, legend, x, y, options = {}) {
  const {
    threshold = null, thicker = null, solo = null, section = null, inside = true, highlight = null, unlit = false,
  } = options;
  const best = FirstHit(cells, shown, PixelRay(camera, x, y), section);
  const around = [[-2, 0], [2, 0], [0, -2], [0, 2], [-2, -2], [2, 2], [-2, 2], [2, -2]]
    .map(([dx, dy]) => FirstHit(cells, shown, PixelRay(camera, x + dx, y + dy), section));
  if (!best) {
    if (around.some(Boolean)) return null;
    return { what: 'background', colour: look.background.map((c) => c * 255) };
  }
  const { cell, t } = best;
  if (around.some((h) => !h || h.cell !== cell || h.t[2] !== t[2])) return null;
  const ray = PixelRay(camera, x, y);
  const corners = t.map((k) => cell.corners[k]);
  const normal = Normalised(Cross(Sub(corners[1], corners[0]), Sub(corners[2], corners[0])));
  const point = [0, 1, 2].map((i) => ray.origin[i] + best.distance * ray.direction[i]);
  const towardsEye = Normalised(Sub(camera.position, point));
  // The section shows the inside of what it cuts flat: a triangle seen from its back.
  if (section && inside && Dot(normal, towardsEye) < 0) return { what: 'section', cell, colour: look.section.map((c) => c * 255) };
  const shade = unlit ? 1 : look.ambient + look.diffuse * Math.abs(Dot(normal, towardsEye));
  const lit = (colour, what, extra = {}) => {
    const mixed = highlight !== null && cell.role === 'face' && cell.face === highlight ?
      colour.map((c, i) => c * (1 - look.highlightShare) + 255 * look.highlight[i] * look.highlightShare) : colour;
    return { what, cell, ...extra, colour: mixed.map((c) => c * shade) };
  };
  if (cell.values.some(NoResult)) return lit(legend.noResult, 'no result');
  const value = ValueAt(best);
  const values = around.map(ValueAt);
  const band = BandOf(legend, value);
  if (values.some((v) => BandOf(legend, v) !== band)) return null;
  const side = (v) => (threshold !== null && v < threshold) || (thicker !== null && v > thicker);
  let marked = true;
  if (threshold !== null || thicker !== null) {
    marked = side(value);
    if (values.some((v) => side(v) !== marked)) return null;
  }
  if (solo !== null && band !== solo) marked = false;
  if (!marked) return lit(look.neutral.map((c) => c * 255), 'neutral');
  return lit(legend.colours[band], `band ${band}`, { band, value });
}

export function AssertColour(actual, expected, where, tolerance = 3) {
  const off = Math.max(...actual.map((c, i) => Math.abs(c - expected.colour[i])));
  assert.ok(off <= tolerance, `${where}: pixel ${actual} is not ${expected.what} (${expected.colour.map(Math.round)})`);
}

// A grid of pixels over the canvas (`options.step` apart, 23 unless given) with what each should
// show; those not certain left out.
export function Samples(cells, shown, camera, look, legend, options = {}) {
  const samples = [];
  const step = options.step || 23;
  for (let y = 20; y < camera.height; y += step) {
    for (let x = 20; x < camera.width; x += step) {
      const expected = Expected(cells, shown, camera, look, legend, x, y, options);
      if (expected) samples.push({ x, y, expected });
    }
  }
  return samples;
}

export async function CheckSamples(page, samples, what, tolerance = 3) {
  const pixels = await PixelsAt(page, samples.map((s) => [s.x, s.y]));
  samples.forEach((s, i) => AssertColour(pixels[i], s.expected, `${what} at (${s.x}, ${s.y})`, tolerance));
}

export async function SetCheckbox(page, id, checked) {
  await page.evaluate((id, checked) => {
    const box = document.getElementById(id);
    if (box.checked !== checked) box.click();
  }, id, checked);
}

export async function SetThreshold(page, fraction) {
  await page.evaluate((fraction) => {
    const slider = document.getElementById('threshold');
    slider.value = String(Math.round(Number(slider.max) * fraction));
    slider.dispatchEvent(new Event('input'));
  }, fraction);
}


/// Opens `url` in a fresh headless chromium of `width` x `height` and waits until the view has
/// drawn and measured the part; `problems` collects console errors, page errors and failed
/// requests, `requests` every address asked for.
export async function OpenView(url, width, height) {
  const chromium = await LaunchChromium({ width, height });
  const page = await chromium.browser.newPage();
  const problems = [];
  const requests = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.thicknessView && window.thicknessView.analysed, { polling: 50, timeout: 60000 });
  return { chromium, page, problems, requests };
}

/// Whether CSS point (`x`, `y`) of the page shows the canvas, not a panel over it.
export async function OnCanvas(page, x, y) {
  return page.evaluate((x, y) => document.elementFromPoint(x, y) === window.thicknessView.canvas, x, y);
}
