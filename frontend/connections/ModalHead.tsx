import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

// The head of a connection dialog: the app's badge, the heading and the close
// button.
export function ModalHead({
  badge,
  heading,
  onClose,
}: {
  badge: ReactNode;
  heading: string;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="conn-modal-head">
      {badge}
      <h2>{heading}</h2>
      <button
        type="button"
        className="conn-x"
        title={t('modal.close')}
        aria-label={t('modal.close')}
        onClick={onClose}
      >
        ×
      </button>
    </div>
  );
}
