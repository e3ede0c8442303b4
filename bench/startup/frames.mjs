// Frame times of the program's own window (WebKitGTK), the figures beside
// the start-up benchmark's memory: a session of 1,000 transcript items is
// opened in the test build under WebKitWebDriver, its transcript is scrolled
// from the end upwards, 30 px a frame for 3 s, and the page's frame gaps are
// read (requestAnimationFrame), then it idles 2 s. Each round runs the
// program as it chooses its drawing (see the host's webview set-up) and with
// WebKit's accelerated compositing forced on, in turn; medians of the rounds.
//
//   node bench/startup/frames.mjs <test build folder> [rounds]
//
// With TAVREL_BENCH_JSON=1 the last line is "FRAMES " and the figures as
// JSON, for bench/run-all.
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
process.env.TAVREL_BUILD_DIR = path.resolve(process.argv[2] || path.join(repo, "build-test"));
const rounds = Number(process.argv[3] || 3);
const { startHost, waitFor } = await import(path.join(repo, "tests/desktop/harness.mjs"));
const { history } = await import(path.join(repo, "bench/frontend/history.mjs"));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

// Runs in the page: scrolls the transcript and collects the frame gaps, then
// the gaps while idle.
const measureScript = `const done = arguments[arguments.length - 1];
  const scroller = document.querySelector('.session-scroll');
  if (!scroller) { done({ error: 'no transcript' }); return; }
  scroller.scrollTop = scroller.scrollHeight;
  const scrolling = [], idle = [];
  let last = null, phase = 'scroll', until = performance.now() + 3000;
  const tick = (now) => {
    if (last !== null) (phase === 'scroll' ? scrolling : idle).push(now - last);
    last = now;
    if (phase === 'scroll') {
      scroller.scrollTop -= 30;
      if (now >= until) { phase = 'idle'; until = now + 2000; }
    } else if (now >= until) { done({ scrolling, idle }); return; }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

async function round(env) {
  const host = await startHost({ env });
  try {
    await host.waitForBoot();
    const [http, token] = await host.execute(
      "return [window.__FERNWICK_HTTP__, window.__FERNWICK_API_TOKEN__];",
    );
    const post = (route, body) =>
      fetch(`${http}${route}`, {
        method: "POST",
        headers: { "X-Quillmarsh-Token": token, "Content-Type": "application/json" },
        body: JSON.stringify(body),
      }).then((r) => {
        if (!r.ok) throw new Error(`${route} answered ${r.status}`);
      });
    // A returning user's: past the welcome.
    await post("/v1/settings/onboarded", { value: true });
    await post("/__standin/sessions", {
      sessions: [{ session_id: "long", title: "Thousand", messages: history(1000, { usage: false }) }],
    });
    await host.execute("location.hash = '#/s/long'; location.reload();");
    await waitFor("the long session to show", () =>
      host.execute(
        "return !!document.querySelector('[data-testid=\"session-view\"][data-connected=\"true\"] .transcript .virtual-row');",
      ),
    );
    // Let the first drawing settle.
    await new Promise((r) => setTimeout(r, 1000));
    const gaps = await host.executeAsync(measureScript);
    if (gaps.error) throw new Error(gaps.error);
    return gaps;
  } finally {
    await host.stop();
  }
}

const ways = {
  "as the program draws": {},
  "compositing forced on": { WEBKIT_FORCE_COMPOSITING_MODE: "1" },
};
const results = Object.fromEntries(Object.keys(ways).map((k) => [k, []]));
for (let i = 0; i < rounds; i++)
  for (const [name, env] of Object.entries(ways)) results[name].push(await round(env));

console.log(`frame times in the program's window, 1,000 items, median of ${rounds} rounds`);
const figures = {};
for (const [name, rs] of Object.entries(results)) {
  const f = {
    scrollMedian: median(rs.map((r) => median(r.scrolling))),
    scrollP95: median(rs.map((r) => quantile(r.scrolling, 0.95))),
    scrollLongest: median(rs.map((r) => Math.max(...r.scrolling))),
    scrollFrames: median(rs.map((r) => r.scrolling.length)),
    idleLongest: median(rs.map((r) => Math.max(...r.idle))),
  };
  figures[name] = f;
  console.log(
    `  ${name.padEnd(24)} scrolling: median frame ${f.scrollMedian.toFixed(1)} ms, 95th ${f.scrollP95.toFixed(1)} ms, longest ${f.scrollLongest.toFixed(1)} ms, ${f.scrollFrames} frames in 3 s; idle: longest ${f.idleLongest.toFixed(1)} ms`,
  );
}
if (process.env.TAVREL_BENCH_JSON === "1") console.log("FRAMES " + JSON.stringify(figures));
