// The Markdown parser and renderer. They are most of the page's script by
// size and the first view never needs them, so they are a chunk of their own,
// loaded on demand through `loadMarkdownEngine`.
export { default as Markdown, defaultUrlTransform } from 'react-markdown';
export { default as remarkGfm } from 'remark-gfm';
