import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';

// Chooses the session's model among those the server offers. (Connecting new
// local or online models is not part of this dialog yet.)
export function ModelPickerDialog({
  models,
  labels,
  current,
  onSelect,
  onClose,
}: {
  models: readonly string[];
  labels: Record<string, string>;
  current: string;
  onSelect: (model: string) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const dialog = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    const element = dialog.current;
    if (element && !element.open && typeof element.showModal === 'function') element.showModal();
    return () => {
      if (element?.open && typeof element.close === 'function') element.close();
    };
  }, []);
  return (
    <dialog
      ref={dialog}
      className="dazaze-model-picker"
      aria-label={t('composer.model.pick_or_configure')}
      data-testid="model-picker"
      onCancel={(event) => {
        event.preventDefault();
        onClose();
      }}
    >
      <button
        type="button"
        className="ocean-icon-button"
        aria-label={t('common.close')}
        onClick={onClose}
      >
        <Icon name="x" size={16} />
      </button>
      <h2>{t('composer.model.pick_or_configure')}</h2>
      <ul className="dazaze-page-list">
        {models.map((model) => (
          <li key={model}>
            <button
              type="button"
              className="btn btn-small"
              aria-pressed={model === current}
              onClick={() => onSelect(model)}
            >
              {labels[model] ?? model}
            </button>
          </li>
        ))}
      </ul>
    </dialog>
  );
}
