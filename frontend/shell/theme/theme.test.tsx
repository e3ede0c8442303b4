import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { format } from 'prettier';
import {
  applyTextSize,
  applyTheme,
  initTextSize,
  readTextSize,
  readTheme,
  setTextSize,
  setTheme,
  textSizeChangedEvent,
  textSizeKey,
  themeChangedEvent,
  themeKey,
  useTextSize,
  useTheme,
} from './index';

const root = document.documentElement;

// A controllable stand-in for the system's colour scheme.
function fakeSystemScheme(dark: boolean) {
  const listeners = new Set<(event: { matches: boolean }) => void>();
  const query = {
    matches: dark,
    media: '(prefers-color-scheme: dark)',
    addEventListener: (_type: string, listener: (event: { matches: boolean }) => void) =>
      listeners.add(listener),
    removeEventListener: (_type: string, listener: (event: { matches: boolean }) => void) =>
      listeners.delete(listener),
  };
  window.matchMedia = vi.fn(() => query as unknown as MediaQueryList);
  return {
    change(next: boolean) {
      query.matches = next;
      for (const listener of listeners) listener({ matches: next });
    },
  };
}

function breakStorage() {
  const fail = () => {
    throw new DOMException('denied', 'SecurityError');
  };
  vi.spyOn(Storage.prototype, 'getItem').mockImplementation(fail);
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(fail);
  vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(fail);
}

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute('data-theme');
  root.removeAttribute('data-text-size');
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  // @ts-expect-error jsdom has no matchMedia of its own; tests install one.
  delete window.matchMedia;
});

describe('theme', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['auto', 'auto'],
    ['Dark', 'auto'],
    ['', 'auto'],
    [null, 'auto'],
  ])('reads the stored %j as %j', (stored, expected) => {
    if (stored !== null) localStorage.setItem(themeKey, stored);
    expect(readTheme()).toBe(expected);
  });

  it.each([
    ['dark', false, 'dark'],
    ['light', true, 'light'],
    ['auto', true, 'dark'],
    ['auto', false, 'light'],
  ] as const)('applies %s with a dark system %s as %s', (theme, systemDark, expected) => {
    fakeSystemScheme(systemDark);
    applyTheme(theme);
    expect(root.getAttribute('data-theme')).toBe(expected);
  });

  it('counts "auto" as light without media-query support', () => {
    applyTheme('auto');
    expect(root.getAttribute('data-theme')).toBe('light');
  });

  it('stores a fixed choice, removes the key for "auto" and raises the change event', () => {
    fakeSystemScheme(false);
    const raised = vi.fn();
    window.addEventListener(themeChangedEvent, raised);
    setTheme('dark');
    expect(localStorage.getItem('pellgrave-theme')).toBe('dark');
    expect(root.getAttribute('data-theme')).toBe('dark');
    setTheme('auto');
    expect(localStorage.getItem('pellgrave-theme')).toBeNull();
    expect(root.getAttribute('data-theme')).toBe('light');
    window.removeEventListener(themeChangedEvent, raised);
    expect(raised).toHaveBeenCalledTimes(2);
  });

  it('follows the system while "auto" and leaves a fixed choice alone', async () => {
    const system = fakeSystemScheme(true);
    vi.resetModules();
    const theme = await import('./theme');
    theme.initTheme();
    expect(root.getAttribute('data-theme')).toBe('dark');
    system.change(false);
    expect(root.getAttribute('data-theme')).toBe('light');
    theme.setTheme('dark');
    system.change(true);
    system.change(false);
    expect(root.getAttribute('data-theme')).toBe('dark');
  });

  it('keeps a choice for the page when storage refuses it', () => {
    fakeSystemScheme(false);
    breakStorage();
    expect(readTheme()).toBe('auto');
    setTheme('dark');
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(readTheme()).toBe('dark');
    setTheme('auto');
  });

  it('keeps two views of the choice in step', () => {
    fakeSystemScheme(false);
    function Shown({ testId }: { testId: string }) {
      const { theme } = useTheme();
      return <span data-testid={testId}>{theme}</span>;
    }
    render(
      <>
        <Shown testId="a" />
        <Shown testId="b" />
      </>,
    );
    act(() => setTheme('dark'));
    expect(screen.getByTestId('a')).toHaveTextContent('dark');
    expect(screen.getByTestId('b')).toHaveTextContent('dark');
  });
});

describe('text size', () => {
  it.each([
    ['small', 'small'],
    ['large', 'large'],
    ['default', 'default'],
    ['huge', 'default'],
    [null, 'default'],
  ])('reads the stored %j as %j', (stored, expected) => {
    if (stored !== null) localStorage.setItem(textSizeKey, stored);
    expect(readTextSize()).toBe(expected);
  });

  it('sets the attribute only for small and large', () => {
    applyTextSize('large');
    expect(root.getAttribute('data-text-size')).toBe('large');
    applyTextSize('default');
    expect(root.hasAttribute('data-text-size')).toBe(false);
  });

  it('stores a choice, removes key and attribute for the default and raises the event', () => {
    const raised = vi.fn();
    window.addEventListener(textSizeChangedEvent, raised);
    setTextSize('small');
    expect(localStorage.getItem('pellgrave-text-size')).toBe('small');
    expect(root.getAttribute('data-text-size')).toBe('small');
    setTextSize('default');
    expect(localStorage.getItem('pellgrave-text-size')).toBeNull();
    expect(root.hasAttribute('data-text-size')).toBe(false);
    window.removeEventListener(textSizeChangedEvent, raised);
    expect(raised).toHaveBeenCalledTimes(2);
  });

  it('applies an unknown stored size as the default at start', () => {
    localStorage.setItem(textSizeKey, 'huge');
    root.setAttribute('data-text-size', 'large');
    initTextSize();
    expect(root.hasAttribute('data-text-size')).toBe(false);
  });

  it('refreshes a view on the change event', () => {
    function Shown() {
      const { textSize } = useTextSize();
      return <span data-testid="size">{textSize}</span>;
    }
    render(<Shown />);
    act(() => setTextSize('large'));
    expect(screen.getByTestId('size')).toHaveTextContent('large');
  });
});

// Node's own dirname: the test environment replaces URL with the DOM's.
const here = import.meta.dirname;
const indexHtml = readFileSync(path.join(here, '../../index.html'), 'utf8');

function inlineScripts(html: string): string[] {
  const scripts: string[] = [];
  const pattern = /<script(\s[^>]*)?>([\s\S]*?)<\/script>/g;
  for (let match = pattern.exec(html); match; match = pattern.exec(html)) {
    if (!/\ssrc=/.test(match[1] ?? '')) scripts.push(match[2]);
  }
  return scripts;
}

describe('the pre-paint script of the page', () => {
  // The host hashes every inline script of the page into its content security
  // policy. The page has two, both before the main module: this one first,
  // then the one that sends the first health request.
  it('is the first inline script, before the main module', () => {
    const scripts = inlineScripts(indexHtml);
    expect(scripts).toHaveLength(2);
    expect(scripts[0]).toContain('pellgrave-theme');
    expect(scripts[1]).toContain('__TAVREL_FIRST_HEALTH__');
    expect(
      indexHtml.lastIndexOf('</script>', indexHtml.indexOf('/shell/main.tsx')),
    ).toBeGreaterThan(indexHtml.indexOf('__TAVREL_FIRST_HEALTH__'));
    expect(indexHtml).toContain('<div id="root"></div>');
    expect(indexHtml).toContain('<title>Tavrel Dazaze</title>');
  });

  const runPrePaint = () => new Function(inlineScripts(indexHtml)[0])();

  it.each([
    ['dark', null, false, 'dark', null],
    ['light', 'small', true, 'light', 'small'],
    [null, 'large', true, 'dark', 'large'],
    [null, null, false, 'light', null],
    ['sepia', 'huge', true, 'dark', null],
  ])(
    'stored theme %j and size %j with a dark system %s paint %s at %j',
    (theme, size, systemDark, expected, sizeAttr) => {
      if (theme !== null) localStorage.setItem(themeKey, theme);
      if (size !== null) localStorage.setItem(textSizeKey, size);
      fakeSystemScheme(systemDark);
      runPrePaint();
      expect(root.getAttribute('data-theme')).toBe(expected);
      expect(root.getAttribute('data-text-size')).toBe(sizeAttr);
    },
  );

  it('follows the system when storage cannot be read', () => {
    breakStorage();
    fakeSystemScheme(true);
    expect(runPrePaint).not.toThrow();
    expect(root.getAttribute('data-theme')).toBe('dark');
  });

  it('paints light without media-query support', () => {
    expect(runPrePaint).not.toThrow();
    expect(root.getAttribute('data-theme')).toBe('light');
  });
});

describe('the utility stylesheet', () => {
  it('is the output of its generator', async () => {
    const generated = execFileSync(process.execPath, [path.join(here, 'utilities.gen.mjs')], {
      encoding: 'utf8',
    });
    const committed = readFileSync(path.join(here, 'utilities.css'), 'utf8');
    expect(committed).toBe(
      await format(generated, { parser: 'css', singleQuote: true, printWidth: 100 }),
    );
  });
});
