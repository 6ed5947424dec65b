// The browser view in headless chromium, checked against the demo's own VTK file: the page loads
// offline without errors, the pixels at points computed from the camera have the colours of the
// bands (or grey, or the background) of the element that a ray through them meets first, the
// value under the pointer is the element node's, the mesh toggles and the threshold recolour as
// they should, and the saved PNG is the canvas.
//
// VORN_VIEW_DIR names a folder that `vorn-cae demo` wrote (thickness.html and the files for gmsh
// and ParaView), VORN_VIEW_DIRECTION the --view it was given (iso when unset).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';
import { pathToFileURL } from 'node:url';

import { LaunchChromium } from '../chromium.mjs';

const folder = process.env.VORN_VIEW_DIR;
if (!folder) throw new Error('set VORN_VIEW_DIR to a folder the demo wrote');
const pageUrl = pathToFileURL(resolve(folder, 'thickness.html')).href;
const kWidth = 1000;
const kHeight = 700;

// The legend as the demo's gmsh option file and ParaView colour map give it: bands, limits,
// colours (band 0 the thickest) and the "no result" grey, as 0 to 255.
function ReadLegend(folder) {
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
function DataArray(file, name) {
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
function ReadVtu(path) {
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

const Sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const Dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const Cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const Length = (a) => Math.sqrt(Dot(a, a));
const Normalised = (a) => a.map((x) => x / Length(a));

// The triangles of a cell: itself, or the two halves of a quadrilateral.
function Triangles(cell) {
  const c = cell.corners;
  return c.length === 4 ? [[0, 1, 2], [0, 2, 3]] : [[0, 1, 2]];
}

// Where the ray from `origin` along `direction` meets triangle `t` of `cell`: distance and
// barycentric weights, or null.
function Hit(origin, direction, cell, t) {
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

function NoResult(value) {
  return Number.isNaN(value) || value === 0;
}

// The band of `value`: band b holds (max - (b + 1) w, max - b w], the end bands are open.
function BandOf(legend, value) {
  const width = (legend.max - legend.min) / legend.bands;
  const position = (legend.max - value) / width;
  return Math.min(legend.bands - 1, Math.max(0, Math.ceil(position) - 1));
}

// ---- the page

function Project(camera, p) {
  const m = (e, v) => [0, 1, 2, 3].map((r) => e[r] * v[0] + e[4 + r] * v[1] + e[8 + r] * v[2] + e[12 + r] * v[3]);
  const clip = m(camera.projection, m(camera.view, [p[0], p[1], p[2], 1]));
  return [(clip[0] / clip[3] + 1) / 2 * camera.width, (1 - clip[1] / clip[3]) / 2 * camera.height];
}

// The ray through the centre of pixel (x, y): from the eye towards the point that projects there.
function PixelRay(camera, x, y) {
  const ndc = [((x + 0.5) / camera.width) * 2 - 1, 1 - ((y + 0.5) / camera.height) * 2];
  const inverse = camera.inverseViewProjection;
  const m = (e, v) => [0, 1, 2, 3].map((r) => e[r] * v[0] + e[4 + r] * v[1] + e[8 + r] * v[2] + e[12 + r] * v[3]);
  const far = m(inverse, [ndc[0], ndc[1], 1, 1]);
  const target = [far[0] / far[3], far[1] / far[3], far[2] / far[3]];
  return { origin: camera.position, direction: Normalised(Sub(target, camera.position)) };
}

async function CameraOf(page) {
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
async function PixelsAt(page, points) {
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
function FirstHit(cells, shown, ray) {
  let best = null;
  for (const cell of cells) {
    if (!shown[cell.role]) continue;
    for (const t of Triangles(cell)) {
      const hit = Hit(ray.origin, ray.direction, cell, t);
      if (hit && (!best || hit.distance < best.distance)) best = { ...hit, cell, t };
    }
  }
  return best;
}

function ValueAt(hit) {
  return hit.t.reduce((sum, k, i) => sum + hit.weights[i] * hit.cell.values[k], 0);
}

// What a pixel should show: the colour of the first element a ray through it meets among the
// shown meshes, shaded by the angle to the eye, or the background. Null where that is not
// certain: where the pixels 2 apart meet another element, or have a value in another band or
// (with `threshold`) on the other side of the threshold.
function Expected(cells, shown, camera, look, legend, x, y, threshold = null) {
  const best = FirstHit(cells, shown, PixelRay(camera, x, y));
  const around = [[-2, 0], [2, 0], [0, -2], [0, 2], [-2, -2], [2, 2], [-2, 2], [2, -2]]
    .map(([dx, dy]) => FirstHit(cells, shown, PixelRay(camera, x + dx, y + dy)));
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
  const shade = look.ambient + look.diffuse * Math.abs(Dot(normal, Normalised(Sub(camera.position, point))));
  if (cell.values.some(NoResult)) return { what: 'no result', cell, colour: legend.noResult.map((c) => c * shade) };
  const value = ValueAt(best);
  const values = around.map(ValueAt);
  const band = BandOf(legend, value);
  if (values.some((v) => BandOf(legend, v) !== band)) return null;
  if (threshold !== null) {
    const thinner = value < threshold;
    if (values.some((v) => (v < threshold) !== thinner)) return null;
    if (!thinner) return { what: 'neutral', cell, colour: look.neutral.map((c) => c * 255 * shade) };
  }
  return { what: `band ${band}`, band, cell, value, colour: legend.colours[band].map((c) => c * shade) };
}

function AssertColour(actual, expected, where) {
  const off = Math.max(...actual.map((c, i) => Math.abs(c - expected.colour[i])));
  assert.ok(off <= 3, `${where}: pixel ${actual} is not ${expected.what} (${expected.colour.map(Math.round)})`);
}

// A grid of pixels over the canvas with what each should show; those not certain left out.
function Samples(cells, shown, camera, look, legend, threshold = null) {
  const samples = [];
  for (let y = 20; y < camera.height; y += 23) {
    for (let x = 20; x < camera.width; x += 23) {
      const expected = Expected(cells, shown, camera, look, legend, x, y, threshold);
      if (expected) samples.push({ x, y, expected });
    }
  }
  return samples;
}

async function CheckSamples(page, samples, what) {
  const pixels = await PixelsAt(page, samples.map((s) => [s.x, s.y]));
  samples.forEach((s, i) => AssertColour(pixels[i], s.expected, `${what} at (${s.x}, ${s.y})`));
}

async function SetCheckbox(page, id, checked) {
  await page.evaluate((id, checked) => {
    const box = document.getElementById(id);
    if (box.checked !== checked) box.click();
  }, id, checked);
}

async function SetThreshold(page, fraction) {
  await page.evaluate((fraction) => {
    const slider = document.getElementById('threshold');
    slider.value = String(Math.round(Number(slider.max) * fraction));
    slider.dispatchEvent(new Event('input'));
  }, fraction);
}

describe('the browser view of the demo', () => {
  let chromium;
  let page;
  let cells;
  let legend;
  let pageLegend;
  let look;
  const problems = [];
  const requests = [];

  before(async () => {
    cells = ReadVtu(join(folder, 'thickness.vtu'));
    legend = ReadLegend(folder);
    chromium = await LaunchChromium({ width: kWidth, height: kHeight });
    page = await chromium.browser.newPage();
    page.on('console', (m) => {
      if (m.type() === 'error') problems.push(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
    page.on('request', (r) => requests.push(r.url()));
    await page.goto(pageUrl, { waitUntil: 'load' });
    await page.waitForFunction(() => window.thicknessView && window.thicknessView.ready, { polling: 50, timeout: 60000 });
    ({ pageLegend, look } = await page.evaluate(() => ({
      pageLegend: window.thicknessView.description.legend, look: window.thicknessView.look,
    })));
  });

  after(async () => {
    if (chromium) await chromium.close();
  });

  test('loads from the disk alone, without an error', () => {
    assert.deepEqual(problems, []);
    assert.deepEqual(requests.filter((url) => url !== pageUrl && !/^(data|blob):/.test(url)), []);
  });

  test('starts in the view of the pictures', async () => {
    const view = process.env.VORN_VIEW_DIRECTION || 'iso';
    const direction = { iso: [1, -1, 1], top: [0, 0, 1], front: [0, -1, 0], side: [1, 0, 0] }[view];
    const eye = await page.evaluate(() => {
      const v = window.thicknessView;
      return v.camera.position.clone().sub(v.controls.target).normalize().toArray();
    });
    assert.ok(Dot(eye, Normalised(direction)) > 0.9999, `looks from ${eye}, not ${view}`);
  });

  test('has the legend of the gmsh and ParaView files: bands, colours, minimum and maximum', async () => {
    assert.equal(pageLegend.bands, legend.bands);
    assert.deepEqual(pageLegend.colours, legend.colours);
    assert.deepEqual(pageLegend.noResult, legend.noResult);
    assert.ok(Math.abs(pageLegend.min - legend.min) < 1e-12 && Math.abs(pageLegend.max - legend.max) < 1e-12,
      `legend ${pageLegend.min}..${pageLegend.max}, files ${legend.min}..${legend.max}`);
    const faceValues = cells.filter((c) => c.role === 'face').flatMap((c) => c.values).filter((v) => !NoResult(v));
    const text = await page.$eval('#legend', (e) => e.innerText);
    assert.match(text, new RegExp(`min ${Math.min(...faceValues).toFixed(3)} mm`));
    assert.match(text, new RegExp(`max ${Math.max(...faceValues).toFixed(3)} mm`));
    assert.match(text, /no result/);
    const width = (legend.max - legend.min) / legend.bands;
    // The limits between bands; the ends' labels are checked below.
    for (let b = 0; b + 1 < legend.bands; ++b) assert.ok(text.includes((legend.max - (b + 1) * width).toFixed(3)), `band ${b} limit`);
  });

  test('an end band that holds values beyond the legend is labelled open, the others by their limits', async () => {
    const faceValues = cells.filter((c) => c.role === 'face').flatMap((c) => c.values).filter((v) => !NoResult(v));
    const rows = await page.$$eval('#legend tr td:last-child', (cells) => cells.map((c) => c.innerText));
    const width = (legend.max - legend.min) / legend.bands;
    const top = rows[0];
    const bottom = rows[legend.bands - 1];
    if (Math.max(...faceValues) > legend.max) assert.equal(top, `${(legend.max - width).toFixed(3)} and above`);
    else assert.equal(top, `${(legend.max - width).toFixed(3)} – ${legend.max.toFixed(3)}`);
    if (Math.min(...faceValues) < legend.min) assert.equal(bottom, `below ${(legend.min + width).toFixed(3)}`);
    else assert.equal(bottom, `${legend.min.toFixed(3)} – ${(legend.min + width).toFixed(3)}`);
  });

  test('shows the band colour of the element under each pixel, grey and the background', async () => {
    await page.click('[data-view="iso"]');
    const camera = await CameraOf(page);
    const samples = Samples(cells, { face: true, range: false, filler: true }, camera, look, legend);
    const kinds = new Set(samples.map((s) => s.expected.what));
    assert.ok(kinds.has('background') && [...kinds].filter((k) => k.startsWith('band')).length >= 4,
      `too few kinds of pixel to check: ${[...kinds]}`);
    await CheckSamples(page, samples, 'iso view');
  });

  test('the top view shows the bands too, from the camera it sets', async () => {
    await page.click('[data-view="top"]');
    const camera = await CameraOf(page);
    const samples = Samples(cells, { face: true, range: false, filler: true }, camera, look, legend);
    assert.ok(samples.length > 100);
    await CheckSamples(page, samples, 'top view');
  });

  test('hovering over an element shows its face, label and the value at the nearest node', async () => {
    await page.click('[data-view="iso"]');
    const camera = await CameraOf(page);
    const shown = { face: true, range: false, filler: true };
    let checked = 0;
    for (const s of Samples(cells, shown, camera, look, legend)) {
      const cell = s.expected.cell;
      if (!cell || cell.role !== 'face' || checked >= 5 || cell.values.some(NoResult)) continue;
      // The element node nearest to where the ray through the pixel meets the element.
      const ray = PixelRay(camera, s.x, s.y);
      const hit = Triangles(cell).map((t) => Hit(ray.origin, ray.direction, cell, t)).find(Boolean);
      const point = [0, 1, 2].map((i) => ray.origin[i] + hit.distance * ray.direction[i]);
      const distances = cell.corners.map((c) => Length(Sub(c, point)));
      const nearest = distances.indexOf(Math.min(...distances));
      if (distances.some((d, k) => k !== nearest && d - distances[nearest] < 1e-3)) continue;
      await page.mouse.move(s.x + 0.5, s.y + 0.5);
      const text = await page.waitForFunction((label) => {
        const panel = document.getElementById('hover');
        return panel.innerText.includes(`element: ${label}`) && panel.innerText;
      }, { polling: 20, timeout: 5000 }, cell.label).then((h) => h.jsonValue(), async () =>
        assert.fail(`over element ${cell.label} the pointer shows ${await page.$eval('#hover', (e) => e.innerText)}`));
      const shownValue = Number(/value at node \d+: ([-\d.]+) mm/.exec(text)[1]);
      assert.ok(Math.abs(shownValue - cell.values[nearest]) <= 0.001,
        `element ${cell.label}: shows ${shownValue}, its node holds ${cell.values[nearest]}`);
      assert.ok(text.includes(`(tag ${cell.face})`), `element ${cell.label} on face ${cell.face}: ${text}`);
      ++checked;
    }
    assert.equal(checked, 5);
    await page.mouse.move(1, 1);
  });

  test('the range mesh alone shows only the thinnest bands', async () => {
    await page.click('[data-view="iso"]');
    try {
      await SetCheckbox(page, 'show-face', false);
      await SetCheckbox(page, 'show-filler', false);
      await SetCheckbox(page, 'show-range', true);
      const camera = await CameraOf(page);
      const samples = Samples(cells, { face: false, range: true, filler: false }, camera, look, legend);
      const bands = new Set(samples.filter((s) => s.expected.band !== undefined).map((s) => s.expected.band));
      // The demo's range mesh holds the three thinnest bands.
    assert.ok([...bands].every((b) => b >= legend.bands - 3) && bands.size >= 2, `bands ${[...bands]}`);
      await CheckSamples(page, samples, 'range mesh');
      // Over the faces it was taken from, in their colours, it changes nothing.
      await SetCheckbox(page, 'show-face', true);
      await SetCheckbox(page, 'show-filler', true);
      const both = Samples(cells, { face: true, range: true, filler: true }, camera, look, legend);
      await CheckSamples(page, both, 'range mesh on the faces');
      await SetCheckbox(page, 'show-face', false);
      await SetCheckbox(page, 'show-filler', false);
      await SetCheckbox(page, 'show-range', false);
      const empty = await PixelsAt(page, samples.map((s) => [s.x, s.y]));
      assert.ok(empty.every((p) => p.every((c) => c === 255)), 'with every mesh hidden the canvas is blank');
    } finally {
      await SetCheckbox(page, 'show-range', false);
      await SetCheckbox(page, 'show-face', true);
      await SetCheckbox(page, 'show-filler', true);
    }
  });

  test('the threshold greys out what is not thinner, at once', async () => {
    await page.click('[data-view="iso"]');
    const geometries = () => page.evaluate(() => window.thicknessView.drawn.map((d) => d.object && d.object.geometry.uuid));
    const before = await geometries();
    const fraction = 0.4;
    await SetThreshold(page, fraction);
    assert.deepEqual(await geometries(), before, 'the meshes stay as they were');
    const threshold = legend.min + (legend.max - legend.min) * fraction;
    const label = await page.$eval('#threshold-text', (e) => e.textContent);
    assert.equal(label, `${threshold.toFixed(3)} mm`);
    const camera = await CameraOf(page);
    const samples = Samples(cells, { face: true, range: false, filler: true }, camera, look, legend, threshold);
    const kinds = new Set(samples.map((s) => s.expected.what));
    assert.ok(kinds.has('neutral') && [...kinds].some((k) => k.startsWith('band')), `kinds ${[...kinds]}`);
    await CheckSamples(page, samples, `threshold ${threshold}`);
    await SetThreshold(page, 1);
    assert.equal(await page.$eval('#threshold-text', (e) => e.textContent), 'all values');
  });

  test('saves the canvas as a PNG', async () => {
    const downloads = mkdtempSync(join(tmpdir(), 'vorn-downloads-'));
    try {
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await page.click('[data-view="front"]');
      await page.click('#save');
      const file = join(downloads, 'thickness-view.png');
      const done = () => existsSync(file) && readdirSync(downloads).length === 1;
      for (let i = 0; i < 200 && !done(); ++i) await new Promise((r) => setTimeout(r, 50));
      assert.deepEqual(readdirSync(downloads), ['thickness-view.png']);
      const png = readFileSync(file).toString('base64');
      const same = await page.evaluate(async (png) => {
        const view = window.thicknessView;
        const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
        const pixels = (source, width, height) => {
          const canvas = document.createElement('canvas');
          canvas.width = width;
          canvas.height = height;
          const context = canvas.getContext('2d');
          context.drawImage(source, 0, 0);
          return context.getImageData(0, 0, width, height).data;
        };
        if (bitmap.width !== view.canvas.width || bitmap.height !== view.canvas.height) return 'size';
        const saved = pixels(bitmap, bitmap.width, bitmap.height);
        const shown = pixels(view.canvas, bitmap.width, bitmap.height);
        let differ = 0;
        let coloured = 0;
        for (let i = 0; i < saved.length; i += 4) {
          differ += saved[i] !== shown[i] || saved[i + 1] !== shown[i + 1] || saved[i + 2] !== shown[i + 2] ? 1 : 0;
          coloured += saved[i] !== saved[i + 1] || saved[i + 1] !== saved[i + 2] ? 1 : 0;
        }
        return { differ, coloured };
      }, png);
      assert.notEqual(same, 'size', 'the PNG has the size of the canvas');
      assert.equal(same.differ, 0);
      assert.ok(same.coloured > 1000, 'the PNG shows the coloured part');
    } finally {
      rmSync(downloads, { recursive: true, force: true });
    }
  });
});
