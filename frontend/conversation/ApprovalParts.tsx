// The pieces of the approval card: its title line, the notes that say why the
// user is asked, the argument views and the row of decision buttons.
import { useTranslation } from 'react-i18next';
import type { ApprovalItem, NetworkRequestView } from '../shell/api';
import { Icon } from '../shell/icons';
import { CollapsiblePreview } from './CollapsiblePreview';
import { formatToolArgs, type TitleLine } from './toolCalls';
import {
  approvalButtons,
  approvalVerbs,
  argumentListing,
  networkHostStatus,
  quotesInline,
  standingPermissions,
  type RunTask,
} from './approvalRules';
import { exactTextShown } from '../shell/text/exactText';

export function ApprovalTitle({ line }: { line: TitleLine }) {
  return (
    <span className="approval-title-line" dir="auto">
      {line.pre}
      {/* A file or target name is shown with its invisible characters as marks,
          so a direction control cannot turn "txt.exe" into "exe.txt". */}
      {line.obj !== undefined && <b>{exactTextShown(line.obj)}</b>}
      {line.post}
    </span>
  );
}

type Escalation = { kind?: string; reason?: string } | undefined;

// The escalation that is shown: the server's, else the reviewer's doubt.
export function effectiveEscalation(
  escalation: Escalation,
  reviewerUnsure: string | undefined,
): { kind: string; reason: string } | null {
  if (escalation) return { kind: escalation.kind ?? '', reason: escalation.reason ?? '' };
  if (reviewerUnsure) return { kind: 'reviewer_unsure', reason: reviewerUnsure };
  return null;
}

export function ApprovalEscalationNote({
  escalation,
  reviewerUnsure,
}: {
  escalation?: Escalation;
  reviewerUnsure?: string;
}) {
  const { t } = useTranslation();
  const shown = effectiveEscalation(escalation, reviewerUnsure);
  if (!shown) return null;
  return (
    <div className="approval-escalation" data-testid="approval-escalation">
      {/* A kind without a text of its own shows just the reason. */}
      {[t(`approval.escalation_${shown.kind}`, { defaultValue: '' }), shown.reason]
        .filter((part) => part !== '')
        .join(' ')}
    </div>
  );
}

export function QuotedMessage({ text, label }: { text: string; label?: string }) {
  if (!quotesInline(text)) return <CollapsiblePreview text={text} mono={false} />;
  return (
    <div className="approval-quote">
      {label ? `${label}: ` : ''}“{text}”
    </div>
  );
}

function fileLabel(path: string): string {
  const parts = path.split(/[\\/]/);
  const last = parts[parts.length - 1];
  return last === '' ? path : last;
}

export function SkillBundleDetails({ args }: { args: Record<string, unknown> }) {
  const { t } = useTranslation();
  const files = Array.isArray(args.files) ? args.files : [];
  return (
    <div className="skill-bundle">
      {typeof args.description === 'string' && args.description !== '' && (
        <div className="skill-bundle-description">{args.description}</div>
      )}
      {typeof args.instructions === 'string' && args.instructions !== '' && (
        <CollapsiblePreview text={args.instructions} mono={false} />
      )}
      {files.length > 0 && (
        <div className="skill-bundle-files" data-testid="skill-bundle-files">
          {files.map((file, index) => (
            <span key={index} className="file-chip">
              <Icon name="file" size={13} />
              {fileLabel(String(file))}
            </span>
          ))}
        </div>
      )}
      <div className="approval-footnote">{t('approval.save_skill_footer')}</div>
    </div>
  );
}

export function ArgumentsListing({ args }: { args: Record<string, unknown> }) {
  const listing = argumentListing(args);
  const short = formatToolArgs(listing.short);
  return (
    <div className="approval-args">
      {short !== '' && <div className="approval-args-short">{short}</div>}
      {listing.long.map(({ key, value, size }) => (
        <div key={key} className="approval-longarg" data-testid={`approval-longarg-${key}`}>
          <div className="approval-longarg-head">
            {key} · {size}
          </div>
          <CollapsiblePreview text={value} />
        </div>
      ))}
    </div>
  );
}

export function GrantsList({ args }: { args: Record<string, unknown> }) {
  const { t } = useTranslation();
  return (
    <div className="approval-grants" data-testid="approval-grants">
      {standingPermissions(args).map((grant, index) => {
        const write = grant.access === 'write';
        const verb = approvalVerbs[grant.tool];
        return (
          <div key={index} className="approval-grant">
            <span className={write ? 'grant-write' : 'grant-read'}>{write ? '✓' : '·'}</span>{' '}
            {verb ? t(verb) : grant.tool} <code>{grant.target}</code>{' '}
            <span className="approval-footnote">
              {write ? t('approval.grant.always_after_approve') : t('approval.grant.read_only')}
            </span>
          </div>
        );
      })}
    </div>
  );
}

export function NetworkBlock({ request }: { request: NetworkRequestView }) {
  const { t } = useTranslation();
  return (
    <div className="approval-network" data-testid="approval-network-request">
      {request.reason !== '' && <div className="approval-reason">{request.reason}</div>}
      {request.hosts.map((host, index) => (
        <div key={index} className="approval-network-host" data-testid="approval-network-host">
          <code>{host.host.replace(/:443$/, '')}</code>
          {request.evidence ? ` ${networkHostStatus(host.blockedSecondsAgo, t)}` : ''}
        </div>
      ))}
    </div>
  );
}

export interface ApprovalActionsProps {
  item: ApprovalItem;
  onApprove: (decision: string) => void;
  runTask?: RunTask | null;
  primaryLabel: string;
  denyLabel?: string;
  autoApprove?: boolean;
}

export function ApprovalActions({
  item,
  onApprove,
  runTask,
  primaryLabel,
  denyLabel,
  autoApprove,
}: ApprovalActionsProps) {
  const { t } = useTranslation();
  const buttons = approvalButtons(item, { runTask, autoApprove, primaryLabel, denyLabel }, t);
  const deny = buttons[buttons.length - 1];
  return (
    <div className="approval-actions">
      {buttons.slice(0, -1).map((button, index) => (
        <button
          key={index}
          type="button"
          className={`btn ${button.style === 'primary' ? 'btn-primary' : ''}`}
          title={button.title}
          data-testid={button.testId}
          data-decision={button.decision}
          onClick={() => onApprove(button.decision)}
        >
          {button.label}
        </button>
      ))}
      <span className="approval-gap" />
      <button
        type="button"
        className="btn btn-quiet"
        data-decision="deny"
        onClick={() => onApprove(deny.decision)}
      >
        {deny.label}
      </button>
    </div>
  );
}
