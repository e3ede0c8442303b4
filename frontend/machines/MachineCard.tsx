// The card the machines page opens for adding or approving a machine: a
// titled head with a close button above the card's own body.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';

export function MachineCard({
  testId,
  title,
  onClose,
  children,
}: {
  testId: string;
  title: string;
  onClose: () => void;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <section className="machines-card" data-testid={testId}>
      <header className="machines-card-head">
        <h3 className="text-ui">{title}</h3>
        <button
          type="button"
          className="icon-button"
          aria-label={t('modal.close')}
          onClick={onClose}
        >
          <Icon name="x" size={14} />
        </button>
      </header>
      {children}
    </section>
  );
}
