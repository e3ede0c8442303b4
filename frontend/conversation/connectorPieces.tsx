// The channel input of the access panel, with its suggestions; the connect
// form comes from the connected-apps views.
import { useTranslation } from 'react-i18next';
import { ChannelPicker as WorkChannelPicker } from '../work/ChannelPicker';

export interface RecentChannelRecord {
  channel?: string;
  name?: string;
  last_text?: string;
  last_from?: string;
}

// The channel field of the access panel is the work views' channel picker,
// named as the panel's form names it.
export function ChannelPicker(props: {
  value: string;
  onChange: (value: string) => void;
  recent: readonly RecentChannelRecord[];
  onSubmit: () => void;
  machineId?: string | null;
}) {
  const { t } = useTranslation();
  return <WorkChannelPicker {...props} label={t('access.add_channel')} />;
}
