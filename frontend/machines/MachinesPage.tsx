// The machines page: this computer, the remote computers that joined it,
// the cloud sandboxes of the hosted dashboard and the machines of the cloud
// organisation, with rename, remove, enrolment and device approval.
import { usePoll } from '../shell/usePoll';
import { useWrite } from '../shell/useWrite';
import { useNewestRead } from '../shell/useNewestRead';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  shownError,
  answerFailure,
  createSandbox,
  deleteSandbox,
  notifyMachinesChanged,
  readCloudMachines,
  fetchMachinePersonas,
  fetchMachines,
  fetchSandboxes,
  isObject,
  isWalletEnabled,
  removeMachine,
  renameMachine,
  type CloudMachines,
  type Machine,
} from '../shell/api';
import { isHostedDashboard, isKeyPushAllowed } from '../shell/hosted';
import { Icon, PageHeading } from '../shell/icons';
import { clearApproveRoute, getApproveCode } from '../shell/routes';
import { AddMachine } from './AddMachine';
import { ApproveMachine } from './ApproveMachine';
import { lastSeenText } from './lastSeen';
import { MachineKeysCard } from './MachineKeysCard';
import './machinesPage.css';
import { useMountedRef } from '../shell/useMountedRef';
import { textOf as text } from '../shell/api/read';

export const busyRefreshMs = 3_000;
export const idleRefreshMs = 15_000;

interface Sandbox {
  id: string;
  name?: string;
  phase?: string;
  error?: string;
  mine?: boolean;
  owner?: string;
  machine_id?: string;
}

type Panel = { kind: 'none' } | { kind: 'add' } | { kind: 'approve'; code: string };

function listIn(answer: unknown, key: string): unknown[] | null {
  if (!isObject(answer)) return null;
  const list = answer[key];
  if (list === undefined || list === null) return [];
  return Array.isArray(list) ? list : null;
}

// A failure's text by the request layer's rule, or null for a success.
function errorOf(answer: unknown, fallback: string): string | null {
  return answerFailure(answer, fallback);
}

export function MachinesPage() {
  const { t, i18n } = useTranslation();
  const hosted = isHostedDashboard();
  const [machines, setMachines] = useState<Machine[]>([]);
  const [arrived, setArrived] = useState(false);
  // The last read of the list failed: the computers shown (none before the
  // first answer) may not be all there are.
  const [listFailed, setListFailed] = useState(false);
  const [sandboxes, setSandboxes] = useState<Sandbox[]>([]);
  const [cap, setCap] = useState(0);
  const [used, setUsed] = useState(0);
  const [cloud, setCloud] = useState<CloudMachines>({ session: 'signed_out', machines: [] });
  const [internal, setInternal] = useState(false);
  const [panel, setPanel] = useState<Panel>(() => {
    const code = getApproveCode();
    return code ? { kind: 'approve', code } : { kind: 'none' };
  });
  const [keysFor, setKeysFor] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const idsText = useRef<string | null>(null);
  const mounted = useMountedRef();

  useEffect(() => {
    // The approval address is taken once; the page's own address is kept.
    if (getApproveCode()) clearApproveRoute();
    fetchMachinePersonas().then(
      (answer) => mounted.current && setInternal(answer.internal),
      () => {},
    );
    return () => {};
  }, [mounted]);

  // The poll and the read after an operation may overlap: only the newest
  // read is shown, so a poll asked before a rename or a removal never shows
  // the old name or the removed machine again.
  const beginRead = useNewestRead();
  const refresh = useCallback(async () => {
    const newest = beginRead();
    const live = () => mounted.current && newest();
    try {
      const answer = await fetchMachines();
      // An answer without a list that names a reason is a failure, not an
      // empty list.
      const refused = isObject(answer) && !('machines' in answer) && errorOf(answer, '') !== null;
      const list = refused ? null : listIn(answer, 'machines');
      if (!live()) return;
      setListFailed(list === null);
      if (list) {
        const taken = list.filter(isObject) as Machine[];
        setMachines(taken);
        setArrived(true);
        const ids = taken
          .map((m) => String(m.id))
          .sort()
          .join(',');
        const next = ids || '-';
        if (idsText.current !== null && idsText.current !== next) {
          notifyMachinesChanged();
        }
        idsText.current = next;
      }
    } catch {
      // A failed list keeps the last one, and says so.
      if (live()) setListFailed(true);
    }
    if (hosted) {
      const answer = await fetchSandboxes();
      if (!live()) return;
      setSandboxes(answer.sandboxes.filter(isObject) as unknown as Sandbox[]);
      setCap(answer.cap);
      setUsed(answer.used);
    } else if (internal) {
      // A failed poll keeps the cloud machines last shown; a real answer
      // that the account is signed out still hides them.
      const answer = await readCloudMachines().catch(() => null);
      if (live() && answer) setCloud(answer);
    }
  }, [hosted, internal, mounted, beginRead]);

  const busy = sandboxes.some((s) => s.phase === 'provisioning' || s.phase === 'joining');
  usePoll(refresh, busy ? busyRefreshMs : idleRefreshMs, true, { restartKey: refresh });

  // Runs an operation, shows its failure (or clears the last one) and
  // refreshes the lists either way. Answers whether the server took it. An
  // operation is busy, by its key, from the click until it is answered: a
  // second click on it sends nothing.
  const operations = useWrite();
  const operate = async (run: () => Promise<unknown>, key: string): Promise<boolean> => {
    let done = false;
    await operations.run(
      async () => {
        let failure: string | null;
        try {
          failure = errorOf(await run(), t('outcome.write_failed'));
        } catch (problem) {
          failure = shownError(problem, t('outcome.write_failed'));
        }
        if (!mounted.current) return;
        setError(failure);
        await refresh();
        done = failure === null;
      },
      t('outcome.write_failed'),
      { key },
    );
    return done;
  };

  const sandboxOf = (machine: Machine): Sandbox | null =>
    machine.provenance === 'fly'
      ? (sandboxes.find((s) => s.id === machine.provenance_ref) ?? null)
      : null;

  const deleteSandboxAsked = (sandbox: Sandbox) => {
    const key = `sandbox:${sandbox.id}`;
    if (operations.isBusy(key)) return;
    if (!window.confirm(t('machines.confirm_delete_sandbox', { name: sandbox.name ?? sandbox.id })))
      return;
    void operate(() => deleteSandbox(sandbox.id), key);
  };

  const remove = (machine: Machine) => {
    const sandbox = sandboxOf(machine);
    if (sandbox) {
      deleteSandboxAsked(sandbox);
      return;
    }
    const key = `machine:${machine.id}`;
    if (operations.isBusy(key)) return;
    if (!window.confirm(t('machines.confirm_remove', { name: machine.name ?? machine.id }))) return;
    void operate(() => removeMachine(machine.id), key);
  };
  const removing = (machine: Machine) => {
    const sandbox = sandboxOf(machine);
    return operations.isBusy(sandbox ? `sandbox:${sandbox.id}` : `machine:${machine.id}`);
  };

  // The rename in progress, also kept outside the state: the input's blur
  // can follow an Enter or Escape that already ended it, and must then do
  // nothing rather than save again (or save a cancelled name).
  const renameRef = useRef<{ id: string; text: string } | null>(null);
  const editRename = (next: { id: string; text: string } | null) => {
    renameRef.current = next;
    setRenaming(next);
  };
  // The editor stays, with what was typed, until the server took the name:
  // a refused rename opens it again with the typed text and the reason.
  const [savingRename, setSavingRename] = useState<{ id: string; text: string } | null>(null);
  const saveRename = () => {
    const current = renameRef.current;
    if (!current) return;
    const { id, text: typed } = current;
    const name = typed.trim();
    if (!name) {
      editRename(null);
      return;
    }
    renameRef.current = null;
    setSavingRename(current);
    void operate(() => renameMachine(id, name), `rename:${id}`).then((done) => {
      if (!mounted.current) return;
      setSavingRename(null);
      editRename(done ? null : current);
    });
  };

  const createNewSandbox = () => operate(() => createSandbox(), 'create');
  const creating = operations.isBusy('create');

  const keysOffered = !isWalletEnabled() && isKeyPushAllowed();
  const joinedDate = (seconds: unknown) =>
    typeof seconds === 'number' && seconds > 0
      ? new Date(seconds * 1000).toLocaleDateString(i18n.language, {
          month: 'short',
          day: 'numeric',
        })
      : '';

  const machineRow = (machine: Machine) => {
    const fly = machine.provenance === 'fly';
    const phase = sandboxOf(machine)?.phase;
    const dot = machine.connected ? 'is-ok' : phase === 'asleep' ? 'is-accent' : 'is-faint';
    const state = machine.connected
      ? t('machines.online')
      : phase === 'asleep'
        ? t('machines.asleep')
        : t('machines.last_seen', { ago: lastSeenText(t, machine.last_seen) });
    const version = text(machine.app_version);
    const date = joinedDate(machine.created_at);
    const fingerprint = text(machine.fingerprint);
    const isCloud = machine.origin === 'cloud';
    return (
      <li key={machine.id} className="machines-row" data-testid="machine-row" data-id={machine.id}>
        <span className="machines-row-icon" aria-hidden="true">
          {fly ? '☁' : '⌂'}
        </span>
        <div className="machines-row-main">
          {savingRename?.id === machine.id ? (
            <input
              className="machines-rename"
              aria-label={t('sidebar.rename')}
              aria-busy="true"
              readOnly
              value={savingRename.text}
            />
          ) : renaming?.id === machine.id ? (
            <input
              className="machines-rename"
              autoFocus
              aria-label={t('sidebar.rename')}
              value={renaming.text}
              onChange={(event) => editRename({ id: machine.id, text: event.target.value })}
              onBlur={saveRename}
              onKeyDown={(event) => {
                if (event.key === 'Enter') saveRename();
                if (event.key === 'Escape') {
                  // The key undoes the rename only; the page's layers stay.
                  event.preventDefault();
                  editRename(null);
                }
              }}
            />
          ) : (
            <div className="machines-row-name">
              <bdi>{machine.name ?? machine.id}</bdi>
              {fly && <span className="machines-tag">{t('machines.sandbox_tag')}</span>}
            </div>
          )}
          <div className="machines-row-state text-muted">
            <span className={`machines-dot ${dot}`} aria-hidden="true" />
            {state}
            {version && ` · v${version}`}
            {date && ` · ${t('machines.joined', { date })}`}
            {fingerprint && (
              <>
                {' · '}
                <span className="mono">{`${fingerprint.slice(0, 8)}…`}</span>
              </>
            )}
          </div>
        </div>
        <div className="machines-row-actions">
          {keysOffered && !isCloud && (
            <button
              type="button"
              onClick={() => setKeysFor((open) => (open === machine.id ? null : machine.id))}
            >
              {t('machines.keys_action')}
            </button>
          )}
          <button
            type="button"
            onClick={() => editRename({ id: machine.id, text: machine.name ?? '' })}
          >
            {t('sidebar.rename')}
          </button>
          <button
            type="button"
            disabled={removing(machine)}
            aria-busy={removing(machine)}
            onClick={() => remove(machine)}
          >
            {t('common.remove')}
          </button>
        </div>
      </li>
    );
  };

  const sandboxRow = (sandbox: Sandbox) => {
    const phase = sandbox.phase;
    let state;
    if (phase === 'provisioning' || phase === 'joining') {
      state = (
        <>
          <span className="machines-dot is-pulsing" aria-hidden="true" />
          {t(
            phase === 'provisioning' ? 'machines.sandbox_provisioning' : 'machines.sandbox_joining',
          )}
        </>
      );
    } else if (phase === 'stuck') {
      state = (
        <>
          <span className="machines-dot is-faint" aria-hidden="true" />
          {t('machines.sandbox_stuck')}
        </>
      );
    } else if (phase === 'failed') {
      state = (
        <span className="machines-error">
          {t('machines.sandbox_failed', { error: sandbox.error || t('machines.unknown_error') })}
        </span>
      );
    }
    return (
      <li key={`sandbox:${sandbox.id}`} className="machines-row" data-testid="sandbox-row">
        <span className="machines-row-icon" aria-hidden="true">
          ☁
        </span>
        <div className="machines-row-main">
          <div className="machines-row-name">
            <bdi>{sandbox.name ?? sandbox.id}</bdi>
            <span className="machines-tag">{t('machines.sandbox_tag')}</span>
          </div>
          <div className="machines-row-state text-muted">
            {state}
            {!sandbox.mine && sandbox.owner && ` · ${sandbox.owner}`}
          </div>
        </div>
        {(phase === 'stuck' || phase === 'failed') && (
          <div className="machines-row-actions is-shown">
            <button
              type="button"
              disabled={operations.isBusy(`sandbox:${sandbox.id}`)}
              aria-busy={operations.isBusy(`sandbox:${sandbox.id}`)}
              onClick={() => deleteSandboxAsked(sandbox)}
            >
              {t('sidebar.delete')}
            </button>
          </div>
        )}
      </li>
    );
  };

  const machineIds = new Set(machines.map((m) => m.id));
  const waitingSandboxes = sandboxes.filter((s) => !s.machine_id || !machineIds.has(s.machine_id));
  const keysMachine = keysFor ? (machines.find((m) => m.id === keysFor) ?? null) : null;
  const atCap = used >= cap;
  const closePanel = () => {
    setPanel({ kind: 'none' });
    void refresh();
  };
  const orgName = text(cloud.org && isObject(cloud.org) ? cloud.org.name : '');

  return (
    <div className="machines-page" data-testid="machines-page">
      <PageHeading title={t('machines.title')} subtitle={t('machines.sub')} />
      {error && (
        <p className="machines-error" role="alert">
          {error}
        </p>
      )}
      <ul className="machines-list">
        {!hosted && (
          <li className="machines-row" data-testid="this-computer">
            <span className="machines-row-icon" aria-hidden="true">
              <Icon name="monitor" size={16} />
            </span>
            <div className="machines-row-main">
              <div className="machines-row-name">{t('machines.this_mac')}</div>
              <div className="machines-row-state text-muted">
                <span className="machines-dot is-ok" aria-hidden="true" />
                {t('machines.always_available')}
              </div>
            </div>
          </li>
        )}
        {machines.map(machineRow)}
        {hosted && waitingSandboxes.map(sandboxRow)}
      </ul>
      {listFailed && (
        <p className="machines-error" role="alert" data-testid="machines-list-failed">
          {t('outcome.load_failed')}
        </p>
      )}
      {keysMachine && <MachineKeysCard machine={keysMachine} onClose={() => setKeysFor(null)} />}
      {panel.kind === 'add' ? (
        <AddMachine
          knownIds={machines.map((m) => m.id)}
          hosted={hosted}
          onJoined={() => void refresh()}
          onClose={closePanel}
        />
      ) : panel.kind === 'approve' ? (
        <ApproveMachine
          initialCode={panel.code}
          onDecided={() => void refresh()}
          onClose={closePanel}
        />
      ) : (
        <div className="machines-buttons">
          {hosted && cap > 0 && (
            <button
              type="button"
              disabled={!arrived || creating || atCap}
              title={
                atCap
                  ? t('machines.sandbox_cap_title', { used, cap })
                  : t('machines.sandbox_create_title')
              }
              onClick={() => void createNewSandbox()}
            >
              <Icon name="plus" size={14} />
              {creating ? t('automations.creating') : t('machines.new_sandbox', { used, cap })}
            </button>
          )}
          <button type="button" disabled={!arrived} onClick={() => setPanel({ kind: 'add' })}>
            <Icon name="plus" size={14} />
            {t('machines.add_machine')}
          </button>
          <button
            type="button"
            disabled={!arrived}
            onClick={() => setPanel({ kind: 'approve', code: '' })}
          >
            <Icon name="shield" size={14} />
            {t('machines.approve_machine')}
          </button>
        </div>
      )}
      {!hosted && internal && cloud.session !== 'signed_out' && (
        <section className="machines-cloud" data-testid="cloud-machines">
          <h3 className="text-ui">
            {'Quillmarsh Cloud'}
            {orgName && ` · ${orgName}`}
          </h3>
          {cloud.session === 'expired' ? (
            <p className="text-muted">{t('machines.cloud_expired')}</p>
          ) : cloud.session === 'unreachable' ? (
            <p className="text-muted">{t('machines.cloud_unreachable')}</p>
          ) : cloud.machines.length === 0 ? (
            <p className="text-muted">{t('machines.cloud_empty')}</p>
          ) : (
            <ul className="machines-list">{cloud.machines.map(machineRow)}</ul>
          )}
        </section>
      )}
    </div>
  );
}
