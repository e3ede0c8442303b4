import {
  siApple,
  siClaude,
  siDeepseek,
  siGooglegemini,
  siKimi,
  siMeta,
  siMistralai,
  siQwen,
} from 'simple-icons';

// The publishers whose models carry a brand mark.
export const modelBrands = [
  'gemma',
  'gemini',
  'ibm',
  'openai',
  'claude',
  'deepseek',
  'grok',
  'kimi',
  'qwen',
  'apple',
  'mistral',
  'meta',
] as const;
export type ModelBrand = (typeof modelBrands)[number];

// A mark is one monochrome path in a 24-unit box. The page never draws it as
// an image: it is the mask of a block filled with the text colour, so marks
// follow the theme without a colour of their own.
/* @__NO_SIDE_EFFECTS__ */
function dataUrl(path: string, evenOdd = false): string {
  const rule = evenOdd ? ' fill-rule="evenodd"' : '';
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="currentColor">' +
    `<path${rule} d="${path}"/></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

// Where the open icon set has no mark, the page uses a plain geometric shape
// of its own: a cut gem, a striped block, a hexagon ring and a slashed ring.
const ownShapes = {
  gemma: 'M7 3.5h10l4.5 5.5L12 20.5 2.5 9zM8.2 9l3.8 7.6L15.8 9z',
  ibm: 'M3 5h18v2.4H3zM3 9.2h18v2.4H3zM3 13.4h18v2.4H3zM3 17.6h18V20H3z',
  openai: 'M12 2.5l8.2 4.75v9.5L12 21.5l-8.2-4.75v-9.5zM12 7l-4.35 2.5v5L12 17l4.35-2.5v-5z',
  grok: 'M12 2.5a9.5 9.5 0 1 1 0 19 9.5 9.5 0 0 1 0-19zm4.6 3.3L5.8 16.6A6.9 6.9 0 0 0 16.6 5.8zM7.4 18.2A6.9 6.9 0 0 0 18.2 7.4z',
};

export const brandMarks: Readonly<Record<ModelBrand, string>> = Object.freeze({
  gemma: dataUrl(ownShapes.gemma, true),
  gemini: dataUrl(siGooglegemini.path),
  ibm: dataUrl(ownShapes.ibm),
  openai: dataUrl(ownShapes.openai, true),
  claude: dataUrl(siClaude.path),
  deepseek: dataUrl(siDeepseek.path),
  grok: dataUrl(ownShapes.grok, true),
  kimi: dataUrl(siKimi.path),
  qwen: dataUrl(siQwen.path),
  apple: dataUrl(siApple.path),
  mistral: dataUrl(siMistralai.path),
  meta: dataUrl(siMeta.path),
});

// Words of a model id that name its family, tried in this order: a Gemma id
// may also mention Gemini, and the family it belongs to comes first.
const idFamilies: readonly ModelBrand[] = [
  'gemma',
  'gemini',
  'qwen',
  'claude',
  'deepseek',
  'grok',
  'kimi',
  'mistral',
];
const idWords: readonly [string, ModelBrand][] = [
  ['granite', 'ibm'],
  ['gpt', 'openai'],
  ['llama', 'meta'],
];
const providerBrands: ReadonlyMap<string, ModelBrand> = new Map([
  ['google', 'gemini'],
  ['ibm', 'ibm'],
  ['openai', 'openai'],
  ['anthropic', 'claude'],
  ['deepseek', 'deepseek'],
  ['x-ai', 'grok'],
  ['xai', 'grok'],
  ['moonshotai', 'kimi'],
  ['qwen', 'qwen'],
  ['apple', 'apple'],
  ['mistral', 'mistral'],
  ['meta', 'meta'],
]);

// The brand of a model from its id, else from its publisher; null when
// neither names one.
export function modelBrand(model: string, provider = ''): ModelBrand | null {
  const id = String(model ?? '').toLowerCase();
  const family = idFamilies.find((word) => id.includes(word));
  if (family) return family;
  const word = idWords.find(([part]) => id.includes(part));
  if (word) return word[1];
  const publisher = String(provider ?? '').toLowerCase();
  return providerBrands.get(publisher) ?? null;
}
