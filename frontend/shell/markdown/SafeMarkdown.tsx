import type { MouseEvent, ReactNode } from 'react';
import type { Components } from 'react-markdown';
import { useMarkdownEngine } from './engine';

// Markdown from agents, chats and outside bundles is untrusted. Raw HTML in it
// is shown as text, never parsed; addresses keep only the safe protocols of
// react-markdown's default transform (script and data addresses become
// empty); and images are never loaded, so a message cannot make the page
// fetch an address by being displayed.

export function imageTarget(src: unknown): URL | null {
  if (typeof src !== 'string' || src === '') return null;
  try {
    const url = new URL(src);
    return url.protocol === 'https:' || url.protocol === 'http:' ? url : null;
  } catch {
    return null;
  }
}

function MarkdownImage({ src, alt }: { src?: unknown; alt?: string }) {
  const target = imageTarget(src);
  const text = alt ?? '';
  if (!target) return <>{text}</>;
  return (
    <a href={target.href} target="_blank" rel="noopener noreferrer">
      {text !== '' ? text : target.hostname}
    </a>
  );
}

function followInPageLink(event: MouseEvent<HTMLAnchorElement>, href: string): void {
  event.preventDefault();
  let id = href.slice(1);
  try {
    id = decodeURIComponent(id);
  } catch {
    // A broken escape is looked up as it is.
  }
  if (!id) return;
  const target = document.getElementById(id) ?? document.getElementById(`user-content-${id}`);
  if (target && typeof target.scrollIntoView === 'function')
    target.scrollIntoView({ block: 'nearest' });
}

export function MarkdownLink({ href, children }: { href?: string; children?: ReactNode }) {
  if (!href) return <>{children}</>;
  // Footnote references and other in-page anchors stay in the page: they
  // scroll to their target and never touch the page address, which holds
  // the app's routes (an agent's "#/approve/…" must not become one).
  if (href.startsWith('#'))
    return (
      <a href={href} onClick={(event) => followInPageLink(event, href)}>
        {children}
      </a>
    );
  return (
    <a href={href} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  );
}

export const safeComponents: Components = {
  img: ({ src, alt }) => <MarkdownImage src={src} alt={alt} />,
  a: ({ href, children }) => <MarkdownLink href={href}>{children}</MarkdownLink>,
};

type Props = {
  text: string;
  className?: string;
  components?: Components;
  // Addresses that pass as they are; every other address takes
  // react-markdown's default transform, which keeps only the safe protocols.
  keepAddress?: (url: string) => boolean;
};

export function SafeMarkdown({ text, className = 'md', components, keepAddress }: Props) {
  const engine = useMarkdownEngine();
  // Until the renderer is in (a moment, on the first text of the page), the
  // text shows as it was written, with its line breaks.
  if (!engine)
    return (
      <div className={className} dir="auto" data-markdown="plain">
        <p style={{ whiteSpace: 'pre-wrap' }}>{text}</p>
      </div>
    );
  const { Markdown, remarkPlugins, defaultUrlTransform } = engine;
  // A block takes the direction of its own text, so that an English answer
  // under an Arabic interface keeps its list markers and punctuation in place.
  return (
    <div className={className} dir="auto">
      <Markdown
        remarkPlugins={remarkPlugins}
        skipHtml={false}
        urlTransform={(url) => (keepAddress?.(url) ? url : defaultUrlTransform(url))}
        components={{ ...safeComponents, ...components }}
      >
        {text}
      </Markdown>
    </div>
  );
}
