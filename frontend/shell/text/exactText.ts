// Texts that ask the user's approval (commands, mostly) are shown exactly as
// they will run: characters that draw nothing or change the order in which
// the rest is drawn are shown as visible marks, and long runs of blanks are
// counted, so that nothing can be hidden off to the side or turned around.

export type ExactPart =
  | { kind: 'text'; text: string }
  // `text` is the mark shown; `source` the characters it stands for.
  | { kind: 'mark'; text: string; source: string };

// Characters that change the direction of the text around them.
const directionControls = new Set([
  0x061c, 0x200e, 0x200f, 0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066, 0x2067, 0x2068, 0x2069,
]);

// Characters that draw nothing, or draw as blank, beyond the ordinary space.
function isInvisible(code: number): boolean {
  return (
    (code < 0x20 && code !== 0x0a) ||
    (code >= 0x7f && code <= 0xa0) ||
    code === 0x00ad ||
    code === 0x034f ||
    code === 0x115f ||
    code === 0x1160 ||
    code === 0x1680 ||
    code === 0x17b4 ||
    code === 0x17b5 ||
    code === 0x180e ||
    (code >= 0x2000 && code <= 0x200d) ||
    (code >= 0x2028 && code <= 0x202f) ||
    (code >= 0x205f && code <= 0x2064) ||
    code === 0x206a ||
    code === 0x206b ||
    code === 0x206c ||
    code === 0x206d ||
    code === 0x206e ||
    code === 0x206f ||
    code === 0x3000 ||
    code === 0x3164 ||
    (code >= 0xfe00 && code <= 0xfe0f) ||
    code === 0xfeff ||
    code === 0xffa0 ||
    (code >= 0xfff0 && code <= 0xfffb) ||
    (code >= 0xe0000 && code <= 0xe0fff)
  );
}

const hex = (code: number) => code.toString(16).toUpperCase().padStart(4, '0');

const named: Record<number, string> = { 0x09: '⇥', 0x0d: '␍' };

// A run of this many ordinary spaces or more is shown as a counted mark.
export const spaceRunMark = 4;

export function exactTextParts(value: string): ExactPart[] {
  const parts: ExactPart[] = [];
  let plain = '';
  const flush = () => {
    if (plain) parts.push({ kind: 'text', text: plain });
    plain = '';
  };
  const chars = Array.from(value);
  for (let i = 0; i < chars.length; i++) {
    const char = chars[i];
    const code = char.codePointAt(0)!;
    if (char === ' ') {
      let end = i;
      while (end < chars.length && chars[end] === ' ') end++;
      const run = end - i;
      if (run >= spaceRunMark) {
        flush();
        parts.push({ kind: 'mark', text: `␠×${run}`, source: ' '.repeat(run) });
      } else plain += ' '.repeat(run);
      i = end - 1;
    } else if (directionControls.has(code) || isInvisible(code)) {
      flush();
      parts.push({ kind: 'mark', text: named[code] ?? `⟨U+${hex(code)}⟩`, source: char });
    } else plain += char;
  }
  flush();
  return parts;
}

// The text as it is shown, marks in place (for tests and accessible names).
export function exactTextShown(value: string): string {
  return exactTextParts(value)
    .map((part) => part.text)
    .join('');
}
