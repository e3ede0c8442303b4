#!/usr/bin/env node
// Start-up benchmark of the page: from a cold page load to the booted view
// (the health answer has come and the first view is drawn, the mark
// "tavrel:booted"), against minimal pages of the same origin, served by the
// same server in the same run. Prints the medians and ratios, and the
// JavaScript the page loads at start, gzipped. It is not part of scripts/test.
//
//   node bench/frontend/boot.mjs [--runs 9] [--dist <built page>] [--host <host build folder>]
//
// Two minimal pages, since "a minimal page" can be read two ways:
// - "minimal page (health)": reads the injected address and token, waits for
//   the health answer, draws one line. It reaches the same point as the
//   booted view with the least work, so the goal (at most 1.5 times) is
//   judged against it.
// - "minimal page (load only)": draws one line and asks for nothing; the
//   bare cost of a page load, printed for reference.
//
// Chromium: each run is a new browser context, so nothing is cached. The host's
// webview (with --host, a build made with -DTAVREL_TEST_BUILD=ON whose
// TAVREL_FRONTEND_DIST is the folder this script prepares, see prepareDist):
// the real window under WebKitWebDriver, each run a fresh navigation to the
// page. In both, the mark is awaited by one script that watches the page's
// marks, so that no polling script runs in the page while it starts. The
// three pages take turns in each round. Goals: at most 1.5 times the minimal
// page (health); at most 200 KB of gzipped JavaScript at start.
import { cp, mkdir, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { gzipSync } from "node:zlib";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
}
const runs = Number(option("runs", 9));
const sourceDist = path.resolve(
  option("dist", path.join(repo, "frontend/dist")),
);
const hostBuild = option("host", null);
export const benchDist = option("bench-dist", "/tmp/tavrel-boot-bench-dist");
export const minimalPages = {
  health: "/tavrel/bench-minimal.html",
  load: "/tavrel/bench-minimal-load.html",
};

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (v) => `${v.toFixed(1)} ms`;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

// A minimal page: one line of text, drawn once `ready` has settled, and the
// mark on the frame after it, as the application sets its own.
const minimalHtml = (ready) => `<!doctype html>
<html><head><meta charset="UTF-8"><title>minimal</title></head>
<body><p id="state">…</p>
<script>
(function () {
  var base = window.__FERNWICK_HTTP__ || 'http://127.0.0.1:8765';
  var token = window.__FERNWICK_API_TOKEN__ || '';
  ${ready}.then(function () {
    document.getElementById('state').textContent = 'connected';
    requestAnimationFrame(function () { performance.mark('tavrel:booted'); });
  });
})();
</script></body></html>
`;

// The least a page of this origin can do to reach the booted point: read the
// injected address and token, wait for the health answer, draw a line.
const minimalHealthHtml = minimalHtml(
  "fetch(base + '/v1/health', { headers: { 'X-Quillmarsh-Token': token } })" +
    ".then(function (r) { return r.json(); })",
);
// A page load and nothing else.
const minimalLoadHtml = minimalHtml("Promise.resolve()");

// A copy of the built page with the minimal page beside it.
export async function prepareDist() {
  await rm(benchDist, { recursive: true, force: true });
  await cp(sourceDist, benchDist, { recursive: true });
  await mkdir(path.join(benchDist, "tavrel"), { recursive: true });
  await writeFile(path.join(benchDist, minimalPages.health), minimalHealthHtml);
  await writeFile(path.join(benchDist, minimalPages.load), minimalLoadHtml);
  return benchDist;
}

// The scripts index.html loads at start (its module script and the chunks it
// preloads), gzipped; and the chunks loaded only on demand.
async function initialJavaScript(dist) {
  const html = await readFile(path.join(dist, "index.html"), "utf8");
  const initial = new Set();
  for (const m of html.matchAll(/<script[^>]+src="([^"]+\.js)"/g))
    initial.add(m[1]);
  for (const m of html.matchAll(
    /<link[^>]+rel="modulepreload"[^>]+href="([^"]+\.js)"/g,
  ))
    initial.add(m[1]);
  let gzipped = 0;
  for (const file of initial)
    gzipped += gzipSync(await readFile(path.join(dist, file)), {
      level: 9,
    }).length;
  // Data the page's head asks for beside its script (the English texts, as
  // JSON): read by the JSON parser, not compiled, and printed on its own.
  let data = 0;
  for (const address of new Set(
    [...html.matchAll(/"(\/assets\/[^"]+\.json)"/g)].map((m) => m[1]),
  ))
    data += gzipSync(await readFile(path.join(dist, address)), {
      level: 9,
    }).length;
  const assets = await readdir(path.join(dist, "assets"));
  const lazy = [];
  for (const name of assets.filter((n) => n.endsWith(".js"))) {
    if ([...initial].some((f) => f.endsWith(name))) continue;
    const size = gzipSync(await readFile(path.join(dist, "assets", name)), {
      level: 9,
    }).length;
    lazy.push({ name, size });
  }
  return { files: [...initial], gzipped, data, lazy };
}

// Resolves with the time of the booted mark, as soon as the page sets it (or
// at once when it has). One observer, no polling.
function bootedMark() {
  return new Promise((resolve) => {
    const seen = () => performance.getEntriesByName("tavrel:booted")[0];
    if (seen()) return resolve(seen().startTime);
    new PerformanceObserver((list, observer) => {
      const mark = list.getEntriesByName("tavrel:booted")[0];
      if (!mark) return;
      observer.disconnect();
      resolve(mark.startTime);
    }).observe({ type: "mark", buffered: true });
  });
}

const pages = {
  app: "/",
  minimal: minimalPages.health,
  load: minimalPages.load,
};

// Each round loads the three pages, in an order that turns by one each round.
async function rounds(load) {
  const times = { app: [], minimal: [], load: [] };
  const names = Object.keys(pages);
  await load(pages.app); // warms the static server and the stand-in, not counted
  for (let i = 0; i < runs; i++) {
    for (let k = 0; k < names.length; k++) {
      const name = names[(i + k) % names.length];
      times[name].push(await load(pages[name]));
    }
  }
  return times;
}

async function chromiumRuns(dist) {
  process.env.TAVREL_E2E_DIST = dist;
  const { startE2E } = await import(
    path.join(repo, "frontend/tests/e2e/harness.mjs")
  );
  const e2e = await startE2E();
  await e2e.context.close();
  try {
    return await rounds(async (address) => {
      const context = await e2e.browser.newContext({
        viewport: { width: 1360, height: 900 },
      });
      const port = e2e.standin.port;
      await context.addInitScript(
        ({ port, token }) => {
          window.__FERNWICK_HTTP__ = `http://127.0.0.1:${port}`;
          window.__FERNWICK_WS__ = `ws://127.0.0.1:${port}`;
          window.__FERNWICK_API_TOKEN__ = token;
          window.__ZEL_PLATFORM__ = "linux";
        },
        { port, token: e2e.token },
      );
      const page = await context.newPage();
      await page.goto(e2e.site.origin + address, { waitUntil: "commit" });
      const at = await page.evaluate(bootedMark);
      await context.close();
      return at;
    });
  } finally {
    await e2e.close();
  }
}

async function webviewRuns() {
  process.env.TAVREL_BUILD_DIR = path.resolve(hostBuild);
  const { startHost } = await import(
    path.join(repo, "tests/desktop/harness.mjs")
  );
  const host = await startHost();
  try {
    await host.waitForBoot();
    const base = await host.execute("return location.origin;");
    const watch = `const done = arguments[arguments.length - 1];
      (${bootedMark.toString()})().then(done);`;
    return await rounds(async (address) => {
      await host.session.command("POST", "/url", { url: base + address });
      return host.executeAsync(watch);
    });
  } finally {
    await host.stop();
  }
}

const reported = {};
function report(label, times) {
  const app = median(times.app);
  const minimal = median(times.minimal);
  const load = median(times.load);
  reported[label] = { app, minimal, load };
  console.log(
    `${label}: booted view ${ms(app)}; minimal page (health) ${ms(minimal)}, ratio ${(app / minimal).toFixed(2)}x (goal ≤ 1.5x); minimal page (load only) ${ms(load)}, ratio ${(app / load).toFixed(2)}x; median of ${times.app.length}`,
  );
}

if (!existsSync(path.join(sourceDist, "index.html"))) {
  console.error(
    `No built page in ${sourceDist}; build the front-end first (cd frontend && npm run build).`,
  );
  process.exit(1);
}
const dist = await prepareDist();
const js = await initialJavaScript(dist);
console.log(
  `initial JavaScript: ${kb(js.gzipped)} gzipped in ${js.files.length} file(s) (goal ≤ 200 KB)`,
);
console.log(
  `  beside it, the texts read at start (JSON): ${kb(js.data)} gzipped`,
);
for (const chunk of js.lazy)
  console.log(`  on demand: ${chunk.name} ${kb(chunk.size)} gzipped`);
report("chromium", await chromiumRuns(dist));
if (hostBuild) report("host webview", await webviewRuns());
else
  console.log(
    `host webview: skipped (pass --host <build made with TAVREL_FRONTEND_DIST=${benchDist}>)`,
  );
if (process.env.TAVREL_BENCH_JSON === "1")
  console.log(
    "FIGURES " +
      JSON.stringify({
        initialGzip: js.gzipped,
        startData: js.data,
        appMs: reported.chromium?.app,
        minimalMs: reported.chromium?.minimal,
      }),
  );
