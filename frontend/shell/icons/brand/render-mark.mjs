// Renders the product mark (tavrel-mark.svg beside this file) to the PNG that
// the page shows, with Debian's chromium. Run from frontend/ after changing
// the drawing:  node shell/icons/brand/render-mark.mjs
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const svg = await readFile(path.join(here, 'tavrel-mark.svg'), 'utf8');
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
  const page = await browser.newPage({ viewport: { width: 1024, height: 1024 } });
  await page.setContent(`<html><body style="margin:0">${svg}</body></html>`);
  await page.locator('svg').screenshot({ path: target });
  console.log(`wrote ${target}`);
} finally {
  await browser.close();
}
