// The card through which the user answers a proposed set of work items: their
// criteria, dependencies and the external actions they declare.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { ItemsRequestItem, JsonObject } from '../shell/api';
import { Icon } from '../shell/icons';
import { textOf as text } from '../shell/api/read';
import {
  ApproveRejectButtons,
  ExternalActionsList,
  FinalAcceptance,
  ProposalHead,
  list,
} from './proposalParts';

const acceptanceLeadIn = /^\s*(?:done\s+when|acceptance\s+criteria)\s*:\s*/i;

// Criteria often repeat the label the card already shows ("Done when: …",
// "Acceptance criteria: …"), sometimes twice over; those lead-ins go.
export function stripAcceptancePrefix(value: string | null | undefined): string {
  let rest = value ?? '';
  for (;;) {
    const next = rest.replace(acceptanceLeadIn, '');
    if (next === rest) return rest;
    rest = next;
  }
}

function Section({ summary, children }: { summary: ReactNode; children: ReactNode }) {
  return (
    <details className="proposal-section">
      <summary>
        <Icon name="chevronRight" size={12} className="proposal-chevron" />
        {summary}
      </summary>
      {children}
    </details>
  );
}

interface WorkItem {
  key: string;
  title: string;
  criteria: string;
  description: string;
  depends_on: string[];
  verifies: string[];
  activity: string;
  workstream: string;
}

function readWorkItem(value: JsonObject): WorkItem {
  return {
    key: value.key === undefined || value.key === null ? '' : String(value.key),
    title: text(value.title),
    criteria: text(value.criteria),
    description: text(value.description),
    depends_on: list<unknown>(value.depends_on).map(String),
    verifies: list<unknown>(value.verifies).map(String),
    activity: text(value.activity),
    workstream: text(value.workstream),
  };
}

export function WorkItemsProposalCard({
  item,
  onRespond,
}: {
  item: ItemsRequestItem;
  onRespond: (approved: boolean, feedback: string | null) => void;
}) {
  const { t } = useTranslation();
  const items = item.items.map(readWorkItem);
  const titleOf = (key: string) => items.find((entry) => entry.key === key)?.title ?? key;
  const activities = list<{ id?: unknown; title?: unknown }>(item.activities);
  const workstreams = list<{ id?: unknown; title?: unknown; summary?: unknown }>(item.workstreams);
  const final =
    item.final_acceptance && typeof item.final_acceptance === 'object'
      ? (item.final_acceptance as { item_key?: unknown; owner?: unknown })
      : null;
  const finalKey = final && final.item_key !== undefined ? String(final.item_key) : null;
  const title = text(item.title);
  const summary = text(item.summary);
  let meta = t('proposal.tasks', { count: items.length });
  if (activities.length > 0) {
    const parts = activities.map(
      (activity) =>
        `${items.filter((entry) => entry.activity === activity.id).length} ${text(activity.title)}`,
    );
    meta += ` (${parts.join(' · ')})`;
  }
  const row = (entry: WorkItem, index: number) => (
    <li key={index} className="proposal-item">
      <b>{entry.title}</b>
      <div>
        <span className="proposal-label">{t('proposal.acceptance_criteria')}</span>{' '}
        {stripAcceptancePrefix(entry.criteria)}
      </div>
      {entry.description && <div className="proposal-muted">{entry.description}</div>}
      {entry.depends_on.length > 0 && (
        <div className="proposal-muted">
          {t('proposal.depends_on')}: {entry.depends_on.map(titleOf).join(' · ')}
        </div>
      )}
      {entry.verifies.length > 0 && (
        <div className="proposal-muted">
          {t('proposal.verifies')}: {entry.verifies.map(titleOf).join(' · ')}
        </div>
      )}
      {finalKey !== null && entry.key === finalKey && (
        <FinalAcceptance title={entry.title} owner={final?.owner} />
      )}
    </li>
  );
  return (
    <div className="dirreq-card itemsreq-card proposal-card" data-testid="itemsreq-card">
      <ProposalHead
        icon="workList"
        label={t('proposal.proposed_work')}
        title={title}
        fallback={t('team.proposed_items', { count: items.length })}
        summary={summary}
      />
      <div className="proposal-meta">{meta}</div>
      <div className="proposal-body">
        {workstreams.length > 0 ? (
          workstreams.map((stream, index) => {
            const own = items.filter((entry) => entry.workstream === stream.id);
            return (
              <Section
                key={index}
                summary={
                  <>
                    <span>{text(stream.title)}</span>{' '}
                    <small className="proposal-muted">{text(stream.summary)}</small>{' '}
                    <small>{t('proposal.tasks', { count: own.length })}</small>
                  </>
                }
              >
                <ul className="proposal-items">{own.map(row)}</ul>
              </Section>
            );
          })
        ) : (
          <ul className="proposal-items">{items.map(row)}</ul>
        )}
      </div>
      <ExternalActionsList declaration={item.external_actions} targets={item.targets} />
      <ApproveRejectButtons
        approveLabel={t('proposal.approve_plan')}
        testId="itemsreq-approve"
        onApprove={() => onRespond(true, null)}
        onReject={(feedback) => onRespond(false, feedback)}
      />
    </div>
  );
}
