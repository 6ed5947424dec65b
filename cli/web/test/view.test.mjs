// The browser view in headless chromium, checked against the demo's own VTK file: the page loads
// offline without errors, the pixels at points computed from the camera have the colours of the
// bands (or grey, or the background) of the element that a ray through them meets first, the
// value under the pointer is the element node's, the mesh toggles and the threshold recolour as
// they should, and the saved PNG is the canvas.
//
// VORN_VIEW_DIR names a folder that `vorn-cae demo` wrote (thickness.html and thickness.vtu).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { LaunchChromium } from '../chromium.mjs';

const folder = process.env.VORN_VIEW_DIR;
if (!folder) throw new Error('set VORN_VIEW_DIR to a folder the demo wrote');
const pageUrl = pathToFileURL(resolve(folder, 'thickness.html')).href;
const kWidth = 1000;
const kHeight = 700;

// The demo's legend: twelve bands of the rainbow from blue (thickest) to red (thinnest), the
// "no result" grey, as its PNG picture draws them.
const kPalette = [[0, 0, 255], [0, 93, 255], [0, 185, 255], [0, 255, 232], [0, 255, 139],
  [0, 255, 46], [46, 255, 0], [139, 255, 0], [232, 255, 0], [255, 185, 0], [255, 93, 0], [255, 0, 0]];
const kNoResult = [150, 150, 150];
const kRangeBands = [9, 10, 11];

// ---- the demo's VTK file: every element with its own points, values, label, face and mesh

function DataArray(text, name) {
  const match = new RegExp(`<DataArray[^>]*Name="${name}"[^>]*>([^<]*)</DataArray>`).exec(text);
  assert.ok(match, `thickness.vtu has no array ${name}`);
  return match[1].trim().split(/\s+/).map(Number);
}

function ReadVtu(path) {
  const text = readFileSync(path, 'utf8');
  const values = DataArray(text, 'thickness');
  const points = DataArray(text, 'Points');
  const labels = DataArray(text, 'element_label');
  const faces = DataArray(text, 'face_tag');
  const meshes = DataArray(text, 'mesh');
  const connectivity = DataArray(text, 'connectivity');
  const offsets = DataArray(text, 'offsets');
  const roles = ['face', 'range', 'filler'];
  const cells = [];
  let start = 0;
  for (let c = 0; c < offsets.length; ++c) {
    const ids = connectivity.slice(start, offsets[c]);
    start = offsets[c];
    cells.push({
      role: roles[meshes[c]], label: labels[c], face: faces[c],
      corners: ids.map((i) => [points[3 * i], points[3 * i + 1], points[3 * i + 2]]),
      values: ids.map((i) => values[i]),
    });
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
  if (cell.values.some(NoResult)) return { what: 'no result', cell, colour: kNoResult.map((c) => c * shade) };
  const value = ValueAt(best);
  const values = around.map(ValueAt);
  const band = BandOf(legend, value);
  if (values.some((v) => BandOf(legend, v) !== band)) return null;
  if (threshold !== null) {
    const thinner = value < threshold;
    if (values.some((v) => (v < threshold) !== thinner)) return null;
    if (!thinner) return { what: 'neutral', cell, colour: look.neutral.map((c) => c * 255 * shade) };
  }
  return { what: `band ${band}`, band, cell, value, colour: kPalette[band].map((c) => c * shade) };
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
  let look;
  const problems = [];
  const requests = [];

  before(async () => {
    cells = ReadVtu(join(folder, 'thickness.vtu'));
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
    ({ legend, look } = await page.evaluate(() => ({
      legend: window.thicknessView.description.legend, look: window.thicknessView.look,
    })));
  });

  after(async () => {
    if (chromium) await chromium.close();
  });

  test('loads from the disk alone, without an error', () => {
    assert.deepEqual(problems, []);
    assert.deepEqual(requests.filter((url) => url !== pageUrl && !/^(data|blob):/.test(url)), []);
  });

  test('has the legend of the picture: its bands, colours, minimum and maximum', async () => {
    const faceValues = cells.filter((c) => c.role === 'face').flatMap((c) => c.values).filter((v) => !NoResult(v));
    const min = Math.min(...faceValues);
    const max = Math.max(...faceValues);
    assert.equal(legend.bands, 12);
    assert.deepEqual(legend.colours, kPalette);
    assert.deepEqual(legend.noResult, kNoResult);
    assert.ok(Math.abs(legend.min - min) < 1e-12 && Math.abs(legend.max - max) < 1e-12, `legend ${legend.min}..${legend.max}`);
    const text = await page.$eval('#legend', (e) => e.innerText);
    assert.match(text, new RegExp(`min ${min.toFixed(3)} mm`));
    assert.match(text, new RegExp(`max ${max.toFixed(3)} mm`));
    assert.match(text, /no result/);
    const width = (max - min) / 12;
    for (let b = 0; b < 12; ++b) assert.ok(text.includes((max - (b + 1) * width).toFixed(3)), `band ${b} limit`);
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
      assert.ok([...bands].every((b) => kRangeBands.includes(b)) && bands.size >= 2, `bands ${[...bands]}`);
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
