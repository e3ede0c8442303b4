// The picker of people from a Slack workspace's directory, searched by name or
// handle and worked with the arrow keys.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { allowConnectorUser, searchSlackDirectory, type ApiAnswer } from '../shell/api';
import { useEscapeLayer } from '../shell/layers/escapeLayers';
import { errorText, listOf } from './model';
import './slack.css';
import { useMountedRef } from '../shell/useMountedRef';
import { useWrite } from '../shell/useWrite';

export interface DirectoryMember {
  id: string;
  name?: string;
  handle?: string;
  guest?: boolean;
}

function readMembers(value: unknown): DirectoryMember[] {
  return listOf<DirectoryMember>(value).filter(
    (m) => typeof m === 'object' && m !== null && typeof m.id === 'string',
  );
}

export function idTitle(id: string) {
  return `id ${id}`;
}

// Outside a browser window (tests without layout) the popup sits at the
// top left corner.
export function pickerPosition(
  button: { bottom: number; left: number },
  window: { width: number; height: number },
): { top: number; left: number } {
  return {
    top: Math.max(8, Math.min(button.bottom + 4, window.height - 296)),
    left: Math.min(button.left, window.width - 300),
  };
}

export function PersonPicker({
  teamId,
  chosen,
  onChanged,
  onPick,
  label,
}: {
  teamId: string | null;
  chosen: readonly string[];
  onChanged: () => void;
  onPick?: (member: DirectoryMember) => Promise<ApiAnswer>;
  label?: string;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<DirectoryMember[]>([]);
  const [error, setError] = useState('');
  const [position, setPosition] = useState({ top: 8, left: 0 });
  // The suggestion the arrow keys stand on (-1: none); Enter picks it.
  const [active, setActive] = useState(-1);
  const button = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const live = useMountedRef();

  const close = useCallback(() => setOpen(false), []);

  // The popup is a layer of the page: Escape closes it (and only it, when it
  // is the topmost layer) and gives the focus back to its button.
  useEscapeLayer(open, () => {
    close();
    button.current?.focus();
  });

  const toggle = () => {
    if (open) {
      close();
      return;
    }
    const box = button.current?.getBoundingClientRect();
    if (box) {
      setPosition(pickerPosition(box, { width: window.innerWidth, height: window.innerHeight }));
    }
    setOpen(true);
  };

  useLayoutEffect(() => {
    if (open) input.current?.focus();
  }, [open]);

  // The directory is asked 200 ms after the last change of the query; a
  // search that has not started yet is dropped when the query changes.
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => {
      searchSlackDirectory(teamId || 'default', query)
        .then((answer) => {
          if (!live.current) return;
          if (answer && answer.ok === true) {
            setResults(readMembers(answer.members));
            setError('');
          } else {
            setError(errorText(answer) || t('slack.directory_unavailable'));
          }
        })
        .catch(() => {
          if (live.current) setError(t('slack.directory_unavailable'));
        });
    }, 200);
    return () => clearTimeout(timer);
  }, [open, query, teamId, t, live]);

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (popup.current?.contains(target) || button.current?.contains(target))) return;
      close();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, close]);

  // A person is added once: a second press while the first is on its way
  // sends nothing.
  const adding = useWrite();
  const pick = (member: DirectoryMember) =>
    void adding
      .run(
        () =>
          onPick
            ? onPick(member)
            : allowConnectorUser('slack', member.id, teamId, member.name ?? null),
        t('misc.slack.add_person_failed'),
        { key: member.id },
      )
      .then((answer) => {
        if (!live.current || answer === null) return;
        setOpen(false);
        setQuery('');
        button.current?.focus();
        onChanged();
      });
  // A refused add is told in the list, in the place of a search's failure.
  const addError = adding.error;
  useEffect(() => {
    if (addError !== null) setError(addError);
  }, [addError]);

  const shown = results.filter((m) => !chosen.includes(m.id));
  const current = active >= 0 && active < shown.length ? active : -1;
  const optionId = (id: string) => `slack-pick-${teamId ?? 'default'}-${id}`;
  return (
    <>
      <button
        ref={button}
        type="button"
        className="slack-add-pill"
        title={t('slack.pick_from_directory')}
        aria-expanded={open}
        onClick={toggle}
      >
        {label ?? t('slack.add_person')}
      </button>
      {open && (
        <div
          ref={popup}
          className="slack-picker"
          role="dialog"
          aria-label={label ?? t('slack.add_person')}
          style={{ top: position.top, left: position.left, width: 288 }}
        >
          <input
            ref={input}
            type="text"
            className="slack-picker-input"
            placeholder={t('slack.type_a_name')}
            value={query}
            role="combobox"
            aria-expanded={shown.length > 0}
            aria-autocomplete="list"
            aria-activedescendant={current >= 0 ? optionId(shown[current].id) : undefined}
            onChange={(event) => {
              setQuery(event.target.value);
              setActive(-1);
            }}
            onKeyDown={(event) => {
              if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
                if (shown.length === 0) return;
                event.preventDefault();
                const step = event.key === 'ArrowDown' ? 1 : -1;
                setActive(
                  current < 0
                    ? step > 0
                      ? 0
                      : shown.length - 1
                    : (current + step + shown.length) % shown.length,
                );
              } else if (event.key === 'Enter' && current >= 0) {
                event.preventDefault();
                pick(shown[current]);
              }
            }}
          />
          <div className="slack-picker-list" role="listbox">
            {error ? (
              <div className="slack-warn" role="alert">
                {error}
              </div>
            ) : shown.length === 0 ? (
              <div className="conn-faint slack-picker-empty">{t('slack.no_matches')}</div>
            ) : (
              shown.map((m, index) => (
                <div
                  key={m.id}
                  id={optionId(m.id)}
                  role="option"
                  aria-selected={index === current}
                  aria-busy={adding.isBusy(m.id)}
                  className={index === current ? 'slack-picker-row active' : 'slack-picker-row'}
                  title={idTitle(m.id)}
                  // Picking on mouse-down happens before the input loses
                  // focus, so the popup is still there to take the press.
                  onMouseDown={(event) => {
                    event.preventDefault();
                    pick(m);
                  }}
                >
                  <span>{m.name || m.id}</span>
                  {m.handle && <span className="conn-faint"> @{m.handle}</span>}
                  {m.guest === true && <span className="slack-tag">{t('slack.guest')}</span>}
                </div>
              ))
            )}
          </div>
          <div className="conn-faint slack-picker-foot">{t('slack.directory_foot')}</div>
        </div>
      )}
    </>
  );
}
