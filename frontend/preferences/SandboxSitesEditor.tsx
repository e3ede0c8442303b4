// The dialog in which the user ticks the sites a sandbox may reach.
import { useEffect, useRef, useState } from 'react';
import type { TFunction } from 'i18next';
import { ModalFrame } from './sandboxPieces';
import { parseHostPort, siteLabel, type SiteGroup } from './sandboxModel';

function GroupBox({
  checked,
  mixed,
  label,
  onChange,
}: {
  checked: boolean;
  mixed: boolean;
  label: string;
  onChange: () => void;
}) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = mixed;
  }, [mixed]);
  return (
    <input
      ref={ref}
      type="checkbox"
      checked={checked}
      aria-checked={mixed ? 'mixed' : checked}
      aria-label={label}
      onChange={onChange}
    />
  );
}

export function SandboxSitesEditor({
  t,
  ticked: startTicked,
  catalogue,
  onCancel,
  onSave,
  error,
}: {
  t: TFunction;
  ticked: string[];
  catalogue: SiteGroup[];
  onCancel: () => void;
  // The editor closes itself only when this answers true (the server took
  // the list); until it answers, Save is busy.
  onSave: (hosts: string[]) => Promise<unknown> | void;
  error: string;
}) {
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const save = async (hosts: string[]) => {
    if (savingNow.current) return;
    savingNow.current = true;
    setSaving(true);
    try {
      await onSave(hosts);
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  };
  const catalogueHosts: string[] = [];
  for (const group of catalogue)
    for (const host of group.hosts ?? [])
      if (!catalogueHosts.includes(host)) catalogueHosts.push(host);
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(startTicked));
  const [ownHosts, setOwnHosts] = useState<string[]>(() =>
    startTicked.filter(
      (host, i) => !catalogueHosts.includes(host) && startTicked.indexOf(host) === i,
    ),
  );
  const [input, setInput] = useState('');
  const [bad, setBad] = useState(false);

  const groups: SiteGroup[] = [
    ...(ownHosts.length > 0 ? [{ group: 'added', hosts: ownHosts }] : []),
    ...catalogue,
  ];

  const toggleGroup = (hosts: string[]) => {
    const all = hosts.every((host) => ticked.has(host));
    const next = new Set(ticked);
    for (const host of hosts) {
      if (all) next.delete(host);
      else next.add(host);
    }
    setTicked(next);
  };
  const toggleHost = (host: string) => {
    const next = new Set(ticked);
    if (next.has(host)) next.delete(host);
    else next.add(host);
    setTicked(next);
  };
  const removeOwn = (host: string) => {
    setOwnHosts(ownHosts.filter((h) => h !== host));
    const next = new Set(ticked);
    next.delete(host);
    setTicked(next);
  };
  const add = () => {
    const host = parseHostPort(input);
    if (!host) {
      setBad(true);
      return;
    }
    setBad(false);
    setInput('');
    if (!catalogueHosts.includes(host) && !ownHosts.includes(host))
      setOwnHosts([...ownHosts, host]);
    setTicked(new Set(ticked).add(host));
  };

  const allowed = [
    ...catalogueHosts,
    ...ownHosts.filter((h) => !catalogueHosts.includes(h)),
  ].filter((host) => ticked.has(host));

  return (
    <ModalFrame wide label={t('settingsx.sandbox.sites_title')}>
      <h2 className="sbx-dialog-title">{t('settingsx.sandbox.sites_title')}</h2>
      <p className="sbx-text">{t('settingsx.sandbox.sites_intro')}</p>
      <div className="sbx-sites">
        {groups.map((group) => {
          const on = group.hosts.filter((host) => ticked.has(host)).length;
          const label = t(`settingsx.sandbox.site_group_${group.group}`, {
            defaultValue: group.group,
          });
          return (
            <div key={group.group} className="sbx-site-group" data-group={group.group}>
              <label className="sbx-site-head">
                <GroupBox
                  checked={group.hosts.length > 0 && on === group.hosts.length}
                  mixed={on > 0 && on < group.hosts.length}
                  label={label}
                  onChange={() => toggleGroup(group.hosts)}
                />
                <span className="sbx-title">{label}</span>
                <span className="sbx-count">
                  {t('settingsx.sandbox.sites_count', { on, total: group.hosts.length })}
                </span>
              </label>
              {group.hosts.map((host) => (
                <div key={host} className="sbx-site-row">
                  <label>
                    <input
                      type="checkbox"
                      checked={ticked.has(host)}
                      onChange={() => toggleHost(host)}
                    />
                    <span className="sbx-mono">{siteLabel(host)}</span>
                  </label>
                  {group.group === 'added' && (
                    <button type="button" className="sbx-link" onClick={() => removeOwn(host)}>
                      {t('settingsx.sandbox.remove')}
                    </button>
                  )}
                </div>
              ))}
            </div>
          );
        })}
      </div>
      <div className="sbx-site-add">
        <input
          className={`sbx-input sbx-mono${bad ? ' bad' : ''}`}
          value={input}
          placeholder={t('settingsx.sandbox.sites_placeholder')}
          aria-invalid={bad}
          aria-label={t('settingsx.sandbox.sites_placeholder')}
          spellCheck={false}
          onChange={(event) => {
            setInput(event.target.value);
            setBad(false);
          }}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              add();
            }
          }}
        />
        <button type="button" className="sbx-button" disabled={input.trim() === ''} onClick={add}>
          {t('settingsx.sandbox.add_button')}
        </button>
      </div>
      {bad && <p className="sbx-danger">{t('settingsx.sandbox.sites_bad')}</p>}
      {error && (
        <p className="sbx-danger" role="alert">
          {error}
        </p>
      )}
      <div className="sbx-dialog-foot">
        <span className="sbx-note">
          {t('settingsx.sandbox.sites_total', { count: allowed.length })}
        </span>
        <button type="button" className="sbx-button" onClick={onCancel}>
          {t('settingsx.sandbox.cancel')}
        </button>
        <button
          type="button"
          className="sbx-button primary"
          disabled={saving}
          onClick={() => void save(allowed)}
        >
          {t('settingsx.sandbox.save')}
        </button>
      </div>
    </ModalFrame>
  );
}
