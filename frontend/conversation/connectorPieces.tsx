// The channel input of the access panel, with its suggestions.
import { useTranslation } from 'react-i18next';
import { ChannelPicker } from './ChannelPicker';

export interface RecentChannelRecord {
  channel?: string;
  name?: string;
  last_text?: string;
  last_from?: string;
}

// The channel field of the access panel is the shared channel picker,
// named as the panel's form names it.
export function AccessChannelPicker(props: {
  value: string;
  onChange: (value: string) => void;
  recent: readonly RecentChannelRecord[];
  onSubmit: () => void;
  machineId?: string | null;
}) {
  const { t } = useTranslation();
  return <ChannelPicker {...props} label={t('access.add_channel')} />;
}
