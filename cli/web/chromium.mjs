// Starting Debian's chromium headless for the browser view's tests and benchmark: the browser
// found on the machine (no download), WebGL drawn in software, a fresh profile every time.
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, delimiter } from 'node:path';
import puppeteer from 'puppeteer-core';

/// The chromium to drive: $CHROMIUM, else /usr/bin/chromium, else the first chromium on PATH.
export function FindChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const names = ['chromium', 'chromium-browser', 'google-chrome'];
  const places = ['/usr/bin', ...(process.env.PATH || '').split(delimiter)];
  for (const place of places) {
    for (const name of names) {
      const candidate = join(place, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium found: install Debian\'s chromium or set CHROMIUM');
}

/// A headless chromium with a page of `width` x `height`; `close()` ends it and removes its
/// profile.
export async function LaunchChromium({ width = 1000, height = 700 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'vorn-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', `--window-size=${width},${height}`,
  ];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: FindChromium(), headless: true, args, defaultViewport: { width, height },
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
