// The card through which the user answers a proposed team of workers: their
// names, models, connectors and approval guidance, editable before the team
// starts.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  teamMemberAnswer,
  type TeamMemberAnswer,
  type TeamMemberProposal,
  type TeamRequestItem,
} from '../shell/api';
import { TaggedText } from '../shell/i18n';
import { Icon } from '../shell/icons';
import { connectorName, modeLabel } from './composerModes';
import { textOf as text } from '../shell/api/read';
import {
  ApproveRejectButtons,
  FinalAcceptance,
  ProposalHead,
  distinct,
  list,
  textList,
} from './proposalParts';

// The value of a role's model menu while its members use different models.
export const mixedValue = '__mixed__';
const noteClampChars = 140;
const guidanceMaxChars = 2400;
const workerNamePattern = /^[a-z0-9][a-z0-9._-]{0,23}$/;
const reservedWorkerNames = new Set(['lead', 'user', 'board']);

export function modelLabel(id: string | null | undefined, labels: Record<string, string>): string {
  if (!id) return '';
  const label = labels[id];
  if (label) return label.split(' · ')[0];
  const colon = id.indexOf(':');
  return colon >= 0 ? id.slice(colon + 1) : id;
}

export function modelLabelWithId(
  id: string | null | undefined,
  labels: Record<string, string>,
): string {
  if (!id) return '';
  const label = labels[id];
  return label && label !== id ? `${label} (${id})` : id;
}

interface MemberState {
  name: string;
  guidance: string;
  model: string;
  ticked: string[];
  beyond: string[];
}

export interface TeamSetup {
  members: TeamMemberProposal[];
  offered: (persona: string) => string[];
  other: string[];
}

function teamSetup(item: TeamRequestItem): TeamSetup {
  const other = textList(item.other_connected);
  return {
    members: item.members,
    offered: (persona) => textList(item.offer?.[persona]),
    other,
  };
}

function initialMember(
  member: TeamMemberProposal,
  setup: TeamSetup,
  leadModel: string,
): MemberState {
  const offered = setup.offered(text(member.persona));
  const proposed = distinct(textList(member.connectors));
  const available = new Set([...offered, ...setup.other]);
  return {
    name: text(member.name),
    guidance: text(member.approval_guidance),
    model: text(member.resolved_model) || text(member.model) || leadModel,
    ticked: proposed.filter((key) => available.has(key)),
    beyond: proposed.filter((key) => !offered.includes(key) && setup.other.includes(key)),
  };
}

// The names are checked only where the card lets the user edit them.
export function workerNamesValid(names: string[]): boolean {
  const seen = new Set<string>();
  for (const raw of names) {
    const name = raw.trim().toLowerCase();
    if (!workerNamePattern.test(name) || reservedWorkerNames.has(name) || seen.has(name))
      return false;
    seen.add(name);
  }
  return true;
}

const toggleIn = (values: string[], key: string) =>
  values.includes(key) ? values.filter((v) => v !== key) : [...values, key];
const toggleSet = <T,>(set: Set<T>, key: T) => {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
};

function ConnectorBox({
  name,
  checked,
  mixed = false,
  note,
  onToggle,
}: {
  name: string;
  checked: boolean;
  mixed?: boolean;
  note?: ReactNode;
  onToggle: () => void;
}) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = mixed;
  }, [mixed]);
  return (
    <label className="teamreq-connector">
      <input ref={ref} type="checkbox" checked={checked} onChange={onToggle} />
      <span>{connectorName(name)}</span>
      {note ? <span className="proposal-muted"> {note}</span> : null}
    </label>
  );
}

// A link that opens the connectors not offered yet, each an unchecked box
// that adds its connector when ticked.
function AddConnectors({
  label,
  names,
  open,
  onToggleOpen,
  onAdd,
}: {
  label: string;
  names: string[];
  open: boolean;
  onToggleOpen: () => void;
  onAdd: (name: string) => void;
}) {
  return (
    <>
      <button type="button" className="btn-link" aria-expanded={open} onClick={onToggleOpen}>
        {label}
      </button>
      {open &&
        names.map((key) => (
          <ConnectorBox key={key} name={key} checked={false} onToggle={() => onAdd(key)} />
        ))}
    </>
  );
}

export function TeamProposalCard({
  item,
  leadMode,
  modelLabels,
  onRespond,
}: {
  item: TeamRequestItem;
  leadMode?: string | null;
  modelLabels?: Record<string, string>;
  onRespond: (
    approved: boolean,
    feedback: string | null,
    enableChat: boolean | null,
    members: TeamMemberAnswer[] | null,
  ) => void;
}) {
  const { t } = useTranslation();
  const setup = teamSetup(item);
  const proposals = item.members;
  const leadModel = text(item.lead_model);
  const [chat, setChat] = useState(item.enable_chat);
  const [members, setMembers] = useState<MemberState[]>(() =>
    proposals.map((member) => initialMember(member, setup, leadModel)),
  );
  const [noteOpen, setNoteOpen] = useState(false);
  const [advanced, setAdvanced] = useState(false);
  const [memberAdd, setMemberAdd] = useState<Set<number>>(new Set());
  const [roleOpen, setRoleOpen] = useState<Set<string>>(new Set());
  const [roleAdd, setRoleAdd] = useState<Set<string>>(new Set());
  const [sectionsOpen, setSectionsOpen] = useState<Set<number>>(new Set());
  const rosterRef = useRef<HTMLDivElement>(null);

  const groups = list<{ id?: unknown; title?: unknown; summary?: unknown }>(item.groups);
  const grouped = groups.length > 0;
  const planned = list<{ id?: unknown; title?: unknown; final_acceptance?: unknown }>(
    item.planned_items,
  );
  const runnable = Array.isArray(item.runnable_models) ? item.runnable_models : null;
  const labels: Record<string, string> = {};
  for (const model of runnable ?? []) if (model.id && model.label) labels[model.id] = model.label;
  Object.assign(labels, modelLabels ?? {});
  const recommended = (persona: string) => textList(item.model_options?.[persona]);
  const personaOf = (index: number) => text(proposals[index]?.persona);
  const whoOf = (index: number) => text(proposals[index]?.name) || personaOf(index);
  const warningCounts = (index: number) =>
    Boolean(proposals[index]?.model_warning) &&
    members[index].model === text(proposals[index]?.resolved_model);

  const roles: Array<{ persona: string; positions: number[] }> = [];
  proposals.forEach((member, index) => {
    const persona = text(member.persona);
    const role = roles.find((entry) => entry.persona === persona);
    if (role) role.positions.push(index);
    else roles.push({ persona, positions: [index] });
  });

  const namesValid = !grouped || workerNamesValid(members.map((member) => member.name));

  const change = (positions: number[], edit: (member: MemberState, index: number) => MemberState) =>
    setMembers((current) =>
      current.map((member, index) => (positions.includes(index) ? edit(member, index) : member)),
    );
  const flip = (index: number, key: string) =>
    change([index], (member) => ({ ...member, ticked: toggleIn(member.ticked, key) }));
  const addBeyond = (index: number, key: string) =>
    change([index], (member) => ({
      ...member,
      beyond: member.beyond.includes(key) ? member.beyond : [...member.beyond, key],
      ticked: [...member.ticked.filter((v) => v !== key), key],
    }));
  // A role-wide change: removes the connector from every member, or moves it
  // to the end of every member's ticked list, noting it as beyond the usual
  // set where the member's role does not offer it.
  const setForRole = (positions: number[], key: string, add: boolean) =>
    change(positions, (member, index) => {
      const ticked = member.ticked.filter((v) => v !== key);
      if (!add) return { ...member, ticked };
      const offered = setup.offered(personaOf(index));
      const beyond =
        !offered.includes(key) && !member.beyond.includes(key)
          ? [...member.beyond, key]
          : member.beyond;
      return { ...member, ticked: [...ticked, key], beyond };
    });

  const modelMenu = (
    persona: string,
    value: string,
    onChange: (model: string) => void,
    ariaLabel: string,
    tooltip: string,
    mixedCount?: number,
  ) => {
    const rec = recommended(persona);
    const others = (runnable ?? [])
      .map((model) => text(model.id))
      .filter((id) => id && !rec.includes(id));
    const known = value === mixedValue || rec.includes(value) || others.includes(value);
    return (
      <select
        className="teamreq-model"
        aria-label={ariaLabel}
        title={tooltip}
        value={value}
        onChange={(event) => {
          if (event.target.value !== mixedValue) onChange(event.target.value);
        }}
      >
        {value === mixedValue && (
          <option value={mixedValue} disabled>
            {t('team.mixed_models', { n: mixedCount ?? 0 })}
          </option>
        )}
        {!known && (
          <option value={value}>{modelLabel(value, labels) || t('team.default_model')}</option>
        )}
        {rec.length > 0 && (
          <optgroup label={t('team.models_recommended')}>
            {rec.map((id) => (
              <option key={id} value={id}>
                {modelLabel(id, labels)}
              </option>
            ))}
          </optgroup>
        )}
        {others.length > 0 && (
          <optgroup label={t('team.models_on_machine')}>
            {others.map((id) => (
              <option key={id} value={id}>
                {modelLabel(id, labels)}
              </option>
            ))}
          </optgroup>
        )}
      </select>
    );
  };

  const memberRow = (index: number) => {
    const proposal = proposals[index];
    const member = members[index];
    const persona = personaOf(index);
    const offered = setup.offered(persona);
    const addable = setup.other.filter(
      (key) => !offered.includes(key) && !member.beyond.includes(key),
    );
    const rec = recommended(persona);
    const plannedIds = list<unknown>(proposal.item_ids).map(String);
    const reasons = proposal.connector_reasons ?? {};
    return (
      <div key={index} className="teamreq-row" data-testid={`teamreq-row-${index}`}>
        <div className="teamreq-row-head">
          <span aria-hidden="true">◆ </span>
          {text(proposal.name) && (
            <>
              <b>{text(proposal.name)}</b>
              {' — '}
            </>
          )}
          <code>{persona}</code>
          {runnable ? (
            <>
              {' · '}
              {modelMenu(
                persona,
                member.model,
                (model) => change([index], (m) => ({ ...m, model })),
                t('team.model_for', { who: whoOf(index) }),
                modelLabelWithId(member.model, labels),
              )}
              {warningCounts(index) && (
                <span
                  className="teamreq-warning"
                  role="img"
                  aria-label={text(proposal.model_warning)}
                  title={text(proposal.model_warning)}
                >
                  <Icon name="warning" size={12} />
                </span>
              )}
            </>
          ) : text(proposal.model) ? (
            <>
              {' · '}
              <span title={modelLabelWithId(text(proposal.model), labels)}>
                {modelLabel(text(proposal.model), labels)}
              </span>
            </>
          ) : null}
        </div>
        {runnable && rec.length > 0 && !rec.includes(member.model) && (
          <div className="proposal-muted">{t('team.model_off_list_worker')}</div>
        )}
        {text(proposal.reason) && <div className="teamreq-reason">{text(proposal.reason)}</div>}
        {grouped && (
          <label className="teamreq-name">
            <span className="proposal-label">{t('proposal.worker_name')}</span>
            <input
              value={member.name}
              onChange={(event) => change([index], (m) => ({ ...m, name: event.target.value }))}
            />
          </label>
        )}
        {plannedIds.length > 0 && (
          <div className="teamreq-planned">
            <span className="proposal-label">{t('proposal.planned_responsibilities')}</span>
            <ul>
              {plannedIds.map((id) => {
                const entry = planned.find((p) => String(p.id) === id);
                return <li key={id}>{entry ? text(entry.title) : `#${id}`}</li>;
              })}
            </ul>
          </div>
        )}
        <div className="teamreq-connectors">
          {offered.length > 0 ? (
            <>
              <div className="proposal-label">{t('persona.connectors')}</div>
              {offered.map((key) => (
                <ConnectorBox
                  key={key}
                  name={key}
                  checked={member.ticked.includes(key)}
                  note={text(reasons[key])}
                  onToggle={() => flip(index, key)}
                />
              ))}
            </>
          ) : member.beyond.length === 0 && setup.other.length === 0 ? (
            <div className="proposal-label">
              {t('persona.connectors')}{' '}
              <span className="proposal-muted">{t('team.none_available')}</span>
            </div>
          ) : null}
          {member.beyond.length > 0 && (
            <>
              <div className="proposal-label">{t('team.beyond_worker')}</div>
              {member.beyond.map((key) => (
                <ConnectorBox
                  key={key}
                  name={key}
                  checked={member.ticked.includes(key)}
                  note={text(reasons[key])}
                  onToggle={() => flip(index, key)}
                />
              ))}
            </>
          )}
          {addable.length > 0 && (
            <AddConnectors
              label={t('team.add_connector')}
              names={addable}
              open={memberAdd.has(index)}
              onToggleOpen={() => setMemberAdd((s) => toggleSet(s, index))}
              onAdd={(key) => addBeyond(index, key)}
            />
          )}
        </div>
      </div>
    );
  };

  const roleRow = (persona: string, positions: number[]) => {
    const n = positions.length;
    const models = positions.map((index) => members[index].model);
    const distinctModels = distinct(models);
    const common = distinctModels.length === 1 ? distinctModels[0] : null;
    const rec = recommended(persona);
    const offered = setup.offered(persona);
    const beyond = distinct(positions.flatMap((index) => members[index].beyond));
    const addable = setup.other.filter((key) => !offered.includes(key) && !beyond.includes(key));
    const warned = positions.filter((index) => warningCounts(index));
    let warning = '';
    if (warned.length > 0) {
      const first = text(proposals[warned[0]].model_warning);
      warning =
        warned.length === n
          ? first
          : t('team.warning_partial', { warning: first, have: warned.length, n });
    }
    const tally = distinctModels
      .map((model) => {
        const count = models.filter((m) => m === model).length;
        const label = modelLabel(model, labels);
        return label
          ? t('team.tally_model', { n: count, model: label })
          : t('team.tally_default', { n: count });
      })
      .join(t('team.list_separator'));
    const reasons = distinct(positions.map((index) => text(proposals[index].reason)));
    let reasonLine = '';
    if (reasons.length === 1 && reasons[0]) reasonLine = reasons[0];
    else {
      const names = positions.map((index) => text(proposals[index].name)).filter(Boolean);
      reasonLine =
        names.length > 3
          ? t('team.names_and_more', { names: names.slice(0, 3).join(', '), n: names.length - 3 })
          : names.join(', ');
    }
    const roleBox = (key: string) => {
      const having = positions.filter((index) => members[index].ticked.includes(key));
      const all = having.length === n;
      const some = having.length > 0 && !all;
      const reasonTexts = distinct(
        having.map((index) => text((proposals[index].connector_reasons ?? {})[key])),
      );
      const reason = reasonTexts.length === 1 ? reasonTexts[0] : '';
      const note = [some ? t('team.partial', { have: having.length, n }) : '', reason]
        .filter(Boolean)
        .join(' · ');
      return (
        <ConnectorBox
          key={key}
          name={key}
          checked={all}
          mixed={some}
          note={note}
          onToggle={() => setForRole(positions, key, !all)}
        />
      );
    };
    const addToggle = addable.length > 0 && (
      <AddConnectors
        label={t('team.add_another')}
        names={addable}
        open={roleAdd.has(persona)}
        onToggleOpen={() => setRoleAdd((s) => toggleSet(s, persona))}
        onAdd={(key) => setForRole(positions, key, true)}
      />
    );
    return (
      <div key={persona} className="teamreq-group" data-testid={`teamreq-group-${persona}`}>
        <div className="teamreq-row-head">
          <span aria-hidden="true">◆ </span>
          <code>{persona}</code> × {n}
          {runnable && (
            <>
              {' · '}
              {modelMenu(
                persona,
                common ?? mixedValue,
                (model) => change(positions, (m) => ({ ...m, model })),
                t('team.model_for_role', { n, persona }),
                common !== null ? modelLabelWithId(common, labels) : tally,
                distinctModels.length,
              )}
              {warning && (
                <span className="teamreq-warning" role="img" aria-label={warning} title={warning}>
                  <Icon name="warning" size={12} />
                </span>
              )}
            </>
          )}{' '}
          <button
            type="button"
            className="btn-link"
            aria-expanded={roleOpen.has(persona)}
            onClick={() => setRoleOpen((s) => toggleSet(s, persona))}
          >
            {roleOpen.has(persona) ? t('team.hide_workers') : t('team.show_workers')}
          </button>
        </div>
        {runnable && common !== null && rec.length > 0 && !rec.includes(common) && (
          <div className="proposal-muted">{t('team.model_off_list_role')}</div>
        )}
        {runnable && common === null && <div className="proposal-muted">{tally}</div>}
        {reasonLine && <div className="teamreq-reason">{reasonLine}</div>}
        <div className="teamreq-connectors">
          {offered.length > 0 && (
            <>
              <div className="proposal-label">{t('team.connectors_for_all', { n })}</div>
              {offered.map(roleBox)}
              {beyond.length === 0 && addToggle}
            </>
          )}
          {offered.length === 0 && beyond.length === 0 && setup.other.length === 0 && (
            <div className="proposal-label">
              {t('persona.connectors')}{' '}
              <span className="proposal-muted">{t('team.none_available')}</span>
            </div>
          )}
          {beyond.length > 0 && (
            <>
              <div className="proposal-label">{t('team.beyond_role')}</div>
              {beyond.map(roleBox)}
              {addToggle}
            </>
          )}
          {offered.length === 0 && beyond.length === 0 && addToggle}
        </div>
        {roleOpen.has(persona) && (
          <div className="teamreq-group-members">{positions.map(memberRow)}</div>
        )}
      </div>
    );
  };

  const finals: Array<{ id: string; title: string; owner: unknown }> = [];
  for (const entry of planned) {
    const final = entry.final_acceptance as { id?: unknown; title?: unknown; owner?: unknown };
    if (!final || typeof final !== 'object') continue;
    const id = String(final.id ?? '');
    if (!finals.some((f) => f.id === id))
      finals.push({ id, title: text(final.title), owner: final.owner });
  }

  const tickedAll = distinct(members.flatMap((member) => member.ticked));
  const mode = leadMode || text(item.lead_mode);
  const note = item.note;
  const clamped = note.length > noteClampChars && !noteOpen;
  const title = text(item.title);
  const summary = text(item.summary);

  const manageConnectors = () => {
    setSectionsOpen(new Set(groups.map((_, index) => index)));
    setRoleOpen(new Set(roles.map((role) => role.persona)));
    setMemberAdd(new Set(proposals.map((_, index) => index)));
    rosterRef.current?.scrollIntoView?.({ behavior: 'smooth' });
  };

  const approve = () => {
    if (!namesValid) return;
    const selection = proposals.map((proposal, index) => {
      const member = members[index];
      const persona = personaOf(index);
      const allowed = new Set([...setup.offered(persona), ...setup.other]);
      const initial = initialMember(proposal, setup, leadModel).ticked;
      const kept = member.ticked.filter((key) => allowed.has(key));
      const connectors = [
        ...initial.filter((key) => kept.includes(key)),
        ...kept.filter((key) => !initial.includes(key)),
      ];
      const gaveGuidance = text(proposal.approval_guidance) !== '';
      return teamMemberAnswer({
        persona,
        name: member.name,
        connectors,
        approvalGuidance: member.guidance || gaveGuidance ? member.guidance : null,
        model: runnable && member.model ? member.model : null,
      });
    });
    onRespond(true, null, chat, selection);
  };

  return (
    <div className="dirreq-card teamreq-card proposal-card" data-testid="teamreq-card">
      <ProposalHead
        icon="team"
        label={t('proposal.proposed_team')}
        title={title}
        fallback={t('team.creating', { count: proposals.length })}
        summary={summary}
      />
      <div className="proposal-meta">
        {roles.length < proposals.length
          ? t('team.creating_roles', { workers: proposals.length, count: roles.length })
          : t('team.creating', { count: proposals.length })}
      </div>
      {note && (
        <div className="teamreq-note">
          <div className={clamped ? 'teamreq-note-clamped' : undefined} data-testid="teamreq-note">
            {note}
          </div>
          {note.length > noteClampChars && (
            <button type="button" className="btn-link" onClick={() => setNoteOpen((v) => !v)}>
              {noteOpen ? t('team.less') : t('team.more')}
            </button>
          )}
        </div>
      )}
      <div className="teamreq-roster" data-testid="teamreq-roster" ref={rosterRef}>
        {grouped
          ? groups.map((group, gi) => {
              const positions = proposals
                .map((member, index) => (member.group === group.id ? index : -1))
                .filter((index) => index >= 0);
              return (
                <details
                  key={gi}
                  className="proposal-section"
                  open={sectionsOpen.has(gi)}
                  onToggle={(event) => {
                    const open = (event.currentTarget as HTMLDetailsElement).open;
                    setSectionsOpen((s) => {
                      if (s.has(gi) === open) return s;
                      return toggleSet(s, gi);
                    });
                  }}
                >
                  <summary>
                    <Icon name="chevronRight" size={12} className="proposal-chevron" />
                    <span>{text(group.title)}</span>{' '}
                    <small className="proposal-muted">{text(group.summary)}</small>{' '}
                    <small>{t('proposal.workers', { count: positions.length })}</small>
                  </summary>
                  {positions.map(memberRow)}
                </details>
              );
            })
          : roles.map((role) =>
              role.positions.length === 1
                ? memberRow(role.positions[0])
                : roleRow(role.persona, role.positions),
            )}
      </div>
      {finals.map((final) => (
        <FinalAcceptance key={final.id} title={final.title} owner={final.owner} />
      ))}
      <div className="proposal-connector-summary" data-testid="proposal-connector-summary">
        <span className="proposal-label">{t('proposal.connector_access')}</span>{' '}
        <button type="button" className="btn-link" onClick={manageConnectors}>
          {t('proposal.manage_connectors')}
        </button>
        {tickedAll.length > 0 ? (
          <ul>
            {tickedAll.map((key) => (
              <li key={key}>
                {connectorName(key)} ·{' '}
                {t('proposal.workers', {
                  count: members.filter((member) => member.ticked.includes(key)).length,
                })}
              </li>
            ))}
          </ul>
        ) : (
          <div className="proposal-muted">{t('proposal.no_connectors')}</div>
        )}
      </div>
      {mode && (
        <div className="proposal-muted">
          <TaggedText
            i18nKey="team.approvals_follow"
            values={{ mode: modeLabel(mode, t) }}
            components={{ b: <b /> }}
          />
        </div>
      )}
      <button
        type="button"
        className="btn-link"
        aria-expanded={advanced}
        onClick={() => setAdvanced((v) => !v)}
      >
        {t('team.advanced')} <Icon name={advanced ? 'chevronDown' : 'chevronRight'} size={12} />
      </button>
      {advanced && (
        <div className="teamreq-advanced">
          <div className="proposal-muted">{t('team.guidance_help')}</div>
          {members.map((member, index) => (
            <label key={index} className="teamreq-guidance">
              <span className="proposal-label">
                {t('team.approval_guidance')} · {member.name || personaOf(index)}
              </span>
              <textarea
                rows={3}
                maxLength={guidanceMaxChars}
                value={member.guidance}
                onChange={(event) =>
                  change([index], (m) => ({ ...m, guidance: event.target.value }))
                }
              />
            </label>
          ))}
        </div>
      )}
      <label className="teamreq-chat">
        <input type="checkbox" checked={chat} onChange={(event) => setChat(event.target.checked)} />
        <span>
          <TaggedText i18nKey="team.enable_chat" components={{ b: <b /> }} />
        </span>
        <span className="teamreq-info" title={t('team.chat_info')}>
          i
        </span>
      </label>
      <div className="proposal-muted">{t('proposal.staffing_not_assignment')}</div>
      {!namesValid && (
        <div className="proposal-alert" role="alert">
          {t('proposal.invalid_names')}
        </div>
      )}
      <ApproveRejectButtons
        approveLabel={t('team.create_team')}
        testId="teamreq-approve"
        disabled={!namesValid}
        onApprove={approve}
        onReject={(feedback) => onRespond(false, feedback, null, null)}
      />
    </div>
  );
}
