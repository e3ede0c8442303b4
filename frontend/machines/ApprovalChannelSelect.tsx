// Where the sessions of a machine (or of this computer) send their approval
// requests: inside the app, or a Slack channel the machine has seen lately.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  fetchInboxRouting,
  fetchRecentChannels,
  isObject,
  setInboxRoutingBinding,
} from '../shell/api';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';

const slackPrefix = 'slack:';

interface ChannelOption {
  value: string;
  label: string;
}

/** The select's value from the routing bindings: the Slack binding's target, else in-app. */
export function approvalValue(bindings: unknown[]): string {
  const binding = bindings.find((b) => isObject(b) && b.name === 'slack');
  if (!isObject(binding) || !binding.channel) return '';
  return `${slackPrefix}${typeof binding.target === 'string' ? binding.target : ''}`;
}

function channelOptions(channels: unknown[]): ChannelOption[] {
  return channels.flatMap((entry) => {
    if (!isObject(entry) || typeof entry.channel !== 'string') return [];
    if (!entry.channel.startsWith(slackPrefix)) return [];
    const name = typeof entry.name === 'string' && entry.name ? `#${entry.name}` : entry.channel;
    return [{ value: entry.channel, label: name }];
  });
}

export function ApprovalChannelSelect({ machine }: { machine?: string | null }) {
  const { t } = useTranslation();
  const [value, setValue] = useState('');
  const [options, setOptions] = useState<ChannelOption[]>([]);

  const load = useCallback(async () => {
    const [bindings, channels] = await Promise.all([
      fetchInboxRouting(machine).catch(() => null),
      fetchRecentChannels(machine).catch(() => null),
    ]);
    if (bindings) setValue(approvalValue(bindings));
    if (channels) setOptions(channelOptions(channels));
  }, [machine]);

  useEffect(() => {
    void load();
  }, [load]);

  // A refused or dropped choice is said beside the select, which then shows
  // the route the server kept; while one is sent the select waits.
  const write = useWrite();
  const choose = async (next: string) => {
    setValue(next);
    await write.run(
      () =>
        next
          ? setInboxRoutingBinding('slack', 'slack', next.slice(slackPrefix.length), machine)
          : setInboxRoutingBinding('slack', null, '', machine),
      t('outcome.write_failed'),
    );
    await load();
  };

  const listed = options.some((o) => o.value === value);
  return (
    <span
      className="approval-channel"
      // The select sits inside clickable rows; its clicks and keys stay here.
      onClick={(event) => event.stopPropagation()}
      onKeyDown={(event) => event.stopPropagation()}
    >
      <span className="approval-channel-label" title={t('machines.connectors.approvals_title')}>
        {t('machines.connectors.approvals_arrow')}
      </span>
      <select
        data-testid="remote-approvals-slack"
        aria-label={t('machines.connectors.approvals_title')}
        className="approval-channel-select"
        value={value}
        disabled={write.busy}
        onChange={(event) => void choose(event.target.value)}
      >
        <option value="">{t('machines.connectors.in_app')}</option>
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
        {value && !listed && <option value={value}>{value}</option>}
      </select>
      <WriteError write={write} />
    </span>
  );
}
