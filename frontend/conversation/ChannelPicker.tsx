// A field for a channel address with suggestions: the recent channels that
// match and, for a plain name, a search of the connected Slack workspaces.
import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchConnectors, searchSlackChannels, isObject, type JsonObject } from '../shell/api';
import { Icon } from '../shell/icons';
import './channelPicker.css';
import { textOf as text } from '../shell/api/read';

export interface RecentChannel {
  channel?: string;
  name?: string;
  last_text?: string;
  last_from?: string;
}

export interface SlackWorkspace {
  teamId: string;
  account: string;
}

interface SearchResult {
  address: string;
  name: string;
  workspace?: string;
  isPrivate: boolean;
  isMember: boolean;
}

export const searchDelayMs = 250;
export const maxSearchResults = 12;

export async function slackWorkspaces(machineId?: string | null): Promise<SlackWorkspace[]> {
  try {
    const connectors = await fetchConnectors(machineId);
    const slack = connectors.find((c) => c.name === 'slack' && c.connected === true);
    if (!slack) return [];
    if (slack.mode === 'relay')
      return (Array.isArray(slack.workspaces) ? slack.workspaces : [])
        .filter(isObject)
        .map((w) => ({
          teamId: text(w.team_id),
          account: text(w.account) || text(w.team_id),
        }))
        .filter((w) => w.teamId);
    return [{ teamId: 'default', account: text(slack.account) || 'workspace' }];
  } catch {
    return [];
  }
}

export function searchQuery(value: string): string {
  const trimmed = value.trim();
  return trimmed.startsWith('#') ? trimmed.slice(1) : trimmed;
}

export function recentMatches(recent: readonly RecentChannel[], value: string): RecentChannel[] {
  const needle = value.trim().toLowerCase();
  return recent.filter(
    (r) =>
      text(r.channel) &&
      (!needle ||
        [r.channel, r.name, r.last_text].some((field) =>
          text(field).toLowerCase().includes(needle),
        )),
  );
}

export function ChannelPicker({
  value,
  onChange,
  recent,
  onSubmit,
  onPickName,
  machineId,
  label,
}: {
  value: string;
  onChange: (value: string) => void;
  recent: readonly RecentChannel[];
  onSubmit?: () => void;
  onPickName?: (address: string, name: string, workspace?: string) => void;
  machineId?: string | null;
  // The field's accessible name, where a form names it otherwise.
  label?: string;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [focused, setFocused] = useState(false);
  const [workspaces, setWorkspaces] = useState<SlackWorkspace[] | null>(null);
  const [results, setResults] = useState<SearchResult[]>([]);
  const [searching, setSearching] = useState(false);
  const [picked, setPicked] = useState<Record<string, string>>({});
  const box = useRef<HTMLDivElement>(null);
  const listId = useId();
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open || workspaces !== null) return;
    let live = true;
    void slackWorkspaces(machineId).then((list) => live && setWorkspaces(list));
    return () => {
      live = false;
    };
  }, [open, workspaces, machineId]);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent | MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const query = searchQuery(value);
  const list = workspaces ?? [];
  const canSearch = open && list.length > 0 && query !== '' && !/[:/]/.test(query);
  useEffect(() => {
    setResults([]);
    if (!canSearch) {
      setSearching(false);
      return;
    }
    let live = true;
    setSearching(true);
    const timer = window.setTimeout(() => {
      void Promise.all(
        list.map(async (workspace) => {
          try {
            const answer = await searchSlackChannels(workspace.teamId, query, machineId);
            if (answer.ok === false || !Array.isArray(answer.channels)) return [];
            return answer.channels.filter(isObject).map((channel: JsonObject): SearchResult => ({
              address:
                workspace.teamId === 'default'
                  ? `slack:${text(channel.id)}`
                  : `slack:${workspace.teamId}/${text(channel.id)}`,
              name: text(channel.name),
              workspace: list.length > 1 ? workspace.account : undefined,
              isPrivate: channel.is_private === true,
              isMember: channel.is_member === true,
            }));
          } catch {
            return [];
          }
        }),
      ).then((found) => {
        if (!live) return;
        setResults(found.flat().slice(0, maxSearchResults));
        setSearching(false);
      });
    }, searchDelayMs);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
    // The workspace list changes identity only when it is read.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- as said above
  }, [canSearch, query, workspaces, machineId]);

  const matches = open ? recentMatches(recent, value) : [];
  const matchAddresses = new Set(matches.map((m) => text(m.channel)));
  const shownResults = results.filter((r) => !matchAddresses.has(r.address));
  const listShown = open && (matches.length > 0 || shownResults.length > 0 || searching);

  const knownName =
    picked[value] ||
    text(recent.find((r) => r.channel === value)?.name) ||
    results.find((r) => r.address === value)?.name ||
    '';
  const shown = !focused && value && knownName ? `#${knownName}` : value;

  // The suggestion the arrow keys have reached, in list order (recent
  // matches, then search results); -1 when none is.
  const choices = [
    ...matches.map((r) => ({ address: text(r.channel), name: text(r.name), workspace: undefined })),
    ...shownResults.map((r) => ({ address: r.address, name: r.name, workspace: r.workspace })),
  ];
  const [active, setActive] = useState(-1);
  const activeIndex = listShown && active < choices.length ? active : -1;
  useEffect(() => setActive(-1), [open, value]);
  const optionId = (index: number) => `${listId}-${index}`;

  const pick = (address: string, name: string, workspace?: string) => {
    onChange(address);
    if (name) setPicked((current) => ({ ...current, [address]: name }));
    onPickName?.(address, name, workspace);
    setOpen(false);
    input.current?.blur();
  };

  return (
    <div className="channel-picker" ref={box}>
      <input
        ref={input}
        type="text"
        value={shown}
        title={value}
        spellCheck={false}
        placeholder={t('inbox.channel_picker_placeholder')}
        aria-label={label ?? t('inbox.channel_picker_placeholder')}
        onFocus={() => {
          setFocused(true);
          setOpen(true);
        }}
        onBlur={() => setFocused(false)}
        onChange={(event) => {
          onChange(event.target.value);
          setOpen(true);
        }}
        role="combobox"
        aria-autocomplete="list"
        aria-expanded={listShown}
        aria-controls={listShown ? listId : undefined}
        aria-activedescendant={activeIndex >= 0 ? optionId(activeIndex) : undefined}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            if (!open) {
              setOpen(true);
              return;
            }
            if (choices.length === 0) return;
            const step = event.key === 'ArrowDown' ? 1 : -1;
            setActive((at) =>
              at < 0 && step < 0
                ? choices.length - 1
                : (at + step + choices.length) % choices.length,
            );
            return;
          }
          if (event.key === 'Escape' && listShown) {
            // The list closes; the dialog or page around the field stays.
            event.preventDefault();
            setOpen(false);
          }
          if (event.key === 'Enter') {
            event.preventDefault();
            const chosen = activeIndex >= 0 ? choices[activeIndex] : null;
            if (chosen) {
              pick(chosen.address, chosen.name, chosen.workspace);
              return;
            }
            setOpen(false);
            onSubmit?.();
          }
        }}
      />
      {listShown && (
        <ul className="channel-suggestions" role="listbox" id={listId}>
          {matches.map((r, index) => (
            <li
              key={`r-${text(r.channel)}`}
              id={optionId(index)}
              role="option"
              aria-selected={index === activeIndex || (activeIndex < 0 && r.channel === value)}
              className={index === activeIndex ? 'active' : undefined}
              onMouseDown={(event) => {
                event.preventDefault();
                pick(text(r.channel), text(r.name));
              }}
            >
              <span>{r.name ? `#${r.name}` : r.channel}</span>
              {r.name ? <small className="channel-address">{r.channel}</small> : null}
              {r.last_text ? (
                <small className="channel-last">
                  {r.last_from ? `${r.last_from}: ` : ''}
                  {r.last_text}
                </small>
              ) : null}
            </li>
          ))}
          {searching && shownResults.length === 0 && (
            <li className="channel-searching" aria-disabled="true">
              {t('inbox.searching_channels')}
            </li>
          )}
          {shownResults.map((r, at) => (
            <li
              key={`s-${r.address}`}
              id={optionId(matches.length + at)}
              role="option"
              aria-selected={
                matches.length + at === activeIndex || (activeIndex < 0 && r.address === value)
              }
              className={matches.length + at === activeIndex ? 'active' : undefined}
              onMouseDown={(event) => {
                event.preventDefault();
                pick(r.address, r.name, r.workspace);
              }}
            >
              <span>
                {r.isPrivate ? (
                  <>
                    <Icon name="shield" size={11} />{' '}
                  </>
                ) : (
                  '#'
                )}
                {r.name}
              </span>
              {r.workspace ? <small className="channel-address">{r.workspace}</small> : null}
              {!r.isMember ? (
                <small className="channel-last">{t('inbox.invite_to_listen')}</small>
              ) : null}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
