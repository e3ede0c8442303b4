// The Markdown parser and renderer. They are most of the page's script by
// size and the first view never needs them, so they are a chunk of their own,
// loaded on demand through `loadMarkdownEngine`.
import Markdown from 'react-markdown';
import remarkGfm from 'remark-gfm';

export { Markdown, remarkGfm };
export { defaultUrlTransform } from 'react-markdown';

// The parser's first texts are its slowest: the engine compiles each of its
// functions the first time it runs. One small text with the common forms,
// turned once into elements that nothing draws, does that while the page
// still waits for its server, instead of inside the first view that shows a
// conversation.
const warmUpText =
  '# Title\n\nSome **bold**, *slanted* and `code` words with a [link](https://example.org).\n\n' +
  '- one\n- two\n\n1. first\n\n> quoted\n\n```\nblock\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n';

export function warmUp(): void {
  try {
    Markdown({ children: warmUpText, remarkPlugins: [remarkGfm] });
  } catch {
    // Only a head start; the views render on their own.
  }
}
