import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import { VoiceSettings } from './VoiceSettings';

// The voice settings as a modal dialog over the page, opened by the composer
// when voice input is not ready yet. Closing it leaves a running download or
// test recording to the host.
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
      <VoiceSettings />
    </dialog>
  );
}
