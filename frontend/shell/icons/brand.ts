import type { CSSProperties } from 'react';

// The fields of a connector record that choose its mark and colours.
export type BrandedRecord = {
  logo?: string | null;
  brand_color?: string | null;
  label?: string | null;
  title?: string | null;
};

export const neutralBrandColor = '#6b7280';

export function brandColor(record: BrandedRecord | null | undefined): string {
  const colour = typeof record?.brand_color === 'string' ? record.brand_color.trim() : '';
  return colour === '' ? neutralBrandColor : colour;
}

// Six hexadecimal digits, or null for anything that is not a hex colour.
function normalizeHex(colour: string): string | null {
  let digits = String(colour ?? '').trim();
  if (digits.startsWith('#')) digits = digits.slice(1);
  if (/^[0-9a-fA-F]{3}$/.test(digits)) {
    digits = digits
      .split('')
      .map((digit) => digit + digit)
      .join('');
  }
  return /^[0-9a-fA-F]{6}$/.test(digits) ? digits : null;
}

function channels(digits: string): [number, number, number] {
  return [0, 2, 4].map((at) => Number.parseInt(digits.slice(at, at + 2), 16)) as [
    number,
    number,
    number,
  ];
}

export function hexToRgba(colour: string, alpha: number): string {
  const digits = normalizeHex(colour);
  if (!digits) return '';
  const [red, green, blue] = channels(digits);
  return `rgba(${red}, ${green}, ${blue}, ${alpha})`;
}

export type BrandStyle = CSSProperties & { '--brand': string; '--brand-soft': string };

export function brandStyle(colour: string): BrandStyle {
  const soft = hexToRgba(colour, 0.12);
  return { '--brand': colour, '--brand-soft': soft === '' ? 'var(--line)' : soft, color: colour };
}

// Plain channel values, without gamma correction: enough to tell a near-black
// mark that would vanish on the dark theme.
export function isDarkColor(colour: string): boolean {
  const digits = normalizeHex(colour);
  if (!digits) return false;
  const [red, green, blue] = channels(digits).map((channel) => channel / 255);
  return 0.2126 * red + 0.7152 * green + 0.0722 * blue < 0.25;
}

function nonEmpty(text: string | null | undefined): string | null {
  return typeof text === 'string' && text !== '' ? text : null;
}

export function connectorLabel(
  record: BrandedRecord | null | undefined,
  tableLabel: string,
  explicitTitle?: string | null,
): string {
  return (
    nonEmpty(explicitTitle) ?? nonEmpty(record?.label) ?? nonEmpty(record?.title) ?? tableLabel
  );
}
