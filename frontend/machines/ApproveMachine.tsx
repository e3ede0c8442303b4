// Lets a machine that asked to join with a device code in: the code is
// looked up, the machine's claimed name and key fingerprint are shown for the
// user to compare with what the machine printed, and only then approved or
// denied. The code itself is never written anywhere but the input.
import { useEffect, useRef, useState } from 'react';
import { Trans, useTranslation } from 'react-i18next';
import { TaggedText } from '../shell/i18n';
import { approveDevice, denyDevice, fetchDeviceRequest, shownError } from '../shell/api';
import { MachineCard } from './MachineCard';

interface DeviceRequest {
  user_code: string;
  name: string;
  fingerprint: string;
}

type Decision = 'approved' | 'denied';

function requestOf(answer: unknown): DeviceRequest | null {
  if (!answer || typeof answer !== 'object') return null;
  const { user_code: code, name, fingerprint } = answer as Record<string, unknown>;
  if (typeof code !== 'string' || !code) return null;
  return {
    user_code: code,
    name: typeof name === 'string' ? name : '',
    fingerprint: typeof fingerprint === 'string' ? fingerprint : '',
  };
}

export function normaliseCode(code: string): string {
  return code.trim().toUpperCase();
}

export function ApproveMachine({
  initialCode,
  onDecided,
  onClose,
}: {
  initialCode?: string;
  onDecided: () => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [code, setCode] = useState(initialCode ?? '');
  const [request, setRequest] = useState<DeviceRequest | null>(null);
  const [unknown, setUnknown] = useState(false);
  const [decision, setDecision] = useState<{ kind: Decision; name: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState('');
  const seq = useRef(0);

  const lookUp = (typed: string) => {
    const wanted = normaliseCode(typed);
    if (!wanted) return;
    const mine = ++seq.current;
    setFailure('');
    fetchDeviceRequest(wanted).then(
      (answer) => {
        if (mine !== seq.current) return;
        const found = requestOf(answer);
        setRequest(found);
        setUnknown(!found);
      },
      (reason: unknown) => {
        // The code could not be looked up: said as such, not as unknown.
        if (mine !== seq.current) return;
        setRequest(null);
        setUnknown(false);
        setFailure(shownError(reason, t('machines.approve.lookup_failed')));
      },
    );
  };

  useEffect(() => {
    if (initialCode) lookUp(initialCode);
    return () => {
      // The counter, not a node: raising it drops the answers of this mount.
      // eslint-disable-next-line react-hooks/exhaustive-deps -- a counter
      seq.current++;
    };
    // The code in the address is looked up once, when the view opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per mount
  }, []);

  // A code the server no longer knows shows as unknown; a refusal of any
  // other kind, or a dropped request, is said and keeps the request, so that
  // the decision can be sent again.
  const deciding = useRef(false);
  const decide = (kind: Decision) => {
    if (!request || deciding.current) return;
    deciding.current = true;
    const asked = request;
    setBusy(true);
    setFailure('');
    (kind === 'approved' ? approveDevice : denyDevice)(asked.user_code)
      .then(
        (ok) => {
          if (ok) {
            setDecision({ kind, name: asked.name });
            onDecided();
          } else {
            setRequest(null);
            setUnknown(true);
          }
        },
        (reason: unknown) => setFailure(shownError(reason, t('outcome.write_failed'))),
      )
      .finally(() => {
        deciding.current = false;
        setBusy(false);
      });
  };

  let body;
  if (decision) {
    body =
      decision.kind === 'approved' ? (
        <p data-testid="approve-result">
          {/* The machine names itself: its name is text, never markup. */}
          <TaggedText
            i18nKey="machines.approve.approved"
            values={{ name: decision.name }}
            components={{ mono: <span className="mono" /> }}
          />
        </p>
      ) : (
        <p data-testid="approve-result">{t('machines.approve.denied')}</p>
      );
  } else if (request) {
    body = (
      <>
        <p>{t('machines.approve.claim_intro')}</p>
        <div className="machines-claim">
          <strong>{request.name}</strong>
          <span className="mono">
            {t('machines.key_fingerprint', { fingerprint: request.fingerprint })}
          </span>
        </div>
        <p className="text-muted">{t('machines.approve.check_fingerprint')}</p>
        <div className="machines-actions-row">
          <button type="button" disabled={busy} onClick={() => decide('approved')}>
            {t('inbox.approve')}
          </button>
          <button type="button" disabled={busy} onClick={() => decide('denied')}>
            {t('approval.deny')}
          </button>
        </div>
        {failure && (
          <p className="machines-error" role="alert">
            {failure}
          </p>
        )}
      </>
    );
  } else {
    body = (
      <>
        <p>
          <Trans
            i18nKey="machines.approve.instructions"
            components={{
              cmd: (
                <span className="mono">{`quillmarsh join <${t('machines.approve.this_url')}>`}</span>
              ),
            }}
          />
        </p>
        <div className="machines-actions-row">
          <input
            className="machines-code mono"
            autoFocus
            placeholder="XXXX-XXXX"
            aria-label={t('machines.approve.title')}
            autoComplete="off"
            spellCheck={false}
            value={code}
            onChange={(event) => setCode(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') lookUp(code);
            }}
          />
          <button type="button" onClick={() => lookUp(code)}>
            {t('machines.approve.look_up')}
          </button>
        </div>
        {unknown && <p className="machines-error">{t('machines.approve.unknown_code')}</p>}
        {failure && (
          <p className="machines-error" role="alert">
            {failure}
          </p>
        )}
      </>
    );
  }

  return (
    <MachineCard testId="approve-machine" title={t('machines.approve.title')} onClose={onClose}>
      {body}
    </MachineCard>
  );
}
