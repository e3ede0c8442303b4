// The translation layer of the page. Views translate with react-i18next's
// `useTranslation()` and `t('namespace.key', values)`; texts with inline tags
// go through `TaggedText`, which keeps placed values as plain text.

export {
  supportedLanguages,
  languageNames,
  languageKey,
  isSupportedLanguage,
  browserLanguages,
  matchLanguage,
  savedLanguage,
  initialLanguage,
  isRightToLeft,
  type LanguageCode,
} from './languages';
export { initI18n, setLanguage, currentLanguage, applyDocumentLanguage } from './i18n';
export { namespaceOrder, translationNamespaces, loadTranslationTable } from './tables';
export { TaggedText, type TaggedTextProps } from './TaggedText';
