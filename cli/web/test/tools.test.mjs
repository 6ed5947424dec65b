// The browser view's tools in headless chromium, checked against the files written beside the page
// (the VTK file, thickness.csv's faces table faces.csv): hover over no result, the section, the
// two limits and their areas, the histogram, pins, the markers at the thinnest and thickest
// spots, the face list, the legend editor and the unlit switch.
//
// VORN_VIEW_DIR names a folder that `vorn-cae demo` or `vorn-cae analyse` wrote, VORN_VIEW_PART
// what it shows (the demo when unset).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import {
  CameraOf, CheckSamples, Cross, Dot, Expected, FirstHit, Length, NoResult, Normalised, OnCanvas, OpenView, PixelRay,
  Project, ReadLegend, ReadVtu, Samples, SetCheckbox, Sub, Triangles,
} from '../view_checks.mjs';

const folder = process.env.VORN_VIEW_DIR;
if (!folder) throw new Error('set VORN_VIEW_DIR to a folder the demo or analyse wrote');
const part = process.env.VORN_VIEW_PART || 'the demo';
const pageUrl = pathToFileURL(resolve(folder, 'thickness.html')).href;
const kWidth = 1000;
const kHeight = 700;
const kAll = { face: true, range: false, filler: true };

// ---- areas from the VTK file: each triangle cut along the line where its linear value is a limit

const Lerp = (a, b, t) => a.map((x, i) => x + t * (b[i] - x));

function PolygonArea(points) {
  let sum = [0, 0, 0];
  for (let i = 1; i + 1 < points.length; ++i) {
    const c = Cross(Sub(points[i], points[0]), Sub(points[i + 1], points[0]));
    sum = sum.map((s, k) => s + c[k]);
  }
  return Length(sum) / 2;
}

// The area of the triangle of `points` with `values` where the value is below `limit`.
function AreaBelow(points, values, limit) {
  const kept = [];
  for (let i = 0; i < 3; ++i) {
    const j = (i + 1) % 3;
    const di = limit - values[i];
    const dj = limit - values[j];
    if (di > 0) kept.push(points[i]);
    if ((di > 0) !== (dj > 0) && di !== dj) kept.push(Lerp(points[i], points[j], di / (di - dj)));
  }
  return kept.length < 3 ? 0 : PolygonArea(kept);
}

// The triangles of the part (face and filler elements) with their points, values and area.
function PartTriangles(cells) {
  return cells.filter((c) => c.role !== 'range').flatMap((cell) => Triangles(cell).map((t) => {
    const points = t.map((k) => cell.corners[k]);
    return {
      points, values: t.map((k) => cell.values[k]), none: cell.values.some(NoResult), area: PolygonArea(points),
      filler: cell.role === 'filler',
    };
  }));
}

function Near(actual, expected, what, relative = 5e-3, absolute = 0.15) {
  assert.ok(Math.abs(actual - expected) <= absolute + relative * Math.abs(expected), `${what}: ${actual}, not ${expected}`);
}

function ReadFacesCsv(path) {
  const [header, ...rows] = readFileSync(path, 'utf8').trim().split('\n');
  const names = header.split(',');
  return rows.map((row) => {
    const fields = row.match(/("([^"]|"")*"|[^,]*)(,|$)/g).map((f) => f.replace(/,$/, '').replace(/^"|"$/g, ''));
    return Object.fromEntries(names.map((n, i) => [n, fields[i]]));
  });
}

// The band colours of another band count: evenly spaced along the path of the file's colours.
function PathColours(colours, bands) {
  return Array.from({ length: bands }, (_, b) => {
    const at = (b * (colours.length - 1)) / (bands - 1);
    const low = Math.min(Math.floor(at), colours.length - 2);
    return colours[low].map((x, k) => Math.round(x + (at - low) * (colours[low + 1][k] - x)));
  });
}

async function Slide(page, id, fraction) {
  await page.evaluate((id, fraction) => {
    const slider = document.getElementById(id);
    slider.value = String(Math.round(Number(slider.max) * fraction));
    slider.dispatchEvent(new Event('input'));
  }, id, fraction);
}

async function Choose(page, id, value) {
  await page.evaluate((id, value) => {
    const field = document.getElementById(id);
    field.value = String(value);
    field.dispatchEvent(new Event('change'));
  }, id, value);
}

async function Click(page, selector) {
  await page.evaluate((selector) => document.querySelector(selector).click(), selector);
}

async function PressKey(page, key) {
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  await page.keyboard.press(key);
}

// The page's section plane: points with normal · p > constant are hidden.
async function SectionOf(page) {
  return page.evaluate(() => {
    const u = window.thicknessView.uniforms;
    if (!u.sectionOn.value) return null;
    const p = u.sectionPlane.value;
    return { normal: [p.x, p.y, p.z], constant: p.w };
  });
}

// Area and share as the page shows them: "12.3 mm² (4.5 %)".
async function AreaText(page, id) {
  const text = await page.$eval(`#${id}`, (e) => e.textContent);
  const match = /^([\d.]+) mm² \(([\d.]+) %\)$/.exec(text);
  assert.ok(match, `#${id} shows "${text}"`);
  return { area: Number(match[1]), share: Number(match[2]) };
}

describe(`the browser view's tools on ${part}`, () => {
  let opened;
  let page;
  let cells;
  let legend;
  let look;
  let triangles;
  let total;

  before(async () => {
    cells = ReadVtu(join(folder, 'thickness.vtu'));
    legend = ReadLegend(folder);
    triangles = PartTriangles(cells);
    total = triangles.reduce((sum, t) => sum + t.area, 0);
    opened = await OpenView(pageUrl, kWidth, kHeight);
    page = opened.page;
    look = await page.evaluate(() => window.thicknessView.look);
  });

  after(async () => {
    if (opened) await opened.chromium.close();
  });

  test('works without an error', () => {
    assert.deepEqual(opened.problems, []);
  });

  test('hovering over grey says "no result", here and at the node', async () => {
    await Click(page, '[data-view="iso"]');
    const camera = await CameraOf(page);
    // Pixels at the middle of elements of no result that the view shows.
    const grey = [];
    for (const cell of cells.filter((c) => c.role === 'face' && c.values.some(NoResult))) {
      const middle = [0, 1, 2].map((k) => cell.corners.reduce((sum, p) => sum + p[k], 0) / cell.corners.length);
      const [x, y] = Project(camera, middle).map(Math.floor);
      const expected = Expected(cells, kAll, camera, look, legend, x, y);
      if (expected && expected.cell === cell && await OnCanvas(page, x + 0.5, y + 0.5)) grey.push({ x, y, expected });
    }
    assert.ok(grey.length > 0, 'no element of no result in the view to hover over');
    for (const s of grey.slice(0, 3)) {
      await page.mouse.move(s.x + 0.5, s.y + 0.5);
      const label = s.expected.cell.label;
      const text = await page.waitForFunction((label) => {
        const panel = document.getElementById('hover');
        return panel.innerText.includes(`element: ${label}`) && panel.innerText;
      }, { polling: 20, timeout: 5000 }, label).then((h) => h.jsonValue());
      assert.match(text, /value here: no result/);
      assert.match(text, /value at node \d+: no result/);
    }
    await page.mouse.move(1, 1);
  });

  test('the section hides what lies beyond its plane, shows the cut walls\' inside grey and flips with f', async () => {
    await Click(page, '[data-view="iso"]');
    try {
      await Choose(page, 'section-axis', 'x');
      await Slide(page, 'section-at', 0.5);
      const xs = cells.flatMap((c) => c.corners.map((p) => p[0]));
      const middle = (Math.min(...xs) + Math.max(...xs)) / 2;
      const camera = await CameraOf(page);
      for (const [sign, what] of [[1, 'x > middle hidden'], [-1, 'x < middle hidden, flipped']]) {
        if (sign < 0) await PressKey(page, 'f');
        const section = await SectionOf(page);
        assert.deepEqual(section.normal, [sign, 0, 0]);
        Near(section.constant, sign * middle, 'the plane at the middle of the part', 0, 0.01);
        assert.equal(await page.$eval('#section-text', (e) => e.textContent),
          `hides x ${sign > 0 ? '>' : '<'} ${middle.toFixed(3)}`);
        const samples = Samples(cells, kAll, camera, look, legend, { section });
        const kinds = new Set(samples.map((s) => s.expected.what));
        // The iso view looks from +x: a closed part's cut faces the eye where what lies at larger
        // x is hidden; flipped, only single walls seen from their back show the grey.
        assert.ok((sign < 0 || kinds.has('section')) && [...kinds].some((k) => k.startsWith('band')),
          `${what}: kinds ${[...kinds]}`);
        // Pixels that showed the part beyond the plane now show what lies before it, or nothing.
        const changed = samples.filter((s) => {
          const hit = FirstHit(cells, kAll, PixelRay(camera, s.x, s.y));
          return hit && hit.cell !== s.expected.cell;
        });
        assert.ok(changed.length > 10, `${what}: only ${changed.length} pixels changed`);
        await CheckSamples(page, samples, what);
      }
      await PressKey(page, 'f');
      assert.deepEqual((await SectionOf(page)).normal, [1, 0, 0]);
      // Without the inside grey, what is seen from its back keeps its colours.
      await SetCheckbox(page, 'section-inside', false);
      const plain = Samples(cells, kAll, camera, look, legend, { section: await SectionOf(page), inside: false });
      assert.ok(!plain.some((s) => s.expected.what === 'section'));
      await CheckSamples(page, plain, 'section without the inside grey');
      await SetCheckbox(page, 'section-inside', true);
      // Across the view: through the middle of the part, hiding the side towards the eye.
      await Choose(page, 'section-axis', 'view');
      const section = await SectionOf(page);
      const state = await page.evaluate(() => {
        const v = window.thicknessView;
        return { eye: v.camera.position.clone().sub(v.controls.target).normalize().toArray(), centre: v.sphere.center.toArray() };
      });
      assert.ok(Dot(section.normal, state.eye) > 0.9999, 'the plane faces the eye');
      Near(section.constant, Dot(section.normal, state.centre), 'the plane through the centre', 0, 1e-6);
      await CheckSamples(page, Samples(cells, kAll, await CameraOf(page), look, legend, { section }), 'across the view');
    } finally {
      await Choose(page, 'section-axis', 'off');
    }
    assert.equal(await SectionOf(page), null);
  });

  test('"thinner than" and "thicker than" mark their areas and shares as they move', async () => {
    await Click(page, '[data-view="iso"]');
    const measured = triangles.filter((t) => !t.none);
    const below = (limit) => measured.reduce((sum, t) => sum + AreaBelow(t.points, t.values, limit), 0);
    const above = (limit) => measured.reduce((sum, t) => sum + t.area - AreaBelow(t.points, t.values, limit), 0);
    try {
      for (const [thin, thick] of [[0.3, 0.6], [0.25, 0.45]]) {
        await Slide(page, 'threshold', thin);
        await Slide(page, 'thicker', thick);
        const threshold = legend.min + (legend.max - legend.min) * thin;
        const thicker = legend.min + (legend.max - legend.min) * thick;
        assert.equal(await page.$eval('#thicker-text', (e) => e.textContent), `${thicker.toFixed(3)} mm`);
        const shownThin = await AreaText(page, 'thinner-area');
        const shownThick = await AreaText(page, 'thicker-area');
        Near(shownThin.area, below(threshold), `area thinner than ${threshold}`);
        Near(shownThick.area, above(thicker), `area thicker than ${thicker}`);
        Near(shownThin.share, (100 * below(threshold)) / total, 'share thinner', 0, 0.1);
        Near(shownThick.share, (100 * above(thicker)) / total, 'share thicker', 0, 0.1);
        const samples = Samples(cells, kAll, await CameraOf(page), look, legend, { threshold, thicker, step: 11 });
        const kinds = new Set(samples.map((s) => s.expected.what));
        assert.ok(kinds.has('neutral') && samples.some((s) => s.expected.value < threshold) &&
          samples.some((s) => s.expected.value > thicker), `kinds ${[...kinds]}`);
        await CheckSamples(page, samples, `thinner than ${threshold}, thicker than ${thicker}`);
      }
    } finally {
      await Slide(page, 'threshold', 1);
      await Slide(page, 'thicker', 0);
    }
    assert.equal(await page.$eval('#thinner-area', (e) => e.textContent), '');
    assert.equal(await page.$eval('#thicker-text', (e) => e.textContent), 'all values');
  });

  test('"thinner than" the range mesh\'s upper limit marks the area faces.csv gives below it', async () => {
    // Every run here makes the range mesh of the three thinnest bands.
    const width = (legend.max - legend.min) / legend.bands;
    const upper = legend.min + Math.min(3, legend.bands - 1) * width;
    const faces = ReadFacesCsv(join(folder, 'faces.csv'));
    const below = faces.reduce((sum, f) => sum + Number(f.area_below_range_upper || 0), 0);
    // The filler is no face of the table; what of it lies below the limit is added.
    const filler = triangles.filter((t) => t.filler && !t.none)
      .reduce((sum, t) => sum + AreaBelow(t.points, t.values, upper), 0);
    assert.ok(below > 0.01 * total, `faces.csv gives ${below} mm² below ${upper} mm`);
    await page.evaluate((upper) => window.thicknessView.SetLimits(upper, null), upper);
    try {
      const shown = await AreaText(page, 'thinner-area');
      Near(shown.area, below + filler, `area thinner than ${upper}`);
      Near(shown.share, (100 * (below + filler)) / total, 'share thinner', 0, 0.1);
    } finally {
      await Slide(page, 'threshold', 1);
    }
    assert.equal(await page.$eval('#thinner-area', (e) => e.textContent), '');
  });

  test('the histogram gives the area in every band, adding up to the part\'s; a band clicked shows alone', async () => {
    const rows = await page.$$eval('#legend tr[data-band]', (rows) => rows.map((r) => ({
      band: r.dataset.band, area: Number(r.querySelector('td.area').dataset.area),
    })));
    assert.equal(rows.length, legend.bands + 1);
    Near(rows.reduce((sum, r) => sum + r.area, 0), total, 'the histogram\'s sum', 1e-4, 1e-6);
    // The part's area as faces.csv gives it, with the filler's beside it.
    const faces = ReadFacesCsv(join(folder, 'faces.csv')).reduce((sum, f) => sum + Number(f.area), 0);
    const filler = triangles.filter((t) => t.filler).reduce((sum, t) => sum + t.area, 0);
    Near(rows.reduce((sum, r) => sum + r.area, 0), faces + filler, 'the histogram\'s sum, faces.csv\'s area', 1e-4, 1e-3);
    const width = (legend.max - legend.min) / legend.bands;
    for (const row of rows) {
      let expected;
      if (row.band === 'none') {
        expected = triangles.filter((t) => t.none).reduce((sum, t) => sum + t.area, 0);
      } else {
        const b = Number(row.band);
        const upper = b === 0 ? Infinity : legend.max - b * width;
        const lower = b === legend.bands - 1 ? -Infinity : legend.max - (b + 1) * width;
        expected = triangles.filter((t) => !t.none).reduce((sum, t) => sum +
          (upper === Infinity ? t.area : AreaBelow(t.points, t.values, upper)) -
          (lower === -Infinity ? 0 : AreaBelow(t.points, t.values, lower)), 0);
      }
      Near(row.area, expected, `area of band ${row.band}`);
    }
    const largest = rows.filter((r) => r.band !== 'none').reduce((a, b) => (b.area > a.area ? b : a));
    const solo = Number(largest.band);
    await Click(page, '[data-view="iso"]');
    await Click(page, `#legend tr[data-band="${solo}"]`);
    try {
      const samples = Samples(cells, kAll, await CameraOf(page), look, legend, { solo });
      assert.ok(samples.some((s) => s.expected.band === solo) && samples.some((s) => s.expected.what === 'neutral'));
      await CheckSamples(page, samples, `band ${solo} alone`);
    } finally {
      await Click(page, `#legend tr[data-band="${solo}"]`);
    }
    assert.equal(await page.evaluate(() => window.thicknessView.uniforms.soloBand.value), -1);
  });

  test('a click pins the value interpolated there; pins give their distance; c clears them', async () => {
    await Click(page, '[data-view="iso"]');
    const camera = await CameraOf(page);
    const chosen = [];
    for (const s of Samples(cells, kAll, camera, look, legend)) {
      if (chosen.length >= 3) break;
      if (s.expected.value === undefined || s.expected.cell.role !== 'face') continue;
      if (chosen.some((c) => Math.abs(c.x - s.x) < 100 && Math.abs(c.y - s.y) < 100)) continue;
      // The hover panel that the pointer brings up may lie over the point.
      await page.mouse.move(s.x + 0.5, s.y + 0.5);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      if (!(await OnCanvas(page, s.x + 0.5, s.y + 0.5))) continue;
      await page.mouse.click(s.x + 0.5, s.y + 0.5);
      chosen.push(s);
    }
    assert.equal(chosen.length, 3);
    const pins = await page.$$eval('#pin-list li', (items) => items.map((i) => ({
      value: i.querySelector('.pin-value').textContent,
      distance: i.querySelector('.pin-distance') && Number(i.querySelector('.pin-distance').textContent),
    })));
    assert.equal(pins.length, 3);
    const points = chosen.map((s) => {
      const ray = PixelRay(camera, s.x, s.y);
      const hit = FirstHit(cells, kAll, ray);
      return [0, 1, 2].map((i) => ray.origin[i] + hit.distance * ray.direction[i]);
    });
    chosen.forEach((s, i) => {
      const value = Number(/^([-\d.]+) mm$/.exec(pins[i].value)[1]);
      assert.ok(Math.abs(value - s.expected.value) <= 0.001, `pin ${i + 1}: ${value}, the VTK file gives ${s.expected.value}`);
      if (i > 0) Near(pins[i].distance, Length(Sub(points[i], points[i - 1])), `distance of pins ${i} and ${i + 1}`, 0, 0.01);
    });
    assert.equal(await page.$$eval('.overlay .pin', (l) => l.length), 3);
    await PressKey(page, 'c');
    assert.equal(await page.$$eval('#pin-list li', (l) => l.length), 0);
    assert.equal(await page.$$eval('.overlay .pin', (l) => l.length), 0);
  });

  test('markers at the thinnest and thickest spots, with buttons that go there', async () => {
    const faceNodes = cells.filter((c) => c.role === 'face')
      .flatMap((c) => c.corners.map((p, k) => ({ p, v: c.values[k] }))).filter((n) => !NoResult(n.v));
    for (const [end, pick] of [['thinnest', Math.min], ['thickest', Math.max]]) {
      const value = pick(...faceNodes.map((n) => n.v));
      assert.equal(await page.$eval(`#${end}-value`, (e) => e.textContent), `${value.toFixed(3)} mm`);
      assert.equal(await page.$eval(`.overlay .marker.${end}`, (e) => e.textContent), `${end} ${value.toFixed(3)} mm`);
      await Click(page, `#go-${end}`);
      const target = await page.evaluate(() => window.thicknessView.controls.target.toArray());
      // The page holds values to within half a thousandth of a mm: nodes closer to the end than
      // that are all its thinnest or thickest.
      assert.ok(faceNodes.some((n) => Math.abs(n.v - value) <= 0.0005 && Length(Sub(n.p, target)) < 0.01),
        `the view looks at ${target}, not at a node of value ${value}`);
      const [x, y] = Project(await CameraOf(page), target);
      Near(x, kWidth / 2, `${end} across`, 0, 1);
      Near(y, kHeight / 2, `${end} up`, 0, 1);
    }
    await Click(page, '[data-view="iso"]');
  });

  test('the face list starts with the face of the thinnest value and highlights the face clicked', async () => {
    const csv = new Map(ReadFacesCsv(join(folder, 'faces.csv')).filter((f) => f.min !== '').map((f) => [Number(f.tag), Number(f.min)]));
    const entries = await page.$$eval('#face-list li', (items) => items.map((i) => ({
      tag: Number(i.dataset.tag), min: Number.parseFloat(i.querySelector('.face-min').textContent),
    })));
    assert.equal(entries.length, csv.size);
    const thinnest = Math.min(...csv.values());
    assert.ok(Math.abs(csv.get(entries[0].tag) - thinnest) <= 0.001, `face ${entries[0].tag} first`);
    entries.forEach((e, i) => {
      assert.ok(Math.abs(e.min - csv.get(e.tag)) <= 0.001, `face ${e.tag}: ${e.min}, the CSV gives ${csv.get(e.tag)}`);
      if (i > 0) assert.ok(e.min >= entries[i - 1].min, 'sorted by the thinnest value');
    });
    await Click(page, '[data-view="iso"]');
    // The first entry that the view shows enough of.
    const camera = await CameraOf(page);
    const plain = Samples(cells, kAll, camera, look, legend);
    const seen = entries.find((e) => plain.filter((s) => s.expected.cell && s.expected.cell.face === e.tag).length >= 5);
    const button = `#face-list li[data-tag="${seen.tag}"] button`;
    await Click(page, button);
    try {
      const samples = Samples(cells, kAll, camera, look, legend, { highlight: seen.tag });
      await CheckSamples(page, samples, `face ${seen.tag} highlighted`);
    } finally {
      await Click(page, button);
    }
    await CheckSamples(page, plain, 'no face highlighted');
  });

  test('the legend editor recolours at once', async () => {
    await Click(page, '[data-view="iso"]');
    const span = legend.max - legend.min;
    const bands = Math.max(2, legend.bands - 2);
    const edited = {
      min: Number((legend.min + 0.1 * span).toFixed(3)), max: Number((legend.max - 0.15 * span).toFixed(3)), bands,
      colours: PathColours(legend.colours, bands), noResult: legend.noResult,
    };
    try {
      await Choose(page, 'legend-min', edited.min);
      await Choose(page, 'legend-max', edited.max);
      await Choose(page, 'legend-bands', edited.bands);
      const pageLegend = await page.evaluate(() => window.thicknessView.legend);
      assert.deepEqual(pageLegend, edited);
      assert.equal(await page.$$eval('#legend tr[data-band]:not([data-band="none"])', (r) => r.length), bands);
      const samples = Samples(cells, kAll, await CameraOf(page), look, edited);
      assert.ok(new Set(samples.map((s) => s.expected.band)).size >= 3);
      await CheckSamples(page, samples, 'edited legend');
      // A legend that is not one changes nothing.
      await Choose(page, 'legend-bands', 1);
      assert.deepEqual(await page.evaluate(() => window.thicknessView.legend), edited);
    } finally {
      await Click(page, '#legend-reset');
    }
    assert.deepEqual((await page.evaluate(() => window.thicknessView.legend)).colours, legend.colours);
    await CheckSamples(page, Samples(cells, kAll, await CameraOf(page), look, legend), 'legend as written');
  });

  test('unlit shows the bands\' own colours', async () => {
    await Click(page, '[data-view="iso"]');
    await SetCheckbox(page, 'unlit', true);
    try {
      const samples = Samples(cells, kAll, await CameraOf(page), look, legend, { unlit: true, step: 11 });
      assert.ok(new Set(samples.map((s) => s.expected.band).filter((b) => b !== undefined)).size >= 4);
      await CheckSamples(page, samples, 'unlit', 0);
    } finally {
      await SetCheckbox(page, 'unlit', false);
    }
  });
});
