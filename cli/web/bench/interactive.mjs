// How soon the browser view can be used, and how large its file is: opens a thickness.html in
// headless chromium several times, each with a fresh profile, and prints the time from the start
// of the navigation until the first frame has been drawn and the page answers, and the file's
// size per face triangle. A measurement to read, not a test: it sets no limit.
//   node bench/interactive.mjs PATH/thickness.html [loads]
import { readFileSync, statSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import os from 'node:os';

import { LaunchChromium } from '../chromium.mjs';

const path = resolve(process.argv[2] || 'thickness.html');
const loads = Number(process.argv[3] || 3);
const text = readFileSync(path, 'utf8');
const meta = JSON.parse(/<script id="vorn-meta" type="application\/json">(.*?)<\/script>/s.exec(text)[1]);
const count = (role) => meta.meshes.filter((m) => m.role === role).reduce((n, m) => n + m.elements * (m.corners === 4 ? 2 : 1), 0);
const faceTriangles = count('face');
const bytes = statSync(path).size;

const times = [];
for (let i = 0; i < loads; ++i) {
  const chromium = await LaunchChromium({ width: 1280, height: 800 });
  try {
    const page = await chromium.browser.newPage();
    await page.goto(pathToFileURL(path).href, { waitUntil: 'load', timeout: 120000 });
    await page.waitForFunction(() => window.thicknessView && window.thicknessView.ready, { polling: 10, timeout: 120000 });
    // Reading a pixel waits until the first frame has been drawn.
    const figures = await page.evaluate(() => {
      const gl = window.thicknessView.renderer.getContext();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
      const mark = (name) => performance.getEntriesByName(name)[0].startTime;
      return { interactive: performance.now(), script: mark('start'), decoded: mark('decoded'), read: mark('read'), drawn: mark('first frame') };
    });
    // The measurements (areas, histogram, markers, face list) follow the first frame.
    await page.waitForFunction(() => window.thicknessView.analysed, { polling: 10, timeout: 120000 });
    figures.analysed = await page.evaluate(() => performance.getEntriesByName('analysed')[0].startTime);
    times.push(figures);
  } finally {
    await chromium.close();
  }
}
times.sort((a, b) => a.interactive - b.interactive);
const median = times[Math.floor(times.length / 2)];
const ms = (x) => `${(x / 1000).toFixed(2)} s`;
console.log(`file            ${path}`);
console.log(`triangles       ${faceTriangles} face, ${count('range')} range, ${count('filler')} filler (quadrilaterals as two)`);
console.log(`file size       ${(bytes / 1e6).toFixed(1)} MB, ${(bytes / faceTriangles).toFixed(1)} bytes per face triangle`);
console.log(`machine         ${os.cpus().length} cores, ${os.cpus()[0].model}; WebGL in SwiftShader (no GPU)`);
console.log(`interactive     ${ms(median.interactive)} after the navigation started (median of ${loads}; ` +
  `fastest ${ms(times[0].interactive)}, slowest ${ms(times[times.length - 1].interactive)})`);
console.log(`  of which      page parsed and script started ${ms(median.script)}, data decoded ${ms(median.decoded - median.script)}, ` +
  `meshes read ${ms(median.read - median.decoded)}, first frame issued ${ms(median.drawn - median.read)}, ` +
  `drawn ${ms(median.interactive - median.drawn)}`);
console.log(`measured        areas, histogram, markers and face list ready ${ms(median.analysed)} after the navigation started`);
