// thickness.glb as a glTF viewer sees it: the Khronos validator finds neither an error nor a
// warning in it, and three.js's GLTFLoader reads it in headless chromium and draws it unlit with
// an orthographic camera, where every pixel has the colour of the band (or the no-result grey, or
// the background) that a ray through it meets first in the same folder's thickness.vtu, with the
// legend of its gmsh option file.
//
// VORN_VIEW_DIR names a folder that `vorn-cae demo` or `vorn-cae analyse` wrote.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import validator from 'gltf-validator';

import { LaunchChromium } from '../chromium.mjs';
import { BandOf, FirstHit, Normalised, NoResult, ReadLegend, ReadVtu, Sub, ValueAt } from '../view_checks.mjs';

const folder = process.env.VORN_VIEW_DIR;
if (!folder) throw new Error('set VORN_VIEW_DIR to a folder the demo or analyse wrote');
const here = dirname(fileURLToPath(import.meta.url));
const kWidth = 800;
const kHeight = 560;
const kShown = { face: true, range: false, filler: true };

// Column-major 4 x 4 matrix `m` times (x, y, z, 1), divided through.
function Transform(m, [x, y, z]) {
  const r = [0, 1, 2, 3].map((i) => m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i]);
  return [r[0] / r[3], r[1] / r[3], r[2] / r[3]];
}

// The ray of the orthographic camera through the centre of pixel (x, y), in the part's mm.
function RayAt(drawn, x, y) {
  const ndc = [((x + 0.5) / kWidth) * 2 - 1, 1 - ((y + 0.5) / kHeight) * 2];
  const near = Transform(drawn.clipToPart, [ndc[0], ndc[1], -1]);
  const far = Transform(drawn.clipToPart, [ndc[0], ndc[1], 1]);
  return { origin: near, direction: Normalised(Sub(far, near)) };
}

// What pixel (x, y) should show, or null where the pixels 2 apart meet another triangle or another
// band, so that the edges of the raster cannot decide it.
function Expected(cells, legend, drawn, x, y) {
  const hitAt = (dx, dy) => FirstHit(cells, kShown, RayAt(drawn, x + dx, y + dy));
  const best = hitAt(0, 0);
  const around = [[-2, 0], [2, 0], [0, -2], [0, 2], [-2, -2], [2, 2], [-2, 2], [2, -2]].map(([dx, dy]) => hitAt(dx, dy));
  if (!best) return around.some(Boolean) ? null : { what: 'background', colour: [255, 255, 255] };
  if (around.some((h) => !h || h.cell !== best.cell || h.t[2] !== best.t[2])) return null;
  if (best.cell.values.some(NoResult)) return { what: 'no result', colour: legend.noResult };
  const band = BandOf(legend, ValueAt(best));
  if (around.some((h) => BandOf(legend, ValueAt(h)) !== band)) return null;
  return { what: `band ${band}`, colour: legend.colours[band] };
}

describe('thickness.glb in a glTF viewer', () => {
  let chromium;
  let page;
  let cells;
  let legend;
  let glb;
  const problems = [];
  const checked = new Set();

  before(async () => {
    glb = readFileSync(join(folder, 'thickness.glb'));
    cells = ReadVtu(join(folder, 'thickness.vtu'));
    legend = ReadLegend(folder);
    const bundle = await build({
      entryPoints: [join(here, '..', 'glb_render.js')], bundle: true, format: 'iife', target: 'es2020', write: false,
    });
    chromium = await LaunchChromium({ width: kWidth, height: kHeight });
    page = await chromium.browser.newPage();
    // A warning counts too (GLTFLoader warns of what it cannot read), but not the software
    // driver's note that reading pixels back stalls it.
    page.on('console', (m) => {
      const driver = /GL Driver Message .*Performance/.test(m.text());
      if (m.type() === 'error' || (m.type() === 'warn' && !driver)) problems.push(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    await page.setContent('<!doctype html><body style="margin:0"><canvas id="view"></canvas></body>');
    await page.addScriptTag({ content: bundle.outputFiles[0].text });
  });

  after(async () => {
    if (chromium) await chromium.close();
  });

  const Draw = (direction) => page.evaluate((data, w, h, d) => window.RenderGlb(data, w, h, d),
    glb.toString('base64'), kWidth, kHeight, direction);

  test('the Khronos glTF validator reports no error and no warning', async () => {
    const report = await validator.validateBytes(new Uint8Array(glb), { maxIssues: 50 });
    const serious = report.issues.messages.filter((m) => m.severity <= 1);
    assert.deepEqual(serious, [], 'errors and warnings');
    assert.equal(report.issues.numErrors + report.issues.numWarnings, 0);
    assert.deepEqual(report.info.extensionsUsed, ['KHR_materials_unlit']);
    const faceCells = cells.filter((c) => c.role !== 'range');
    assert.equal(report.info.totalVertexCount, faceCells.reduce((n, c) => n + c.corners.length, 0),
      'a vertex per element node of the face meshes and the filler');
  });

  test('GLTFLoader reads a mesh per face mesh and one for the filler, unlit and double-sided', async () => {
    const drawn = await Draw([1, -1, -1]);
    assert.deepEqual(problems, []);
    const tags = [...new Set(cells.filter((c) => c.role === 'face').map((c) => c.face))].sort((a, b) => a - b);
    const faceMeshes = drawn.meshes.filter((m) => m.role === 'face');
    assert.deepEqual(faceMeshes.map((m) => m.faceTag).sort((a, b) => a - b), tags);
    assert.equal(drawn.meshes.length - faceMeshes.length, cells.some((c) => c.role === 'filler') ? 1 : 0);
    // Named as the other files name their meshes: a face mesh by its face's name in faces.csv,
    // the filler "filler mesh".
    const faceNames = new Map(readFileSync(join(folder, 'faces.csv'), 'utf8').trim().split('\n').slice(1)
      .map((row) => row.match(/^([0-9]+),("(?:[^"]|"")*"|[^,]*)/)).map((m) => [Number(m[1]), m[2].replace(/^"|"$/g, '').replace(/""/g, '"')]));
    drawn.meshes.forEach((m, i) => {
      const name = drawn.names[i];
      assert.equal(name, m.role === 'face' ? faceNames.get(m.faceTag) : 'filler mesh', `mesh ${i}`);
    });
    for (const m of drawn.meshes) {
      assert.equal(m.material, 'MeshBasicMaterial', `${m.name} is unlit`);
      assert.equal(m.side, 2, `${m.name} is double-sided`);
    }
    assert.equal(drawn.extras.legend.bands, legend.bands);
    assert.deepEqual(drawn.extras.legend.colours, legend.colours);
    assert.deepEqual(drawn.extras.legend.noResult, legend.noResult);
    assert.ok(Math.abs(drawn.extras.legend.min - legend.min) < 1e-12 && Math.abs(drawn.extras.legend.max - legend.max) < 1e-12);
  });

  for (const [view, direction] of [['iso view', [-1, 1, -1]], ['opposite corner below', [1, -1, 1]]]) {
    test(`seen from the ${view}, each pixel has the band colour of the .vtu's value there, or grey`, async () => {
      const drawn = await Draw(direction);
      const samples = [];
      for (let y = 12; y < kHeight; y += 17) {
        for (let x = 12; x < kWidth; x += 17) {
          const expected = Expected(cells, legend, drawn, x, y);
          if (expected) samples.push({ x, y, expected });
        }
      }
      const kinds = new Set(samples.map((s) => s.expected.what));
      assert.ok(samples.length > 300 && kinds.has('background') && [...kinds].filter((k) => k.startsWith('band')).length >= 2,
        `too few pixels to check (${samples.length}) or too few kinds: ${[...kinds]}`);
      for (const k of kinds) checked.add(k);
      const gaps = cells.filter((c) => c.role === 'face' && c.values.some(NoResult)).length;
      if (gaps > cells.length / 20) assert.ok(kinds.has('no result'), 'a part with many gaps shows grey');
      const pixels = await page.evaluate((points) => window.GlbPixels(points), samples.map((s) => [s.x, s.y]));
      const wrong = samples.filter((s, i) => pixels[i].some((c, k) => c !== s.expected.colour[k]))
        .map((s) => `(${s.x}, ${s.y}) is ${pixels[samples.indexOf(s)]}, not ${s.expected.what} ${s.expected.colour}`);
      assert.deepEqual(wrong.slice(0, 10), [], `${wrong.length} of ${samples.length} pixels`);
      assert.deepEqual(problems, []);
    });
  }

  test('the views checked three bands or more between them', () => {
    assert.ok([...checked].filter((k) => k.startsWith('band')).length >= 3, [...checked].join(', '));
  });
});
