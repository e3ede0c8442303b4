// The utility stylesheet (shell/theme/utilities.css) holds every colour at
// every strength, about a thousand classes, of which the views use a few
// dozen. The webview reads, parses and indexes the whole page stylesheet
// before it draws anything, so a build leaves out the utility rules whose
// class no view names: the start screen and the first view come sooner.
// Only rules of the utility stylesheet itself are left out, and only when
// their class name appears nowhere in the page's sources (the views write
// their class lists out in full; none is put together from pieces).
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

// A PostCSS plugin, written as the plain object PostCSS takes.
interface Rule {
  selector: string;
  parent?: { type: string; nodes?: unknown[]; remove?: () => void };
  remove(): void;
}
interface Root {
  walkRules(visit: (rule: Rule) => void): void;
  walkAtRules(visit: (rule: { nodes?: unknown[]; remove(): void }) => void): void;
}

const sourceFolders = ['shell', 'conversation', 'work', 'preferences', 'connections', 'machines'];

// The class names of the utility stylesheet, unescaped ("bg-ink/5").
export function utilityClasses(css: string): Set<string> {
  const names = new Set<string>();
  for (const match of css.matchAll(/^\s*\.((?:\\.|[^\s{,])+)\s*\{/gm))
    names.add(match[1].replace(/\\(.)/g, '$1'));
  return names;
}

function sourceText(root: string): string {
  const parts: string[] = [readFileSync(path.join(root, 'index.html'), 'utf8')];
  const visit = (folder: string) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) visit(full);
      else if (/\.(tsx?|html)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name))
        parts.push(readFileSync(full, 'utf8'));
    }
  };
  for (const folder of sourceFolders) visit(path.join(root, folder));
  return parts.join('\n');
}

// A class is in use when its name stands in the sources as a word of its own:
// not preceded or followed by a character that a class name may hold.
export function usedIn(text: string, name: string): boolean {
  const allowed = /[A-Za-z0-9_\-/:]/;
  for (let at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
    const before = at > 0 ? text[at - 1] : '';
    const after = text[at + name.length] ?? '';
    if (!allowed.test(before) && !allowed.test(after)) return true;
  }
  return false;
}

function selectorClass(selector: string): string | null {
  const match = /^\.((?:\\.|[^\s.,:[>+~])+)$/.exec(selector.trim());
  return match ? match[1].replace(/\\(.)/g, '$1') : null;
}

export function unusedUtilities(root: string) {
  const utilities = utilityClasses(
    readFileSync(path.join(root, 'shell/theme/utilities.css'), 'utf8'),
  );
  let sources: string | null = null;
  return {
    postcssPlugin: 'tavrel-unused-utilities',
    Once(css: Root) {
      sources ??= sourceText(root);
      const text = sources;
      css.walkRules((rule) => {
        const name = selectorClass(rule.selector);
        if (name !== null && utilities.has(name) && !usedIn(text, name)) rule.remove();
      });
      // A breakpoint block left without rules goes too.
      css.walkAtRules((at) => {
        if (at.nodes && at.nodes.length === 0) at.remove();
      });
    },
  };
}
