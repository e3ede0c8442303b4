// The artifact viewer in Debian's chromium, under the page policy of the
// desktop host, against the stand-in server: a PDF is drawn by the PDF
// library fetched on demand with its worker from the page's own origin, a
// spreadsheet is read by the spreadsheet library, a page preview runs no
// script and loads nothing from outside, and folder rows open their entries.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import * as XLSX from '@e965/xlsx';

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.resolve(here, '../..');

let distDir;
let h;
const blockedHost = 'http://outside.invalid';

// A PDF of the given pages, each a filled square of one colour, with a
// correct cross-reference table.
function makePdf(colours) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', ''];
  const kids = [];
  for (const colour of colours) {
    const stream = `${colour} rg 40 40 200 200 re f`;
    const content = objects.length + 2;
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 320 480] /Contents ${content} 0 R >>`,
    );
    objects.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${colours.length} >>`;
  let out = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) out += `${String(at).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1').toString('base64');
}

function makeWorkbook() {
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(
    book,
    XLSX.utils.aoa_to_sheet([
      ['City', 'Visitors'],
      ['Lyon', 1200],
      ['<b>Nantes</b>', 900],
    ]),
    'Towns',
  );
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['Only', 'row']]), 'Notes');
  return XLSX.write(book, { type: 'base64', bookType: 'xlsx' });
}

// A page that would run a script, fetch an outside script, picture and
// style, and report to the viewer if any of it worked.
const hostilePage = `<!doctype html><html><head>
<script src="${blockedHost}/x.js"></script>
<link rel="stylesheet" href="${blockedHost}/s.css">
<script>parent.postMessage('script ran', '*');</script>
</head><body><h1 id="t">Quarterly report</h1>
<img src="${blockedHost}/pic.png" onerror="parent.postMessage('handler ran', '*')">
<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt="dot">
</body></html>`;

before(async () => {
  distDir = await mkdtemp(path.join(os.tmpdir(), 'artifact-dist-'));
  await build({
    configFile: path.join(here, 'pages/vite.artifact.config.ts'),
    root: frontend,
    logLevel: 'warn',
    build: { outDir: distDir, emptyOutDir: true },
  });
  await copyFile(
    path.join(distDir, 'tests/e2e/pages/artifact.html'),
    path.join(distDir, 'index.html'),
  );
  process.env.TAVREL_E2E_DIST = distDir;
  const harness = await import('./harness.mjs');
  h = await harness.startE2E();
  const file = (p, kind, fields) => ({
    path: p,
    name: p.split('/').pop(),
    kind,
    size: 1,
    modified_at: 0,
    ...fields,
  });
  const res = await fetch(`http://127.0.0.1:${h.standin.port}/__standin/sessions`, {
    method: 'POST',
    headers: { 'X-Quillmarsh-Token': h.token, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      sessions: [
        {
          session_id: 'files1',
          artifacts: [
            file('notes.txt', 'text', { content: 'plain words' }),
            file('two.pdf', 'pdf', {
              data_url: `data:application/pdf;base64,${makePdf(['1 0 0', '0 0 1'])}`,
            }),
            file('long.pdf', 'pdf', {
              data_url: `data:application/pdf;base64,${makePdf(
                Array.from({ length: 200 }, (_, i) => (i % 2 ? '0 0 1' : '1 0 0')),
              )}`,
            }),
            file('towns.xlsx', 'sheet', {
              data_url: `data:application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;base64,${makeWorkbook()}`,
            }),
            file('report.html', 'html', { content: hostilePage }),
            file('out/', 'folder', { entries: [{ name: 'readme.md', dir: false, size: 20 }] }),
            file('out/readme.md', 'markdown', {
              content: '# Read me\n\nSee ![x](https://outside.invalid/a.png)',
            }),
          ],
        },
      ],
    }),
  });
  assert.ok(res.ok);
});

after(async () => {
  await h?.close();
  if (distDir) await rm(distDir, { recursive: true, force: true });
});

// Opens one file in a fresh page, noting every request, every policy
// violation and every message a frame posts.
async function open(filePath, { beforeLoad } = {}) {
  const page = await h.context.newPage();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  // The browser reports a request that the page policy stopped as made and
  // then failed with "csp"; only the others left the page.
  const stopped = [];
  page.on('requestfailed', (r) => r.failure()?.errorText === 'csp' && stopped.push(r.url()));
  const outside = () => {
    const left = [...stopped];
    return requests.filter((u) => {
      if (!u.startsWith(blockedHost)) return false;
      const at = left.indexOf(u);
      if (at === -1) return true;
      left.splice(at, 1);
      return false;
    });
  };
  await page.addInitScript(() => {
    window.__violations = [];
    window.__messages = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(e.violatedDirective),
    );
    window.addEventListener('message', (e) => window.__messages.push(String(e.data)));
  });
  if (beforeLoad) await beforeLoad(page);
  await page.goto(
    `${h.site.origin}/tests/e2e/pages/artifact.html?session=files1&path=${encodeURIComponent(filePath)}`,
  );
  await page.getByTestId('artifact-viewer').waitFor();
  return { page, requests, outside };
}

describe('the artifact viewer', () => {
  test('a text file loads neither document library', async () => {
    const { page, requests } = await open('notes.txt');
    await page.getByText('plain words').waitFor();
    await page.waitForLoadState('networkidle');
    assert.deepEqual(
      requests.filter((u) => /pdf|xlsx/i.test(u)),
      [],
    );
    await page.close();
  });

  test('a PDF is drawn page by page with the worker from the page origin', async () => {
    const { page, requests } = await open('two.pdf');
    await page.locator('canvas.artifact-pdf-page').nth(1).waitFor();
    await page.getByText('Rendering PDF…').waitFor({ state: 'detached' });
    const worker = requests.filter((u) => /pdf\.worker.*\.mjs$/.test(u));
    assert.equal(worker.length, 1, requests.join('\n'));
    assert.ok(worker[0].startsWith(`${h.site.origin}/assets/`), worker[0]);
    // Each page shows its own square: red on the first, blue on the second.
    const colours = await page.evaluate(() =>
      [...document.querySelectorAll('canvas.artifact-pdf-page')].map((c) => {
        const ctx = c.getContext('2d');
        const [r, g, b] = ctx.getImageData(c.width / 4, c.height - c.height / 4, 1, 1).data;
        return { r, g, b, width: c.width };
      }),
    );
    assert.deepEqual(
      colours.map(({ r, g, b }) => [r > 200, g < 50, b > 200]),
      [
        [true, true, false],
        [false, true, true],
      ],
    );
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    assert.equal(await page.locator('.artifact-error').count(), 0);
    await page.close();
  });

  test('a PDF of 200 pages holds canvases only for the pages near the view', async () => {
    const { page } = await open('long.pdf');
    await page.locator('canvas.artifact-pdf-page').first().waitFor();
    await page.getByText('Rendering PDF…').waitFor({ state: 'detached' });
    const state = () =>
      page.evaluate(() => ({
        slots: document.querySelectorAll('.artifact-pdf-slot').length,
        drawn: [...document.querySelectorAll('.artifact-pdf-slot')]
          .filter((slot) => slot.querySelector('canvas'))
          .map((slot) => Number(slot.dataset.page)),
      }));
    let now = await state();
    assert.equal(now.slots, 200);
    assert.ok(now.drawn.includes(1), `drawn: ${now.drawn}`);
    assert.ok(now.drawn.length <= 8, `drawn: ${now.drawn}`);
    // Read to the end, page by page; the first pages are given back.
    for (const at of [50, 120, 200]) {
      await page.evaluate(
        (n) => document.querySelector(`.artifact-pdf-slot[data-page="${n}"]`).scrollIntoView(),
        at,
      );
      await page.locator(`.artifact-pdf-slot[data-page="${at}"] canvas`).waitFor();
      now = await state();
      assert.ok(now.drawn.length <= 8, `drawn at page ${at}: ${now.drawn}`);
    }
    assert.ok(!now.drawn.includes(1), `drawn: ${now.drawn}`);
    // The last page is blue, drawn from its own page.
    const blue = await page.evaluate(() => {
      const c = document.querySelector('.artifact-pdf-slot[data-page="200"] canvas');
      const [r, , b] = c
        .getContext('2d')
        .getImageData(c.width / 4, c.height - c.height / 4, 1, 1).data;
      return r < 50 && b > 200;
    });
    assert.equal(blue, true);
    assert.equal(await page.locator('.artifact-error').count(), 0);
    await page.close();
  });

  test('a spreadsheet shows its sheets as tables of text', async () => {
    const { page } = await open('towns.xlsx');
    await page.getByRole('tab', { name: 'Towns' }).waitFor();
    const cells = await page.locator('.artifact-table td').allTextContents();
    assert.deepEqual(cells, ['Lyon', '1200', '<b>Nantes</b>', '900']);
    assert.equal(await page.locator('.artifact-table b').count(), 0);
    await page.getByRole('tab', { name: 'Notes' }).click();
    assert.deepEqual(await page.locator('.artifact-table th').allTextContents(), ['Only', 'row']);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    await page.close();
  });

  const pageCases = [
    ['from its preview address', null, /\/_dazaze_preview\//],
    [
      'inline when the preview address is refused',
      async (page) =>
        page.route('**/v1/tavrel/previews', (route) =>
          route.fulfill({
            status: 200,
            contentType: 'application/json',
            headers: { 'Access-Control-Allow-Origin': '*' },
            body: JSON.stringify({ path: `/_dazaze_preview/${'a'.repeat(42)}` }),
          }),
        ),
      null,
    ],
  ];
  for (const [name, beforeLoad, address] of pageCases) {
    test(`a page ${name} runs no script and loads nothing from outside`, async () => {
      const { page, requests, outside } = await open('report.html', { beforeLoad });
      // The frame is drawn once the preview address is settled, where the
      // page stays.
      const frame = page.getByTestId('artifact-frame');
      await frame.waitFor();
      const src = await frame.getAttribute('src');
      if (address) assert.match(src, address);
      else assert.equal(src, null);
      assert.ok(requests.some((u) => u.endsWith('/v1/tavrel/previews')));
      assert.equal(await frame.getAttribute('sandbox'), '');
      await page
        .frameLocator('[data-testid="artifact-frame"]')
        .getByText('Quarterly report')
        .waitFor();
      await page.waitForTimeout(300);
      assert.deepEqual(await page.evaluate(() => window.__messages), []);
      assert.deepEqual(outside(), []);
      await page.close();
    });
  }

  test('a folder row opens its entry; Markdown pictures are not fetched', async () => {
    const { page, outside } = await open('out/');
    await page.getByRole('button', { name: /readme\.md/ }).click();
    await page.getByRole('heading', { name: 'Read me' }).waitFor();
    assert.equal(await page.locator('.artifact-path').textContent(), 'out/readme.md');
    assert.deepEqual(outside(), []);
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
    await page.close();
  });
});
