// The Markdown parser and renderer. They are most of the page's script by
// size and the first view never needs them, so they are a chunk of their own,
// loaded on demand through `loadMarkdownEngine`.
import Markdown, { defaultUrlTransform, type Options } from 'react-markdown';
import remarkGfm from 'remark-gfm';

export { Markdown, defaultUrlTransform, remarkGfm };

// Texts parsed ahead of their first drawing (`parseAhead`), while the page
// waits for something else: the restored conversation's latest messages are
// parsed while its session connects, so that the first view only turns the
// parsed trees into elements. A drawing takes its tree out of the store; the
// store holds only texts parsed ahead and not yet drawn, and at most
// `parsedAheadLimit` of them (the oldest go first).
export const parsedAheadLimit = 64;
const parsedAhead = new Map<string, unknown>();

type Parse = (text: string, file: unknown) => unknown;
let parser: Parse | null = null;

// A remark plugin, after remark-gfm: the parser of the pipeline answers a
// text parsed ahead with its stored tree, and any other text as before.
function takeParsedAhead(this: { parser?: Parse }) {
  const parse = this.parser;
  if (!parse) return;
  parser = parse;
  this.parser = (text, file) => {
    const tree = parsedAhead.get(text);
    if (tree === undefined) return parse(text, file);
    parsedAhead.delete(text);
    return tree;
  };
}

// What SafeMarkdown hands the renderer as its remark plugins.
type Plugins = NonNullable<Options['remarkPlugins']>;
export const remarkPlugins: Plugins = [remarkGfm, takeParsedAhead as unknown as Plugins[number]];

// Parses the texts with the same parser and its extensions as the renderer
// and keeps their trees for their first drawing.
export function parseAhead(texts: readonly string[]): void {
  if (!parser) Markdown({ children: '', remarkPlugins });
  if (!parser) return;
  for (const text of texts) {
    if (parsedAhead.has(text)) continue;
    parsedAhead.set(text, parser(text, undefined));
    for (const oldest of parsedAhead.keys()) {
      if (parsedAhead.size <= parsedAheadLimit) break;
      parsedAhead.delete(oldest);
    }
  }
}

// How many texts wait for their drawing (for tests).
export function parsedAheadCount(): number {
  return parsedAhead.size;
}
