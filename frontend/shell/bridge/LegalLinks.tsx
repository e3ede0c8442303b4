import { useTranslation } from 'react-i18next';
import { openExternal } from './openExternal';

// The maker's legal documents; a built-in address, not a setting, because the
// documents belong to the product rather than to the installation.
export const legalSiteBase = 'https://legal.tavrel.example';

export function legalUrl(language: string, document: 'privacy' | 'terms'): string {
  const base =
    language === 'en' || language === '' ? legalSiteBase : `${legalSiteBase}/${language}`;
  return `${base}/${document}`;
}

export function LegalLinks({ language }: { language?: string }) {
  const { t, i18n } = useTranslation();
  const current = language ?? i18n.resolvedLanguage ?? i18n.language ?? 'en';
  return (
    <div className="dazaze-legal-links" role="group" aria-label={t('legal.documents')}>
      <button
        type="button"
        className="dazaze-text-button"
        onClick={() => void openExternal(legalUrl(current, 'privacy'))}
      >
        {t('legal.privacy')}
      </button>
      <button
        type="button"
        className="dazaze-text-button"
        onClick={() => void openExternal(legalUrl(current, 'terms'))}
      >
        {t('legal.terms')}
      </button>
    </div>
  );
}
