import { useCallback, useEffect, useState } from 'react';
import { readStored, writeStored } from '../storage';

export type TextSize = 'small' | 'default' | 'large';

export const textSizeKey = 'pellgrave-text-size';
export const textSizeChangedEvent = 'pellgrave:text-size';

// A choice that storage refused to keep still holds for this page's life.
let unsavedTextSize: TextSize | null = null;

export function readTextSize(): TextSize {
  if (unsavedTextSize) return unsavedTextSize;
  const stored = readStored(textSizeKey);
  return stored === 'small' || stored === 'large' ? stored : 'default';
}

export function applyTextSize(size: TextSize): void {
  const root = document.documentElement;
  if (size === 'small' || size === 'large') root.setAttribute('data-text-size', size);
  else root.removeAttribute('data-text-size');
}

export function setTextSize(size: TextSize): void {
  const saved = writeStored(textSizeKey, size === 'small' || size === 'large' ? size : null);
  unsavedTextSize = saved ? null : size;
  applyTextSize(size);
  window.dispatchEvent(new Event(textSizeChangedEvent));
}

// The text size never follows the system; it is applied once at start.
export function initTextSize(): void {
  applyTextSize(readTextSize());
}

export function useTextSize(): { textSize: TextSize; setTextSize: (size: TextSize) => void } {
  const [size, setCurrent] = useState<TextSize>(readTextSize);
  useEffect(() => {
    const refresh = () => setCurrent(readTextSize());
    refresh();
    window.addEventListener(textSizeChangedEvent, refresh);
    return () => window.removeEventListener(textSizeChangedEvent, refresh);
  }, []);
  const choose = useCallback((next: TextSize) => setTextSize(next), []);
  return { textSize: size, setTextSize: choose };
}
