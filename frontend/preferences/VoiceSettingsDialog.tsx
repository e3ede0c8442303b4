import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import { Dialog } from '../shell/layers/Dialog';
import { VoiceSettings } from './VoiceSettings';

// The voice settings as a modal dialog over the page, opened by the composer
// when voice input is not ready yet. Closing it leaves a running download or
// test recording to the host.
export function VoiceSettingsDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const close = useRef<HTMLButtonElement>(null);
  return (
    <Dialog
      className="ocean-voice-dialog"
      label={t('settings.tab.voice')}
      initialFocus={close}
      onClose={onClose}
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
    </Dialog>
  );
}
