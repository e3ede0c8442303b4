// The command round trip from the page to the host and back: `app_version`
// through the bridge (secret, origin check, dispatcher, answer envelope)
// against a bare script message that the same webview answers at once.
//   node bench/commands/run.mjs <test build folder> [rounds]
// Needs a build made with -DTAVREL_TEST_BUILD=ON (WebDriver and the bare
// echo handler exist only there), a display and WebKitWebDriver.
import path from 'node:path';

const buildDir = path.resolve(process.argv[2] || 'build-test');
const rounds = Number(process.argv[3] || 5);
process.env.TAVREL_BUILD_DIR = buildDir;
const { startHost } = await import('../../tests/desktop/harness.mjs');

const SEQUENTIAL = 1000;
const IN_FLIGHT = 100;

// One round in the page. The page's clock ticks in whole milliseconds, far
// coarser than one call, so the 1,000 calls in sequence are timed in blocks
// of ten, the two roads' blocks interleaved so that drift hits both alike;
// a block's time divided by ten is one sample of the time per call. Then
// 100 calls at once on each road.
const BLOCK = 10;
const roundScript = `
  const done = arguments[arguments.length - 1];
  const [sequential, inFlight, block, bareFirst] = arguments;
  const native = window.__FERNWICK_NATIVE__;
  const echo = window.webkit.messageHandlers.fernwickEcho;
  const message = JSON.stringify({ secret: 'x'.repeat(64), cmd: 'app_version', args: {} });
  const roads = {
    bare: () => echo.postMessage(message),
    bridge: () => native.invoke('app_version'),
  };
  const order = bareFirst ? ['bare', 'bridge'] : ['bridge', 'bare'];
  async function timeBlock(call) {
    const start = performance.now();
    for (let i = 0; i < block; i++) await call();
    return (performance.now() - start) / block;
  }
  async function timeAtOnce(call) {
    const start = performance.now();
    await Promise.all(Array.from({ length: inFlight }, call));
    return performance.now() - start;
  }
  (async () => {
    const out = { sequential: { bare: [], bridge: [] }, total: { bare: 0, bridge: 0 }, inFlight: {} };
    for (const name of order) for (let i = 0; i < 50; i++) await roads[name]();
    for (let b = 0; b < sequential / block; b++) {
      for (const name of order) {
        const perCall = await timeBlock(roads[name]);
        out.sequential[name].push(perCall);
        out.total[name] += perCall * block;
      }
    }
    for (const name of order) out.inFlight[name] = await timeAtOnce(roads[name]);
    const answer = await native.invoke('app_version');
    done({ ...out, answer });
  })().catch((e) => done({ error: String(e) }));`;

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (v) => `${v.toFixed(3)} ms`;

const host = await startHost();
try {
  await host.waitForBoot();
  const all = { bare: [], bridge: [] };
  const totals = { bare: 0, bridge: 0 };
  const flights = { bare: [], bridge: [] };
  for (let round = 0; round < rounds; round++) {
    const r = await host.executeAsync(roundScript, [SEQUENTIAL, IN_FLIGHT, BLOCK, round % 2 === 0]);
    if (r.error) throw new Error(r.error);
    if (r.answer !== '1.0.6') throw new Error(`app_version answered ${JSON.stringify(r.answer)}`);
    for (const road of ['bare', 'bridge']) {
      all[road].push(...r.sequential[road]);
      totals[road] += r.total[road];
      flights[road].push(r.inFlight[road]);
    }
  }
  const median = { bare: quantile(all.bare, 0.5), bridge: quantile(all.bridge, 0.5) };
  const p99 = { bare: quantile(all.bare, 0.99), bridge: quantile(all.bridge, 0.99) };
  const flight = { bare: quantile(flights.bare, 0.5), bridge: quantile(flights.bridge, 0.5) };
  const ratio = median.bridge / median.bare;
  const mean = {
    bare: totals.bare / (rounds * SEQUENTIAL),
    bridge: totals.bridge / (rounds * SEQUENTIAL),
  };
  const row = (label, road) =>
    `${label.padEnd(30)}${ms(median[road]).padEnd(13)}${ms(p99[road]).padEnd(13)}${ms(mean[road]).padEnd(13)}` +
    `${ms(flight[road])} (${ms(flight[road] / IN_FLIGHT)} each)`;
  console.log('Command round trip, page to host and back, in one webview');
  console.log(
    `${rounds} rounds of ${SEQUENTIAL} calls in sequence (per-call samples from blocks of ${BLOCK}) and ${IN_FLIGHT} in flight`,
  );
  console.log('');
  console.log(
    `${'road'.padEnd(30)}${'median'.padEnd(13)}${'p99'.padEnd(13)}${'mean'.padEnd(13)}${IN_FLIGHT} in flight`,
  );
  console.log(row('bare script message', 'bare'));
  console.log(row('app_version through bridge', 'bridge'));
  console.log('');
  console.log(
    `median ratio bridge / bare: ${ratio.toFixed(2)}x (goal <= 1.5x: ${ratio <= 1.5 ? 'met' : 'missed'})`,
  );
  console.log(
    `mean ratio: ${(mean.bridge / mean.bare).toFixed(2)}x, in-flight ratio: ${(flight.bridge / flight.bare).toFixed(2)}x`,
  );
} finally {
  await host.stop();
}
