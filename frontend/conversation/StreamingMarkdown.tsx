import { memo } from 'react';
import { ChipMarkdown } from '../shell/markdown';

// Splits a growing reply into its finished blocks and the block still being
// written: blank lines end a block, except inside a fenced code block.
export function streamBlocks(text: string): string[] {
  const blocks: string[] = [];
  let start = 0;
  let fenced = false;
  let lineStart = 0;
  while (lineStart <= text.length) {
    const end = text.indexOf('\n', lineStart);
    const lineEnd = end < 0 ? text.length : end;
    const line = text.slice(lineStart, lineEnd);
    if (/^\s{0,3}(```|~~~)/.test(line)) fenced = !fenced;
    else if (!fenced && line.trim() === '' && lineStart > start && end >= 0) {
      blocks.push(text.slice(start, lineStart));
      start = lineEnd + 1;
    }
    if (end < 0) break;
    lineStart = end + 1;
  }
  blocks.push(text.slice(start));
  return blocks.filter((block, index) => block.trim() !== '' || index === blocks.length - 1);
}

const Block = memo(function Block({ text }: { text: string }) {
  return <ChipMarkdown text={text} />;
});

// A finished reply above this size is drawn block by block too, so that
// drawing it never holds up the page in one piece; replies with footnotes
// or link definitions, which refer across blocks, are always drawn whole.
export const blockwiseFromChars = 2000;

function drawnWhole(text: string): boolean {
  return text.length < blockwiseFromChars || /^\s{0,3}\[[^\]]+\]:/m.test(text);
}

// The texts that `MarkdownBlocks` hands the Markdown renderer for a reply.
export function markdownBlockTexts(text: string): string[] {
  return drawnWhole(text) ? [text] : streamBlocks(text);
}

export function MarkdownBlocks({ text }: { text: string }) {
  if (drawnWhole(text)) return <ChipMarkdown text={text} />;
  return (
    <div className="md-blocks">
      {streamBlocks(text).map((block, index) => (
        <Block key={index} text={block} />
      ))}
    </div>
  );
}

// A reply that is still streaming, drawn through the safe Markdown renderer.
// Only the block being written is parsed again on each update, so a long
// reply keeps streaming smoothly; the finished message is drawn whole once
// it arrives.
export function StreamingMarkdown({ text }: { text: string }) {
  const blocks = streamBlocks(text);
  return (
    <div className="streaming-markdown">
      {blocks.map((block, index) => (
        <Block key={index} text={block} />
      ))}
    </div>
  );
}
