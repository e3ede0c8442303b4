// The enrolment window: while it is open the local server accepts one new
// machine through a one-time join address. Opening the card arms the window,
// closing it disarms it, so a join address never outlives the card that
// shows it. The address is a secret: it appears only in the command box and
// is never written anywhere else.
import { useEffect, useRef, useState } from 'react';
import { Trans, useTranslation } from 'react-i18next';
import { TaggedText } from '../shell/i18n';
import {
  answerFailure,
  armEnrolment,
  deployMachineSecrets,
  disarmEnrolment,
  fetchMachines,
  fetchWalletProfiles,
  isObject,
  shownError,
  type Machine,
} from '../shell/api';
import { MachineCard } from './MachineCard';
import { sealKeyFingerprint } from './sealing';
import { copyText } from '../shell/files';
import { usePoll } from '../shell/usePoll';

export const joinPollMs = 2_000;
const copiedMs = 1_500;
const providerPrefix = 'provider:';

export function joinCommand(joinUrl: string | null): string {
  return joinUrl ? `quillmarsh join ${joinUrl} --name=my-box` : '…';
}

// The port the machine's tunnel must forward: the join address's own port,
// the scheme's default when it names none, and the server's usual port when
// there is no address to read.
export function tunnelPort(joinUrl: string | null): string {
  if (!joinUrl) return '9787';
  try {
    return new URL(joinUrl).port || '80';
  } catch {
    return '9787';
  }
}

export function countdownText(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return `${minutes}:${String(rest).padStart(2, '0')}`;
}

const nowSeconds = () => Date.now() / 1000;

function machinesIn(answer: unknown): Machine[] {
  const list = isObject(answer) ? answer.machines : null;
  return Array.isArray(list) ? (list.filter(isObject) as Machine[]) : [];
}

interface Armed {
  joinUrl: string;
  expiresAt: number;
}

export function AddMachine({
  knownIds,
  hosted,
  onJoined,
  onClose,
}: {
  knownIds: readonly string[];
  hosted: boolean;
  onJoined: (machine: Machine) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [armed, setArmed] = useState<Armed | null>(null);
  // Why the last arming gave no join address: the server's words ('' when
  // it gave none, for the page's own); the card then offers to arm again
  // instead of waiting.
  const [armError, setArmError] = useState<string | null>(null);
  const [now, setNow] = useState(nowSeconds);
  const [reach, setReach] = useState<'ssh' | 'vpn'>('ssh');
  const [providers, setProviders] = useState<string[]>([]);
  const [provision, setProvision] = useState(true);
  const [joined, setJoined] = useState<Machine | null>(null);
  const [deployed, setDeployed] = useState<number | null>(null);
  const [copied, setCopied] = useState(false);
  const armSeq = useRef(0);
  const opened = useRef(new Set(knownIds));
  const latest = useRef({ provision, providers, onJoined });
  latest.current = { provision, providers, onJoined };

  const arm = () => {
    const seq = ++armSeq.current;
    setArmed(null);
    setArmError(null);
    armEnrolment().then(
      (answer) => {
        if (seq !== armSeq.current) return;
        const joinUrl = typeof answer.join_url === 'string' ? answer.join_url : '';
        const expiresAt = typeof answer.expires_at === 'number' ? answer.expires_at : 0;
        setArmed(joinUrl ? { joinUrl, expiresAt } : null);
        if (!joinUrl) setArmError(answerFailure(answer) ?? '');
      },
      (reason: unknown) => {
        if (seq === armSeq.current) setArmError(shownError(reason, ''));
      },
    );
  };

  useEffect(() => {
    let live = true;
    fetchWalletProfiles().then(
      (profiles) => {
        if (!live) return;
        setProviders(
          profiles
            .map((p) => p.profile)
            .filter((p): p is string => typeof p === 'string' && p.startsWith(providerPrefix)),
        );
      },
      () => {},
    );
    arm();
    return () => {
      live = false;
      // The counter, not a node: raising it drops the answers of this mount.
      // eslint-disable-next-line react-hooks/exhaustive-deps -- a counter
      armSeq.current++;
      disarmEnrolment().catch(() => {});
    };
  }, []);

  useEffect(() => {
    const timer = window.setInterval(() => setNow(nowSeconds()), 1_000);
    return () => window.clearInterval(timer);
  }, []);

  // Until a machine joined, the list is read 2 s after the last read
  // answered: one read at a time, however slow the server. A failed read is
  // simply asked again on the next turn.
  const found = useRef(false);
  usePoll(
    async (current) => {
      const answer = await fetchMachines();
      if (!current() || found.current) return;
      const machine = machinesIn(answer).find((m) => !opened.current.has(m.id));
      if (!machine) return;
      found.current = true;
      setJoined(machine);
      // Any machine holding the join address could be the first new one
      // listed, so keys wait for the user to check this one and send them.
      latest.current.onJoined(machine);
    },
    joinPollMs,
    !joined,
    { immediate: false },
  );

  const remaining = armed ? Math.max(0, Math.floor(armed.expiresAt - now)) : 0;
  const expired = armed !== null && remaining === 0 && !joined;
  const joinUrl = armed?.joinUrl ?? null;
  const port = tunnelPort(joinUrl);
  const command = joinCommand(joinUrl);

  const copy = () => {
    if (!joinUrl) return;
    void copyText(command).then((copied) => {
      if (!copied) return;
      setCopied(true);
      window.setTimeout(() => setCopied(false), copiedMs);
    });
  };

  const version = typeof joined?.app_version === 'string' ? joined.app_version : '';
  // The fingerprint to check is computed from the key the keys are sealed to.
  const sealKey = typeof joined?.seal_pubkey === 'string' ? joined.seal_pubkey : '';
  const fingerprint = sealKey ? sealKeyFingerprint(sealKey) : '';
  const [sending, setSending] = useState(false);
  const sendKeys = () => {
    if (!joined || sending || deployed !== null || !fingerprint) return;
    setSending(true);
    deployMachineSecrets(joined.id, providers).then(
      (reply) => setDeployed(Array.isArray(reply.deployed) ? reply.deployed.length : 0),
      () => setDeployed(0),
    );
  };
  const joinedName = joined ? (joined.name ?? joined.id) : '';

  return (
    <MachineCard testId="add-machine" title={t('machines.add.title')} onClose={onClose}>
      {joined ? (
        <div className="machines-joined">
          <p>
            {t('machines.add.joined', { name: joined.name ?? joined.id })}
            {version && ` · v${version}`}
            {fingerprint && (
              <>
                {' · '}
                <span className="mono">{t('machines.key_fingerprint', { fingerprint })}</span>
              </>
            )}
          </p>
          {provision && providers.length > 0 && deployed === null && !fingerprint && (
            <p>{t('enrol.no_seal_key', { name: joinedName })}</p>
          )}
          {provision && providers.length > 0 && deployed === null && fingerprint && (
            <div className="machines-send-keys">
              <p>{t('enrol.check_first', { name: joinedName, fingerprint })}</p>
              <button type="button" disabled={sending} onClick={sendKeys}>
                {t('enrol.send_keys', { name: joinedName })}
              </button>
            </div>
          )}
          {provision && providers.length > 0 && deployed !== null && (
            <p>
              {deployed > 0
                ? t('machines.add.provisioned', { count: deployed })
                : t('machines.add.provision_failed')}
            </p>
          )}
          <p>
            {/* The machine names itself: its name is text, never markup. */}
            <TaggedText
              i18nKey="machines.add.next"
              values={{ name: joined.name ?? joined.id }}
              components={{ b: <b /> }}
            />
          </p>
        </div>
      ) : (
        <>
          {!hosted && (
            <div className="machines-step">
              <p>
                <Trans i18nKey="machines.add.step_reach" components={{ b: <b /> }} />
              </p>
              <div className="machines-switch" role="radiogroup">
                {(['ssh', 'vpn'] as const).map((way) => (
                  <button
                    key={way}
                    type="button"
                    role="radio"
                    aria-checked={reach === way}
                    className={reach === way ? 'is-active' : undefined}
                    onClick={() => setReach(way)}
                  >
                    {t(way === 'ssh' ? 'machines.add.reach_ssh' : 'machines.add.reach_vpn')}
                  </button>
                ))}
              </div>
              {reach === 'ssh' ? (
                <>
                  <p className="text-muted">{t('machines.add.ssh_help')}</p>
                  <code className="machines-command mono" data-testid="tunnel-command">
                    {`ssh -N -R ${port}:localhost:${port} user@your-vm`}
                  </code>
                  {joinUrl && port !== '8765' && (
                    <p className="machines-warning">{t('machines.add.port_note', { port })}</p>
                  )}
                </>
              ) : (
                <p className="text-muted">{t('machines.add.vpn_help')}</p>
              )}
            </div>
          )}
          <div className="machines-step">
            <p>
              {hosted ? (
                t('machines.add.run_this')
              ) : (
                <Trans i18nKey="machines.add.step_run" components={{ b: <b /> }} />
              )}
            </p>
            <div className="machines-command-box">
              <code className="machines-command mono" data-testid="join-command">
                {command}
              </code>
              <button type="button" onClick={copy} disabled={!joinUrl}>
                {copied ? t('transcript.copied') : t('machines.add.copy')}
              </button>
            </div>
          </div>
          {providers.length > 0 && (
            <label className="machines-provision">
              <input
                type="checkbox"
                checked={provision}
                onChange={(event) => setProvision(event.target.checked)}
              />
              {t('machines.add.provision_label', { n: providers.length })}
            </label>
          )}
          <footer className="machines-card-foot">
            {armError !== null ? (
              <>
                <span className="machines-error" role="alert" data-testid="arm-failed">
                  {armError || t('outcome.write_failed')}
                </span>
                <button type="button" onClick={arm}>
                  {t('machines.add.rearm')}
                </button>
              </>
            ) : expired ? (
              <>
                <span>{t('machines.add.expired')}</span>
                <button type="button" onClick={arm}>
                  {t('machines.add.rearm')}
                </button>
              </>
            ) : (
              <>
                <span className="machines-spinner" aria-hidden="true" />
                <span>{t('machines.add.waiting')}</span>
                <span className="text-muted">
                  {t('machines.add.token_expires', {
                    countdown: armed ? countdownText(remaining) : '…',
                  })}
                </span>
              </>
            )}
          </footer>
        </>
      )}
    </MachineCard>
  );
}
