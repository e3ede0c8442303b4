// Texts that the server client itself hands to the views. They go through
// the page's translation tables once those are loaded, with the English text
// as the fallback.
import i18next from 'i18next';

export function translate(
  key: string,
  english: string,
  values: Record<string, string> = {},
): string {
  if (i18next.isInitialized) {
    const text = i18next.t(key, { ...values, defaultValue: english });
    if (typeof text === 'string' && text && text !== key) return text;
  }
  return english.replace(/\{\{(\w+)\}\}/g, (_, name: string) => values[name] ?? '');
}
