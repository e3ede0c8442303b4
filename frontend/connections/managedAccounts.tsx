// The pieces the pages of cloud-managed accounts share (Gmail, Calendar and
// HubSpot): the add-account button, the page head, the account rows, the
// editor of a list of values and the page of accounts.
import { useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { connectManaged, type ApiAnswer } from '../shell/api';
import type { PanelProps } from './ConnectorDetail';
import { ConnectorBadge } from '../shell/icons';
import { ToolToggles } from './ToolToggles';
import { listOf, type CloudStatus, type Connector, type ConnectorAccount } from './model';
import { useListSaver, type ListSaver } from './useListSaver';
import { useSignInStart } from './useSignInStart';
import { useWrite } from '../shell/useWrite';
import './googlePanels.css';

// Only accounts that carry an address can be acted on, since the address is
// what every request names.
export function accountsOf(c: Connector): ConnectorAccount[] {
  return listOf<ConnectorAccount>(c.accounts).filter(
    (a) => typeof a === 'object' && a !== null && typeof a.email === 'string' && a.email !== '',
  );
}

// Only text values are shown and sent back, so a stray entry in a record
// never reaches the server again as something other than a name.
export function textsOf(value: unknown): string[] {
  return listOf<unknown>(value).filter((v): v is string => typeof v === 'string');
}

export function ManagedAddAccount({
  connector,
  paused,
  cloud,
  ns,
}: {
  connector: 'gmail' | 'google_calendar';
  paused: boolean;
  cloud: CloudStatus | null;
  ns: 'gmail' | 'calendar';
}) {
  const { t } = useTranslation();
  const signIn = useSignInStart(t('manage.could_not_start_managed'));
  const busy = signIn.busy;
  const signedIn = cloud?.signed_in === true;
  // The new account arrives with a later poll; the start follows the one
  // sign-in start rule.
  const add = () => void signIn.start(() => connectManaged(connector));
  let label = t(`${ns}.add_account`);
  if (paused) label = t(`${ns}.add_account_coming_soon`);
  else if (busy) label = t('cloud.check_browser');
  let tip: string | undefined;
  if (paused) tip = t(`${ns}.coming_soon_title`);
  else if (!signedIn) tip = t('cloud.sign_in_first');
  return (
    <span className="gp-add">
      <button
        type="button"
        className={`conn-pill conn-pill-accent${paused ? ' gp-dimmed' : ''}`}
        disabled={busy || !signedIn || paused}
        title={tip}
        onClick={add}
      >
        {label}
      </button>
      {signIn.error && (
        <span className="conn-error gp-note" role="alert">
          {signIn.error}
        </span>
      )}
    </span>
  );
}

export function PanelHead({
  c,
  title,
  status,
  action,
}: {
  c: Connector;
  title: string;
  status: string;
  action: ReactNode;
}) {
  return (
    <div className="conn-head">
      <ConnectorBadge connector={c} size={44} title={title} />
      <div className="conn-head-text">
        <h2>{title}</h2>
        <div className="conn-status">
          <span className="conn-dot" aria-hidden="true" /> {status}
        </div>
      </div>
      {action}
    </div>
  );
}

export function ManagedAccountRow({
  account,
  removeTitle,
  reauthText,
  makeDefault,
  disconnect,
  onChanged,
}: {
  account: ConnectorAccount;
  removeTitle: string;
  reauthText: string;
  makeDefault: (email: string) => Promise<ApiAnswer>;
  disconnect: (email: string) => Promise<ApiAnswer>;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const write = useWrite();
  const failed = t('outcome.write_failed');
  const email = account.email ?? '';
  const remove = () =>
    void write.run(() => disconnect(email), failed, { key: 'disconnect', after: onChanged });
  const choose = () =>
    void write.run(() => makeDefault(email), failed, { key: 'default', after: onChanged });
  const defaulting = write.isBusy('default');
  const busy = write.isBusy('disconnect');
  return (
    <div className="conn-row" data-account={email}>
      <span className="conn-row-main">
        {email}
        {write.error && (
          <span className="conn-error conn-line" role="alert">
            {write.error}
          </span>
        )}
      </span>
      {account.default === true && (
        <span className="conn-tag conn-tag-accent">{t('connector.default')}</span>
      )}
      {account.needs_reauth === true && (
        <span className="conn-tag conn-tag-warn">{reauthText}</span>
      )}
      {account.default !== true && (
        <button
          type="button"
          className="conn-pill conn-pill-outline"
          disabled={defaulting}
          aria-busy={defaulting}
          onClick={choose}
        >
          {t('connector.make_default')}
        </button>
      )}
      <button
        type="button"
        className="conn-x"
        title={removeTitle}
        aria-label={`${removeTitle} ${email}`}
        disabled={busy}
        aria-busy={busy}
        onClick={remove}
      >
        ×
      </button>
    </div>
  );
}

// Two values name the same entry when they differ only in letter case:
// addresses, domains, label names and property names are all matched that
// way, so a second spelling would only be a duplicate.
const sameValue = (a: string, b: string) => a.toLocaleLowerCase() === b.toLocaleLowerCase();

// A chip input: the values as removable chips and an input that appends
// the trimmed text on Enter or when it is left. The list shown is the one
// the saver holds, so edits made while a save runs are never lost, and a
// failed save keeps the list with a line that says so and offers a retry. A
// value already in the list is refused and stays in the input.
export function ValueEntry({
  placeholder,
  saver,
  mono = false,
  label,
}: {
  placeholder: string;
  saver: ListSaver;
  mono?: boolean;
  label: string;
}) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [duplicate, setDuplicate] = useState<string | null>(null);
  const values = saver.values;
  const commit = () => {
    const value = text.trim();
    if (!value) return;
    const existing = values.find((entry) => sameValue(entry, value));
    if (existing !== undefined) {
      setDuplicate(existing);
      return;
    }
    setDuplicate(null);
    setText('');
    saver.change([...values, value]);
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      commit();
    }
  };
  return (
    <span className="gp-entry">
      <span className="conn-chips gp-chips">
        {values.map((value, index) => (
          <span key={`${index}:${value}`} className={`gp-chip${mono ? ' gp-mono' : ''}`}>
            <span>{value}</span>
            <button
              type="button"
              className="conn-x"
              title={t('common.remove')}
              aria-label={`${t('common.remove')} ${value}`}
              onClick={() => saver.change(values.filter((_, at) => at !== index))}
            >
              ×
            </button>
          </span>
        ))}
        <input
          className="gp-input"
          aria-label={label}
          placeholder={placeholder}
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            setDuplicate(null);
          }}
          onKeyDown={onKey}
          onBlur={commit}
        />
      </span>
      {duplicate !== null && (
        <span className="conn-hint gp-note" role="status">
          {t('connector.value_listed', { value: duplicate })}
        </span>
      )}
      {saver.error !== null && (
        <span className="conn-error gp-note" role="alert">
          {saver.error
            ? t('connector.save_failed_reason', { reason: saver.error })
            : t('connector.save_failed')}{' '}
          <button type="button" className="conn-link" disabled={saver.saving} onClick={saver.retry}>
            {t('dazaze.retry')}
          </button>
        </span>
      )}
    </span>
  );
}

export function ValueListEditor({
  label,
  placeholder,
  values,
  onSave,
  onChanged,
  mono = false,
}: {
  label: string;
  placeholder: string;
  values: string[];
  onSave: (list: string[]) => Promise<unknown>;
  onChanged: () => void;
  mono?: boolean;
}) {
  const saver = useListSaver(values, onSave, onChanged);
  return (
    <div className="conn-row gp-list-row">
      <span className="gp-list-label">{label}</span>
      <ValueEntry label={label} placeholder={placeholder} saver={saver} mono={mono} />
    </div>
  );
}

// The page of an app whose connections are accounts of the cloud's mail and
// calendar services: its head with the add button, the accounts, what the
// app adds of its own, its tools and the foot line.
export function ManagedAccountsPage({
  c,
  cloud,
  onChanged,
  connector,
  ns,
  title,
  row: Row,
  children,
  foot,
}: Pick<PanelProps, 'c' | 'cloud' | 'onChanged'> & {
  connector: 'gmail' | 'google_calendar';
  ns: 'gmail' | 'calendar';
  title: string;
  row: (props: { account: ConnectorAccount; onChanged: () => void }) => ReactNode;
  children?: ReactNode;
  foot: string;
}) {
  const { t } = useTranslation();
  const accounts = accountsOf(c);
  return (
    <div className="conn-page">
      <PanelHead
        c={c}
        title={title}
        status={t('connector.account_count', { count: listOf(c.accounts).length })}
        action={
          <ManagedAddAccount
            connector={connector}
            ns={ns}
            paused={c.managed_paused === true}
            cloud={cloud}
          />
        }
      />
      {accounts.length > 0 && (
        <>
          <div className="conn-label">{t(`${ns}.accounts`)}</div>
          <div className="conn-card">
            {accounts.map((account) => (
              <Row key={account.email} account={account} onChanged={onChanged} />
            ))}
          </div>
        </>
      )}
      {children}
      <ToolToggles c={c} onChanged={onChanged} />
      <div className="conn-hint">{foot}</div>
    </div>
  );
}
