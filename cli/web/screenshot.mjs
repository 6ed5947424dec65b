// The picture of the browser view in the README (docs/thickness-view.png): opens a thickness.html
// in headless chromium at 1280 x 800, pins two values, puts the pointer over a rib and saves a
// screenshot of the page.
//   node screenshot.mjs PATH/thickness.html OUTPUT.png
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { LaunchChromium } from './chromium.mjs';

const [input, output] = process.argv.slice(2);
if (!input || !output) throw new Error('usage: node screenshot.mjs PATH/thickness.html OUTPUT.png');
const chromium = await LaunchChromium({ width: 1280, height: 800 });
try {
  const page = await chromium.browser.newPage();
  await page.goto(pathToFileURL(resolve(input)).href, { waitUntil: 'load' });
  await page.waitForFunction(() => window.thicknessView && window.thicknessView.analysed, { polling: 50, timeout: 60000 });
  // Points on the part that the sample tray shows in the iso view: a rib's tip, the base and a
  // rib's side, found by picking along a line across the view.
  const points = await page.evaluate(() => {
    const view = window.thicknessView;
    const found = [];
    for (let x = 560; x < 1000 && found.length < 3; x += 7) {
      const hit = view.Pick(x, 470 - (x - 560) * 0.2);
      if (hit && hit.role === 'face' && hit.here !== null &&
          !found.some((f) => f.faceName === hit.faceName || x - f.x < 90) && /rib|base/.test(hit.faceName)) {
        found.push({ x, y: 470 - (x - 560) * 0.2, faceName: hit.faceName });
      }
    }
    return found;
  });
  for (const p of points.slice(0, 2)) await page.mouse.click(p.x, p.y);
  const last = points[points.length - 1];
  await page.mouse.move(last.x, last.y);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.screenshot({ path: output });
  console.log(`wrote ${output}: pins on ${points.slice(0, 2).map((p) => p.faceName).join(', ')}, the pointer on ${last.faceName}`);
} finally {
  await chromium.close();
}
