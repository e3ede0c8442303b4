// How long ago a machine was last heard from, in the words of the machines
// page. Kept apart from the page so the boundaries can be checked directly.
import type { TFunction } from 'i18next';

// Halves round up, as people read "1.5 minutes" as two.
const round = (value: number) => Math.floor(value + 0.5);

export function lastSeenText(
  t: TFunction,
  lastSeen: number | null | undefined,
  nowSeconds: number = Date.now() / 1000,
): string {
  if (!lastSeen) return t('machines.never_seen');
  const n = Math.max(0, nowSeconds - lastSeen);
  if (n < 90) return t('inbox.rel_just_now');
  if (n < 3_600) return t('machines.min_ago', { n: round(n / 60) });
  if (n < 172_800) return t('machines.hours_ago', { n: round(n / 3_600) });
  return t('machines.days_ago', { n: round(n / 86_400) });
}
