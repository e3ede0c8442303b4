// Renders the product mark (tavrel-mark.svg beside this file) to the PNG that
// the page shows, with Debian's chromium. Run from frontend/ after changing
// the drawing:  node shell/icons/brand/render-mark.mjs
//
// The page shows the mark at 64 px at the most (the settings' about card), so
// the picture is 128 px square, sharp at twice the pixel ratio: the webview
// keeps an image decoded at its full size, and a 1,024 px square one held
// 4 MiB in the web process (and, composited, tiles of its own) for a mark of
// 16 to 48 px.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const size = 128;
const svg = (await readFile(path.join(here, 'tavrel-mark.svg'), 'utf8')).replace(
  'width="1024" height="1024"',
  `width="${size}" height="${size}"`,
);
const target = path.resolve(here, '../../../public/tavrel/icon.png');

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  args: [
    '--disable-background-networking',
    '--disable-component-update',
    '--no-first-run',
    '--disable-gpu',
  ],
});
try {
  const page = await browser.newPage({ viewport: { width: size, height: size } });
  await page.setContent(`<html><body style="margin:0">${svg}</body></html>`);
  await page.locator('svg').screenshot({ path: target });
  console.log(`wrote ${target}`);
} finally {
  await browser.close();
}
