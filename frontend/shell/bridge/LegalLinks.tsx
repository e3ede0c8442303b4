import { useTranslation } from 'react-i18next';
import { currentLanguage } from '../i18n';
import { openExternal } from './openExternal';

// The maker's legal-documents site: a built-in address, because the documents
// belong to the product rather than to an installation.
export const legalSiteBase = 'https://www.tavrel.com/legal';

export function legalUrl(language: string, document: 'privacy' | 'terms'): string {
  const base = language === 'en' ? legalSiteBase : `${legalSiteBase}/${language}`;
  return `${base}/${document}`;
}

export function LegalLinks() {
  // The hook re-renders the links when the language changes.
  const { t } = useTranslation();
  const language = currentLanguage();
  return (
    <div className="dazaze-legal-links" role="group" aria-label={t('legal.documents')}>
      <button
        type="button"
        className="dazaze-text-button"
        onClick={() => void openExternal(legalUrl(language, 'privacy'))}
      >
        {t('legal.privacy')}
      </button>
      <button
        type="button"
        className="dazaze-text-button"
        onClick={() => void openExternal(legalUrl(language, 'terms'))}
      >
        {t('legal.terms')}
      </button>
    </div>
  );
}
