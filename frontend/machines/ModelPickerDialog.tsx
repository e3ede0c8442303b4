import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import { Dialog } from '../shell/layers/Dialog';
import { ModelLibrary } from './ModelLibrary';
import type { ModelId } from './modelLibraryModel';
import './modelLibrary.css';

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
  return (
    <Dialog
      className="ocean-model-dialog"
      label={t('dazaze.models_title')}
      testId="model-library-dialog"
      onClose={onClose}
      closeOnBackdrop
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
    </Dialog>
  );
}
