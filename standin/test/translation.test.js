// Offline translation in the stand-in: downloads that move on with each
// status read, pause and remove, the fake translation with its refusals, the
// scripted failure and a cancelled slow translation, and the token check.
import { test } from "node:test";
import assert from "node:assert/strict";
import { start, TOKEN } from "./helpers.js";

const BASE = "/v1/tavrel/translation";
const SMALL = "hy-mt2-1.8b-q4_k_m";
const OTHER = "hy-mt2-1.8b-q6_k";
const LARGE = "hy-mt2-7b-q8_0";

const entry = (status, id) =>
  status.body.models.find((model) => model.id === id);

test("a download moves on with every status read until the model is ready, and can be paused and removed", async () => {
  const { request, close } = await start();
  try {
    const first = await request("GET", BASE);
    assert.equal(first.status, 200);
    assert.equal(first.body.models.length, 6);
    assert.equal(first.body.busy, false);
    assert.deepEqual(entry(first, SMALL), {
      id: SMALL,
      downloading: false,
      progress: 0,
      ready: false,
      supported: true,
    });
    assert.equal(entry(first, LARGE).supported, false);

    assert.equal(
      (await request("POST", `${BASE}/download`, { model_id: SMALL })).status,
      200,
    );
    assert.equal(
      (await request("POST", `${BASE}/download`, { model_id: OTHER })).status,
      409,
      "a second download waits for the first",
    );
    assert.equal(entry(await request("GET", BASE), SMALL).progress, 25);
    await request("POST", `${BASE}/pause`, { model_id: OTHER });
    const paused = entry(await request("GET", BASE), SMALL);
    assert.deepEqual([paused.downloading, paused.progress], [false, 25]);

    await request("POST", `${BASE}/download`, { model_id: SMALL });
    const seen = [];
    for (let read = 0; read < 3; read += 1)
      seen.push(entry(await request("GET", BASE), SMALL).progress);
    assert.deepEqual(seen, [50, 75, 100]);
    const done = entry(await request("GET", BASE), SMALL);
    assert.deepEqual([done.ready, done.downloading], [true, false]);

    await request("POST", `${BASE}/remove`, { model_id: SMALL });
    const removed = entry(await request("GET", BASE), SMALL);
    assert.deepEqual([removed.ready, removed.progress], [false, 0]);
  } finally {
    await close();
  }
});

test("model actions refuse what they cannot do", async () => {
  const { request, close } = await start();
  try {
    for (const [path, body, code] of [
      ["download", { model_id: "hy-mt1-7b" }, 404],
      ["download", {}, 404],
      ["download", { model_id: LARGE }, 409],
      ["remove", { model_id: "../models" }, 404],
    ]) {
      const answer = await request("POST", `${BASE}/${path}`, body);
      assert.equal(answer.status, code, `${path} ${JSON.stringify(body)}`);
      assert.equal(typeof answer.body.detail, "string");
    }
  } finally {
    await close();
  }
});

test("a translation is a fake transform of the text as sent, and bad requests are refused", async () => {
  const { request, close } = await start();
  try {
    const translate = (fields) =>
      request("POST", `${BASE}/translate`, {
        text: "Hello",
        source: "auto",
        target: "fr",
        model_id: SMALL,
        ...fields,
      });
    assert.equal(
      (await translate({})).status,
      409,
      "no model is downloaded yet",
    );
    await request("POST", "/__standin/translation", {
      models: { [SMALL]: { ready: true } },
    });
    const done = await translate({ text: "  Hello  ", target: "zh-Hant" });
    assert.deepEqual(done, {
      status: 200,
      body: { text: "[zh-Hant]   Hello  " },
    });
    for (const [fields, code] of [
      [{ text: "   " }, 400],
      [{ text: 7 }, 400],
      [{ text: "x".repeat(2001) }, 400],
      [{ source: "xx" }, 400],
      [{ target: "auto" }, 400],
      [{ model_id: OTHER }, 409],
      [{ text: "Please fail now" }, 500],
    ]) {
      const answer = await translate(fields);
      assert.equal(answer.status, code, JSON.stringify(fields));
      assert.equal(typeof answer.body.detail, "string");
    }
    assert.equal((await translate({ text: "x".repeat(2000) })).status, 200);
  } finally {
    await close();
  }
});

test("a slow translation keeps the server busy until it is cancelled", async () => {
  const { request, close } = await start();
  try {
    await request("POST", "/__standin/translation", {
      models: { [SMALL]: { ready: true } },
    });
    const running = request("POST", `${BASE}/translate`, {
      text: "a slow one",
      source: "en",
      target: "de",
      model_id: SMALL,
    });
    let busy = false;
    for (let read = 0; read < 200 && !busy; read += 1)
      busy = (await request("GET", BASE)).body.busy;
    assert.equal(busy, true, "the server reports the running translation");
    assert.equal(
      (await request("POST", `${BASE}/remove`, { model_id: SMALL })).status,
      409,
      "a model that translates stays",
    );
    assert.equal((await request("POST", `${BASE}/cancel`, {})).status, 200);
    assert.deepEqual(await running, {
      status: 409,
      body: { detail: "Translation cancelled." },
    });
    assert.equal((await request("GET", BASE)).body.busy, false);
  } finally {
    await close();
  }
});

test("the status carries a seeded error, and a wrong token is refused", async () => {
  const { base, request, close } = await start();
  try {
    await request("POST", "/__standin/translation", {
      error: "model_load_failed",
    });
    assert.equal((await request("GET", BASE)).body.error, "model_load_failed");
    await request("POST", "/__standin/translation", { error: null });
    assert.equal("error" in (await request("GET", BASE)).body, false);
    for (const token of ["wrong", TOKEN.slice(1)]) {
      const answer = await fetch(`${base}${BASE}/translate`, {
        method: "POST",
        headers: {
          "X-Quillmarsh-Token": token,
          "Content-Type": "application/json",
        },
        body: JSON.stringify({
          text: "Hello",
          source: "auto",
          target: "fr",
          model_id: SMALL,
        }),
      });
      assert.equal(answer.status, 401);
    }
  } finally {
    await close();
  }
});
