// Renders a text whose tags (<b>…</b>, <holder/>, …) are replaced by the
// elements of a map, the way the library's element-map component does, with
// one difference that matters: the values placed into the text are always
// text. A tool or machine name such as "<b>x</b>" is shown as those
// characters and never becomes an element.
//
// The library has escaping turned off, so its own component would parse a
// value's angle brackets as tags (and would even interpolate a value that
// looks like a placeholder). Here every value goes into the text as an inert
// marker; the tags are resolved on the text with the markers, and only then
// are the markers replaced by the values, as plain strings in the rendered
// nodes, which React escapes.

import { cloneElement, isValidElement, type ReactElement, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Trans } from 'react-i18next/TransWithoutContext';

export interface TaggedTextProps {
  i18nKey: string;
  // Placeholder values; a numeric `count` also selects the plural variant.
  values?: Record<string, unknown>;
  // Tag name → the element that takes its place.
  components?: Record<string, ReactElement>;
  count?: number;
}

// Characters of the Unicode private use area: they never occur in the tables
// and mean nothing to the tag parser or to the placeholder syntax.
const markerStart = '\uE000';
const markerEnd = '\uE001';
const markerPattern = /\uE000(\d+)\uE001/g;

function restoreValues(node: ReactNode, texts: readonly string[]): ReactNode {
  if (typeof node === 'string') {
    return node.includes(markerStart)
      ? node.replace(markerPattern, (_, index: string) => texts[Number(index)] ?? '')
      : node;
  }
  if (Array.isArray(node)) return node.map((child) => restoreValues(child, texts));
  if (isValidElement<{ children?: ReactNode }>(node) && node.props.children !== undefined) {
    const children = node.props.children;
    return Array.isArray(children)
      ? cloneElement(node, undefined, ...children.map((child) => restoreValues(child, texts)))
      : cloneElement(node, undefined, restoreValues(children, texts));
  }
  return node;
}

export function TaggedText({ i18nKey, values, components, count }: TaggedTextProps): ReactNode {
  // The hook ties the text to the active language and re-renders on a switch.
  const { t, i18n } = useTranslation();
  const texts: string[] = [];
  const masked: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(values ?? {})) {
    if (name === 'count' && typeof value === 'number') {
      masked[name] = value;
      continue;
    }
    masked[name] = markerStart + texts.length + markerEnd;
    texts.push(value === null || value === undefined ? '' : String(value));
  }
  const nodes = Trans({ i18nKey, values: masked, components, count, t, i18n }) as ReactNode;
  return <>{restoreValues(nodes, texts)}</>;
}
