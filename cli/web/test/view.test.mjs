// The browser view in headless chromium, checked against the demo's own VTK file: the page loads
// offline without errors, the pixels at points computed from the camera have the colours of the
// bands (or grey, or the background) of the element that a ray through them meets first, the
// value under the pointer is the one interpolated there and the element node's, the mesh toggles
// and the threshold recolour as they should, and the saved PNG is the canvas with the legend and
// the title. The page's tools are checked in tools.test.mjs.
//
// VORN_VIEW_DIR names a folder that `vorn-cae demo` wrote (thickness.html and the files for gmsh
// and ParaView), VORN_VIEW_DIRECTION the --view it was given (iso when unset).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { LaunchChromium } from '../chromium.mjs';
import {
  BandOf, CameraOf, CheckSamples, Dot, Hit, Length, NoResult, Normalised, PixelRay, PixelsAt, ReadLegend, ReadVtu,
  FirstHit, OnCanvas, Samples, SetCheckbox, SetThreshold, Sub, Triangles,
} from '../view_checks.mjs';

const folder = process.env.VORN_VIEW_DIR;
if (!folder) throw new Error('set VORN_VIEW_DIR to a folder the demo wrote');
const pageUrl = pathToFileURL(resolve(folder, 'thickness.html')).href;
const kWidth = 1000;
const kHeight = 700;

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
    const rows = await page.$$eval('#legend tr td:nth-child(2)', (cells) => cells.map((c) => c.innerText));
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

  test('hovering over an element shows its face, label, the value under the pointer and at the nearest node', async () => {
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
      if (!(await OnCanvas(page, s.x + 0.5, s.y + 0.5))) continue;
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
      // The value interpolated on the triangle where the ray through the pixel's centre meets it.
      const here = Number(/value here: ([-\d.]+) mm/.exec(text)[1]);
      assert.ok(Math.abs(here - s.expected.value) <= 0.001,
        `element ${cell.label} at (${s.x}, ${s.y}): shows ${here} here, the VTK file gives ${s.expected.value}`);
      ++checked;
    }
    assert.equal(checked, 5);
    await page.mouse.move(1, 1);
  });

  test('the range mesh alone shows only the thinnest bands', async () => {
    await page.click('[data-view="iso"]');
    try {
      // The filler stays ticked: it shows with the face meshes only.
      await SetCheckbox(page, 'show-face', false);
      await SetCheckbox(page, 'show-range', true);
      const camera = await CameraOf(page);
      const samples = Samples(cells, { face: false, range: true, filler: false }, camera, look, legend);
      assert.ok(samples.some((s) => s.expected.what === 'background' &&
        FirstHit(cells, { filler: true }, PixelRay(camera, s.x, s.y))), 'no filler pixel to check');
      await CheckSamples(page, samples, 'range mesh, filler ticked');
      await SetCheckbox(page, 'show-filler', false);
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
    const samples = Samples(cells, { face: true, range: false, filler: true }, camera, look, legend, { threshold });
    const kinds = new Set(samples.map((s) => s.expected.what));
    assert.ok(kinds.has('neutral') && [...kinds].some((k) => k.startsWith('band')), `kinds ${[...kinds]}`);
    await CheckSamples(page, samples, `threshold ${threshold}`);
    await SetThreshold(page, 1);
    assert.equal(await page.$eval('#threshold-text', (e) => e.textContent), 'all values');
  });

  test('saves the canvas as a PNG with the legend and the title', async () => {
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
        const { colours } = view.legend;
        const key = (d, i) => `${d[i]},${d[i + 1]},${d[i + 2]}`;
        const wanted = new Map(colours.map((c) => [c.join(','), 0]));
        let differ = 0;
        let lowest = 0;
        let left = 0;
        let coloured = 0;
        for (let i = 0; i < saved.length; i += 4) {
          const y = Math.floor(i / 4 / bitmap.width);
          const x = (i / 4) % bitmap.width;
          if (saved[i] !== shown[i] || saved[i + 1] !== shown[i + 1] || saved[i + 2] !== shown[i + 2]) {
            ++differ;
            lowest = Math.max(lowest, y);
            if (x < bitmap.width / 2) ++left;
          }
          coloured += saved[i] !== saved[i + 1] || saved[i + 1] !== saved[i + 2] ? 1 : 0;
          // Swatches: the band colours the PNG has more of than the canvas.
          if (wanted.has(key(saved, i))) wanted.set(key(saved, i), wanted.get(key(saved, i)) + 1);
          if (wanted.has(key(shown, i))) wanted.set(key(shown, i), wanted.get(key(shown, i)) - 1);
        }
        return { differ, lowest, left, coloured, swatches: [...wanted.values()], height: bitmap.height };
      }, png);
      assert.notEqual(same, 'size', 'the PNG has the size of the canvas');
      // The title at the top left and the legend at the top right, the rest the canvas as drawn.
      assert.ok(same.differ > 1000 && same.left > 200, `the PNG differs from the canvas in ${same.differ} pixels`);
      assert.ok(same.lowest < same.height / 2, `the PNG differs from the canvas down to row ${same.lowest}`);
      assert.ok(same.swatches.every((n) => n >= 150), `swatch pixels per band ${same.swatches}`);
      assert.ok(same.coloured > 1000, 'the PNG shows the coloured part');
    } finally {
      rmSync(downloads, { recursive: true, force: true });
    }
  });
});
