// Offline translation. No model runs here: a download moves a quarter of the
// way on every read of the status, and a translation is a scripted, plainly
// fake transform: the target code in brackets before the text as sent. A
// text with the word "fail" fails the way a model that stops would, and one
// with "slow" waits until it is cancelled (or half a minute has passed).
import { fail } from "../router.js";

// The server's own copy of the catalogue: the six model ids, and whether each
// fits this computer (the two largest files do not).
const catalogue = [
  ["hy-mt2-1.8b-q4_k_m", true],
  ["hy-mt2-1.8b-q6_k", true],
  ["hy-mt2-1.8b-q8_0", true],
  ["hy-mt2-7b-q4_k_m", true],
  ["hy-mt2-7b-q6_k", false],
  ["hy-mt2-7b-q8_0", false],
];

const languages = new Set(
  (
    "zh en fr pt es ja tr ru ar ko th it de vi ms id tl hi zh-Hant pl cs nl km " +
    "my fa gu ur te mr he bn ta uk bo kk mn ug yue"
  ).split(" "),
);

export const TEXT_LIMIT = 2000;
const DOWNLOAD_STEP = 25;
const SLOW_MS = 30000;

function translation(state) {
  state.translation ??= {
    models: catalogue.map(([id, supported]) => ({
      id,
      downloading: false,
      progress: 0,
      ready: false,
      supported,
    })),
    error: null,
    // The translation that is running, with the means to end it early.
    running: null,
  };
  return state.translation;
}

function modelOf(data, body) {
  const id = typeof body?.model_id === "string" ? body.model_id : "";
  return data.models.find((model) => model.id === id);
}

// Every read of the status moves each running download on by one step.
function advance(data) {
  for (const model of data.models) {
    if (!model.downloading) continue;
    model.progress = Math.min(100, model.progress + DOWNLOAD_STEP);
    if (model.progress === 100) {
      model.downloading = false;
      model.ready = true;
    }
  }
}

function statusOf(data) {
  const status = {
    models: data.models.map((model) => ({ ...model })),
    busy: data.running !== null,
  };
  if (data.error) status.error = data.error;
  return status;
}

function hasWord(text, word) {
  return new RegExp(`\\b${word}\\b`, "i").test(text);
}

function runTranslation(data, body) {
  const text = body?.text;
  if (typeof text !== "string" || text.trim() === "")
    return fail(400, "Type a text to translate.");
  if (text.length > TEXT_LIMIT)
    return fail(400, "The text is longer than 2,000 characters.");
  const source = body?.source;
  const target = body?.target;
  if (source !== "auto" && !languages.has(source))
    return fail(400, "Choose a language to translate from.");
  if (!languages.has(target))
    return fail(400, "Choose a language to translate to.");
  const model = modelOf(data, body);
  if (!model || !model.ready) return fail(409, "Download the model first.");
  if (data.running) return fail(409, "A translation is already running.");
  if (hasWord(text, "fail"))
    return fail(500, "The translation model stopped unexpectedly.");
  const answer = { text: `[${target}] ${text}` };
  if (!hasWord(text, "slow")) return answer;
  return new Promise((resolve) => {
    const finish = (result) => {
      clearTimeout(timer);
      data.running = null;
      resolve(result);
    };
    const timer = setTimeout(() => finish(answer), SLOW_MS);
    timer.unref?.();
    data.running = {
      cancel: () => finish(fail(409, "Translation cancelled.")),
    };
  });
}

export function register({ router }) {
  router.get("/v1/tavrel/translation", ({ state }) => {
    const data = translation(state);
    advance(data);
    return statusOf(data);
  });
  router.post("/v1/tavrel/translation/download", ({ state, body }) => {
    const data = translation(state);
    const model = modelOf(data, body);
    if (!model) return fail(404, "This translation model is not known.");
    if (!model.supported)
      return fail(409, "Choose a smaller model for this device.");
    if (model.ready) return { ok: true };
    if (data.models.some((other) => other !== model && other.downloading))
      return fail(409, "Another model is downloading.");
    model.downloading = true;
    return { ok: true };
  });
  // Pausing stops whatever downloads, whichever model the page has chosen;
  // the progress is kept and a new download goes on from there.
  router.post("/v1/tavrel/translation/pause", ({ state }) => {
    for (const model of translation(state).models) model.downloading = false;
    return { ok: true };
  });
  router.post("/v1/tavrel/translation/remove", ({ state, body }) => {
    const data = translation(state);
    const model = modelOf(data, body);
    if (!model) return fail(404, "This translation model is not known.");
    if (data.running)
      return fail(409, "The model is translating. Try again afterwards.");
    Object.assign(model, { downloading: false, progress: 0, ready: false });
    return { ok: true };
  });
  // Cancel ends the running translation, whichever model it uses; an empty
  // body comes from a page that was left.
  router.post("/v1/tavrel/translation/cancel", ({ state }) => {
    translation(state).running?.cancel();
    return { ok: true };
  });
  router.post("/v1/tavrel/translation/translate", ({ state, body }) =>
    runTranslation(translation(state), body),
  );

  // Test control: the status error, and model fields by id (`ready`,
  // `supported`, `downloading`, `progress`).
  router.post("/__standin/translation", ({ state, body }) => {
    const data = translation(state);
    if (body && "error" in body)
      data.error = typeof body.error === "string" ? body.error : null;
    for (const [id, fields] of Object.entries(body?.models ?? {})) {
      const model = data.models.find((item) => item.id === id);
      if (!model) return fail(404, `No translation model ${id}.`);
      for (const key of ["ready", "supported", "downloading"])
        if (typeof fields?.[key] === "boolean") model[key] = fields[key];
      if (Number.isFinite(fields?.progress)) model.progress = fields.progress;
    }
    return statusOf(data);
  });
}
