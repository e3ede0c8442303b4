// Start-up benchmark: cold start of the host, from exec until the page's
// first health request reaches the local server (the page boots on its
// answer), and, with a test build, until the page has drawn its booted view
// (the first view with its restored session; the host under --automation
// writes the page's mark to standard output), each against a bare WebKitGTK
// window that loads a one-line page from a custom scheme, in the same run;
// peak memory; binary, shipped (installed stripped) and embedded sizes.
//
//   node bench/startup/run.mjs <build folder> [runs]
//
// With TAVREL_BENCH_JSON=1 the last line is "FIGURES " and the figures as
// JSON, for bench/run-all.
import { spawn, execFileSync } from "node:child_process";
import { mkdtemp, mkdir, rm, stat, symlink, copyFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { readFileSync, readdirSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(
  process.argv[2] || path.join(here, "../../build"),
);
const runs = Number(process.argv[3] || 7);
// A test build offers --automation, under which the page's booted mark is
// reported; a release build gives the first request only.
const testBuild = /TAVREL_TEST_BUILD:BOOL=ON/.test(
  existsSync(path.join(buildDir, "CMakeCache.txt"))
    ? readFileSync(path.join(buildDir, "CMakeCache.txt"), "utf8")
    : "",
);

const status = (pid, key) => {
  try {
    const line = readFileSync(`/proc/${pid}/status`, "utf8")
      .split("\n")
      .find((l) => l.startsWith(key + ":"));
    return line ? Number(line.split(/\s+/)[1]) * 1024 : 0;
  } catch {
    return 0;
  }
};
const rollup = (pid, key) => {
  try {
    const line = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8")
      .split("\n")
      .find((l) => l.startsWith(key + ":"));
    return line ? Number(line.split(/\s+/)[1]) * 1024 : 0;
  } catch {
    return 0;
  }
};
const children = (ppid) =>
  readdirSync("/proc")
    .filter((n) => /^\d+$/.test(n))
    .map((n) => {
      try {
        const s = readFileSync(`/proc/${n}/stat`, "utf8");
        const close = s.lastIndexOf(")");
        return {
          pid: Number(n),
          comm: s.slice(s.indexOf("(") + 1, close),
          ppid: Number(s.slice(close + 2).split(" ")[1]),
        };
      } catch {
        return null;
      }
    })
    .filter((p) => p && p.ppid === ppid);

// The page's marks on its booted-view line, as ms since exec: the page's
// start (navigation), its main script run, the boot's steps, the booted view.
function pageSteps(json, startedWall) {
  try {
    const { origin, marks } = JSON.parse(json);
    const steps = { "page start": origin - startedWall };
    for (const [name, at] of Object.entries(marks))
      steps[name.replace(/^tavrel:(boot:)?/, "")] = origin + at - startedWall;
    return steps;
  } catch {
    return null;
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mib = (bytes) => (bytes / 1048576).toFixed(1) + " MiB";

function environment(home, extra = {}) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_RUNTIME_DIR: path.join(home, "run"),
    ...extra,
  };
  delete env.FERNWICK_STATE_DIR;
  return env;
}

async function freshHome() {
  const home = await mkdtemp(path.join(os.tmpdir(), "tavrel-bench-"));
  await mkdir(path.join(home, "run"), { mode: 0o700 });
  return home;
}

// Starts `binary`, resolves once `booted` says so, measures memory at that
// moment, then ends the process group.
async function measure(binary, env, waitForBoot, args = []) {
  const startedWall = Date.now();
  const started = process.hrtime.bigint();
  const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  // WebKit writes the page's console to standard error; the rest of it is
  // only noise here.
  child.stderr.resume();
  const exited = new Promise((r) => child.on("exit", r));
  const since = () => Number(process.hrtime.bigint() - started) / 1e6;
  const marks = await waitForBoot(child, since, startedWall);
  const ms = since();
  // Let the page settle a moment so that the peaks include its first paint.
  await new Promise((r) => setTimeout(r, 300));
  const web = children(child.pid).filter((p) => p.comm.startsWith("WebKit"));
  // Per process: its peak resident memory (VmHWM), and where its memory is
  // at that moment: private (anonymous) pages, file pages (the libraries and
  // files mapped), shared memory, and its proportional share (PSS), which
  // counts a page shared by several processes once in all.
  const of = (pid) => ({
    peak: status(pid, "VmHWM"),
    anon: status(pid, "RssAnon"),
    file: status(pid, "RssFile"),
    shmem: status(pid, "RssShmem"),
    pss: rollup(pid, "Pss"),
  });
  const procs = { host: of(child.pid) };
  for (const p of web) procs[p.comm.replace(/^WebKit/, "").slice(0, 7)] = of(p.pid);
  const memory = {
    own: procs.host.peak,
    web: web.reduce((sum, p) => sum + status(p.pid, "VmHWM"), 0),
    procs,
  };
  child.kill("SIGTERM");
  await exited;
  return { ms, memory, ...marks };
}

async function bareRun(extra = {}) {
  const home = await freshHome();
  try {
    return await measure(
      path.join(buildDir, "bench/startup/tavrel_bench_bare_webview"),
      environment(home, extra),
      (child, since) =>
        new Promise((resolve, reject) => {
          child.stdout.on(
            "data",
            (d) =>
              d.toString().includes("booted") && resolve({ view: since() }),
          );
          child.on("exit", () =>
            reject(new Error("the bare webview ended early")),
          );
        }),
    );
  } finally {
    await rm(home, { recursive: true, force: true, maxRetries: 10 });
  }
}

async function hostRun(appDir, extra = {}) {
  const home = await freshHome();
  const socketPath = path.join(home, "run", "bench.sock");
  let resolveBoot;
  const booted = new Promise((r) => (resolveBoot = r));
  const listener = net
    .createServer((s) => s.on("data", () => resolveBoot()))
    .listen(socketPath);
  // The first request, then (test builds) the booted view, in ms since exec.
  const waitForBoot = async (child, since, startedWall) => {
    let steps = null;
    const view = testBuild
      ? new Promise((resolve, reject) => {
          let seen = "";
          let viewAt = null;
          // The moment the mark's line starts is the booted view; its page
          // steps are read once the whole line is in.
          const read = (d) => {
            seen = (seen + d.toString()).slice(-16384);
            if (viewAt === null && seen.includes("tavrel:booted-view")) viewAt = since();
            if (viewAt === null) return;
            const line = /tavrel:booted-view (\{.*\})\r?\n/.exec(seen);
            if (line) steps = pageSteps(line[1], startedWall);
            if (line || !/tavrel:booted-view \{/.test(seen)) resolve(viewAt);
          };
          child.stdout.on("data", read);
          child.stderr.on("data", read);
          child.on("exit", () =>
            reject(new Error("the host ended before its booted view")),
          );
        })
      : Promise.resolve(null);
    await booted;
    const request = since();
    return { request, view: await view, steps };
  };
  try {
    const port = await new Promise((r) => {
      const s = net.createServer().listen(0, "127.0.0.1", () => {
        const p = s.address().port;
        s.close(() => r(p));
      });
    });
    return await measure(
      path.join(appDir, "tavrel-office"),
      environment(home, {
        TAVREL_BENCH_NOTIFY: socketPath,
        QUILLMARSH_PORT: port,
        ...extra,
      }),
      waitForBoot,
      testBuild ? ["--automation"] : [],
    );
  } finally {
    listener.close();
    await rm(home, { recursive: true, force: true, maxRetries: 10 });
  }
}

// The program as it ships: installed from the build with its debug
// information stripped.
async function shippedSize() {
  const prefix = await mkdtemp(path.join(os.tmpdir(), "tavrel-bench-install-"));
  try {
    execFileSync(
      "cmake",
      ["--install", buildDir, "--prefix", prefix, "--strip"],
      {
        stdio: "ignore",
      },
    );
    return (await stat(path.join(prefix, "bin", "tavrel-office"))).size;
  } catch {
    return null;
  } finally {
    await rm(prefix, { recursive: true, force: true });
  }
}

const appRoot = await mkdtemp(path.join(os.tmpdir(), "tavrel-bench-app-"));
try {
  await mkdir(path.join(appRoot, "sidecar"));
  await copyFile(
    path.join(buildDir, "tavrel-office"),
    path.join(appRoot, "tavrel-office"),
  );
  await symlink(
    path.join(here, "notify-sidecar"),
    path.join(appRoot, "sidecar", "quillmarsh-server"),
  );

  // One warm-up of each, so that both find the system's files in its cache.
  await bareRun();
  await hostRun(appRoot);
  const bare = [];
  const host = [];
  for (let i = 0; i < runs; i++) {
    bare.push(await bareRun());
    host.push(await hostRun(appRoot));
  }
  // For reference, in turn as well, with fewer runs:
  // - both with WebKit's accelerated compositing off, which compares the
  //   page's own memory with the bare page's, drawn alike;
  // - the program with compositing forced on, as WebKit's own policy would
  //   draw it: without a graphics card (Xvfb, software GL) the program draws
  //   without compositing (see platform/linux/webview_drawing.h), and the
  //   difference is what that choice saves. The bare window keeps WebKit's
  //   policy in the main runs, as a bare WebKitGTK program does.
  const refRuns = Math.min(runs, 3);
  const noCompositing = { WEBKIT_DISABLE_COMPOSITING_MODE: "1" };
  const bareFlat = [];
  const hostFlat = [];
  const hostForced = [];
  // The program as it draws once more in each round, so that the forced
  // runs' times are read against runs made beside them.
  const hostBeside = [];
  for (let i = 0; i < refRuns; i++) {
    bareFlat.push(await bareRun(noCompositing));
    hostFlat.push(await hostRun(appRoot, noCompositing));
    hostForced.push(await hostRun(appRoot, { WEBKIT_FORCE_COMPOSITING_MODE: "1" }));
    hostBeside.push(await hostRun(appRoot));
  }
  const bareMs = median(bare.map((r) => r.view));
  const requestMs = median(host.map((r) => r.request));
  const viewMs = testBuild ? median(host.map((r) => r.view)) : null;
  // A run's peak: the sum of its processes' peaks; the figure is the median
  // of the runs'.
  const total = (r) => r.memory.own + r.memory.web;
  const peakOf = (rs) => median(rs.map(total));
  const binary = await stat(path.join(buildDir, "tavrel-office"));
  const shipped = await shippedSize();
  const assets = JSON.parse(
    execFileSync(
      path.join(buildDir, "bench/startup/tavrel_bench_asset_sizes"),
      {
        encoding: "utf8",
      },
    ),
  );
  const runsOf = (rs, key) => rs.map((r) => r[key].toFixed(0)).join(" ");

  console.log(`start-up, median of ${runs} cold starts (fresh home each)`);
  console.log(
    `  bare WebKitGTK window, exec to its page drawn   ${bareMs.toFixed(0)} ms   (runs: ${runsOf(bare, "view")})`,
  );
  console.log(
    `  tavrel-office, exec to the first health request ${requestMs.toFixed(0)} ms   ratio ${(requestMs / bareMs).toFixed(2)}x (goal ≤ 1.30x)   (runs: ${runsOf(host, "request")})`,
  );
  if (viewMs !== null)
    console.log(
      `  tavrel-office, exec to the booted view          ${viewMs.toFixed(0)} ms   ratio ${(viewMs / bareMs).toFixed(2)}x (goal ≤ 1.30x)   (runs: ${runsOf(host, "view")})`,
    );
  else
    console.log(
      "  tavrel-office, exec to the booted view          not measured (needs a test build)",
    );
  // Where the time to the booted view goes: each step's median time since
  // exec, and the median of its own part (since the step before).
  const order = [
    "page start",
    "script",
    "health",
    "capabilities",
    "lists",
    "restored",
    "done",
    "splash-done",
    "booted",
  ];
  const what = {
    "page start": "the page's load starts (host set-up, webview processes)",
    script: "main script loaded and run",
    health: "health answered",
    capabilities: "capabilities read",
    lists: "this computer's sessions read",
    restored: "restored session's messages read",
    done: "settings and personas read: boot over",
    "splash-done": "session socket open",
    booted: "first view with the restored session drawn",
  };
  const stepped = host.filter((r) => r.steps);
  if (stepped.length) {
    console.log(`where the time to the booted view goes (median of ${stepped.length})`);
    let before = null;
    for (const step of order) {
      const at = stepped.filter((r) => r.steps[step] != null);
      if (!at.length) continue;
      const own = before
        ? median(at.map((r) => r.steps[step] - (r.steps[before] ?? 0)))
        : median(at.map((r) => r.steps[step]));
      console.log(
        `  ${what[step].padEnd(58)} at ${median(at.map((r) => r.steps[step])).toFixed(0).padStart(5)} ms   (+${own.toFixed(0)})`,
      );
      before = step;
    }
  }
  const hostPeak = peakOf(host);
  const barePeak = peakOf(bare);
  console.log(`peak resident memory, host + web processes (median of ${runs} runs)`);
  console.log(
    `  tavrel-office            ${mib(hostPeak)}   (bare window: ${mib(barePeak)}), ratio ${(hostPeak / barePeak).toFixed(2)}x (goal ≤ 1.30x)   (runs: ${host.map((r) => (total(r) / 1048576).toFixed(0)).join(" ")} / bare ${bare.map((r) => (total(r) / 1048576).toFixed(0)).join(" ")})`,
  );
  // Per process, medians of the runs: its peak, and at the moment measured
  // its private, file and shared pages and its proportional share.
  const perProcess = (rs, name, key) => {
    const xs = rs.map((r) => r.memory.procs[name]?.[key]).filter((x) => x != null);
    return xs.length ? median(xs) : 0;
  };
  const names = [...new Set([...host, ...bare].flatMap((r) => Object.keys(r.memory.procs)))];
  for (const name of names) {
    const cell = (key) =>
      `${mib(perProcess(host, name, key)).padStart(9)} (bare ${mib(perProcess(bare, name, key))})`;
    console.log(
      `  ${name.padEnd(8)} peak ${cell("peak")}; private ${cell("anon")}, files ${cell("file")}, shared ${cell("shmem")}, PSS ${cell("pss")}`,
    );
  }
  const flatHost = peakOf(hostFlat);
  const flatBare = peakOf(bareFlat);
  const forcedHost = peakOf(hostForced);
  console.log(
    `  with WebKit's compositing off in both (reference, ${refRuns} runs each): ${mib(flatHost)} (bare: ${mib(flatBare)}), ratio ${(flatHost / flatBare).toFixed(2)}x`,
  );
  console.log(
    `  the program with compositing forced on (reference, ${refRuns} runs): ${mib(forcedHost)}, ratio ${(forcedHost / barePeak).toFixed(2)}x the bare window; its web process's private pages ${mib(perProcess(hostForced, "WebProc", "anon"))}${testBuild ? `; its booted view at ${median(hostForced.map((r) => r.view)).toFixed(0)} ms (the program as it draws, in runs beside them: ${median(hostBeside.map((r) => r.view)).toFixed(0)} ms)` : ""}`,
  );
  console.log("sizes");
  console.log(
    `  binary as built          ${mib(binary.size)} (${binary.size} bytes)`,
  );
  console.log(
    shipped
      ? `  shipped (installed, stripped) ${mib(shipped)} (${shipped} bytes) (goal ≤ 15 MB)`
      : "  shipped (installed, stripped) not measured (cmake --install failed)",
  );
  console.log(
    `  embedded front-end       ${assets.files} files, ${mib(assets.bytes)} -> ${mib(assets.compressed_bytes)} compressed`,
  );
  if (process.env.TAVREL_BENCH_JSON === "1")
    console.log(
      "FIGURES " +
        JSON.stringify({
          bareMs,
          requestMs,
          viewMs,
          hostPeak,
          barePeak,
          flatHostPeak: flatHost,
          flatBarePeak: flatBare,
          forcedHostPeak: forcedHost,
          binary: binary.size,
          shipped,
        }),
    );
} finally {
  await rm(appRoot, { recursive: true, force: true });
}
