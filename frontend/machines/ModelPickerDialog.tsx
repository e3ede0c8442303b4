import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import { ModelLibrary, type ModelId } from './ModelLibrary';
import './machines.css';

// The model library in a modal dialog: Escape, a click on the backdrop and
// the close button close it without a choice.
export function ModelPickerDialog({
  onClose,
  onSelected,
}: {
  onClose: () => void;
  onSelected: (model: ModelId) => void;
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
      className="ocean-model-dialog"
      aria-label={t('dazaze.models_title')}
      data-testid="model-library-dialog"
      onCancel={(event) => {
        event.preventDefault();
        onClose();
      }}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="ocean-model-dialog-body">
        <button
          type="button"
          className="ocean-dialog-close"
          aria-label={t('common.close')}
          onClick={onClose}
        >
          <Icon name="x" size={19} />
        </button>
        <ModelLibrary onSelected={onSelected} />
      </div>
    </dialog>
  );
}
