import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';

// The voice settings as a dialog over the page, opened by the composer.
// (The voice model download, test and status are not part of it yet.)
export function VoiceSettingsDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const dialog = useRef<HTMLDialogElement>(null);
  const close = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const element = dialog.current;
    if (element && !element.open && typeof element.showModal === 'function') element.showModal();
    close.current?.focus();
    return () => {
      if (element?.open && typeof element.close === 'function') element.close();
    };
  }, []);
  return (
    <dialog
      ref={dialog}
      className="ocean-voice-dialog"
      aria-label={t('settings.tab.voice')}
      onCancel={(event) => {
        event.preventDefault();
        onClose();
      }}
    >
      <button
        ref={close}
        type="button"
        className="ocean-icon-button"
        aria-label={t('common.close')}
        onClick={onClose}
      >
        <Icon name="x" size={18} />
      </button>
      <h2>{t('settings.tab.voice')}</h2>
    </dialog>
  );
}
