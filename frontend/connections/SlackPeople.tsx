// The people of a Slack workspace who may mention the bot, and its approval
// owners.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { addSlackApprovalOwner, removeSlackApprovalOwner } from '../shell/api';
import { useWrite } from '../shell/useWrite';
import { errorText, personInitials } from './model';
import './slack.css';

import { PersonPicker, idTitle } from './PersonPicker';

function displayName(
  id: string,
  names: Record<string, string>,
  installerId: string | null,
  installerName: string | null,
  you: string,
) {
  if (names[id]) return names[id];
  if (installerId && id === installerId) return installerName || you;
  return id;
}

export function SlackPeople({
  allowed,
  names,
  protectedIds,
  teamId,
  installerId,
  installerName,
  onRemove,
  removing = () => false,
  onChanged,
}: {
  allowed: readonly string[];
  names: Record<string, string>;
  protectedIds: readonly string[];
  teamId: string | null;
  installerId: string | null;
  installerName: string | null;
  onRemove: (id: string) => void;
  // Whether the removal of a person is on its way.
  removing?: (id: string) => boolean;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="slack-block">
      <div className="conn-label">{t('connector.people')}</div>
      <div className="conn-chips">
        {allowed.length === 0 && <span className="conn-hint">{t('slack.nobody_yet')}</span>}
        {allowed.map((id) => {
          const name = displayName(id, names, installerId, installerName, t('slack.you'));
          const owner = protectedIds.includes(id);
          return (
            <span className="conn-person" key={id} title={idTitle(id)}>
              <span className="conn-avatar" aria-hidden="true">
                {personInitials(name)}
              </span>
              <span>{name}</span>
              {installerId === id && <span className="conn-faint">{t('slack.you_suffix')}</span>}
              {owner ? (
                <span className="conn-faint" title={t('slack.owner_protected_title')}>
                  {t('slack.owner_suffix')}
                </span>
              ) : (
                <button
                  type="button"
                  className="conn-x"
                  title={t('common.remove')}
                  aria-label={`${t('common.remove')} ${name}`}
                  disabled={removing(id)}
                  aria-busy={removing(id)}
                  onClick={() => onRemove(id)}
                >
                  ×
                </button>
              )}
            </span>
          );
        })}
        <PersonPicker teamId={teamId} chosen={allowed} onChanged={onChanged} />
      </div>
    </div>
  );
}

export function SlackApprovalOwners({
  owners,
  names,
  installerId,
  installerName,
  editable,
  onChanged,
}: {
  owners: readonly string[];
  names: Record<string, string>;
  installerId: string | null;
  installerName: string | null;
  editable: boolean;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const [error, setError] = useState('');
  // Each owner's removal is busy from the click to the answer; a second
  // click sends nothing.
  const removing = useWrite();
  const remove = (id: string) =>
    void removing.run(
      () =>
        removeSlackApprovalOwner(id)
          .then((answer) => {
            if (answer && answer.ok === true) {
              setError('');
              onChanged();
            } else {
              setError(errorText(answer) || t('slack.remove_owner_failed'));
            }
          })
          .catch(() => setError(t('slack.remove_owner_failed'))),
      t('slack.remove_owner_failed'),
      { key: id },
    );
  return (
    <div className="slack-block">
      <div className="conn-label">{t('slack.approvals_label')}</div>
      {owners.length === 0 && (
        <div className="slack-warn" role="note">
          {t('slack.choose_owner_warning')}
        </div>
      )}
      <div className="conn-chips">
        {owners.map((id) => {
          const name = displayName(id, names, installerId, installerName, t('slack.you_fallback'));
          return (
            <span className="conn-person" key={id} title={idTitle(id)}>
              <span className="conn-avatar" aria-hidden="true">
                {personInitials(name)}
              </span>
              <span>{name}</span>
              {installerId === id && (
                <span className="conn-faint">{t('slack.installer_suffix')}</span>
              )}
              {editable && (
                <button
                  type="button"
                  className="conn-x"
                  title={t('slack.remove_owner_title')}
                  aria-label={`${t('slack.remove_owner_title')} ${name}`}
                  disabled={removing.isBusy(id)}
                  aria-busy={removing.isBusy(id)}
                  onClick={() => remove(id)}
                >
                  ×
                </button>
              )}
            </span>
          );
        })}
        {editable && (
          <PersonPicker
            teamId={null}
            chosen={owners}
            label={t('slack.add_owner')}
            onChanged={onChanged}
            onPick={(member) => addSlackApprovalOwner(member.id, member.name ?? null)}
          />
        )}
      </div>
      {!editable && owners.length > 0 && (
        <div className="conn-hint">{t('slack.owner_set_by_installer')}</div>
      )}
      {error && (
        <div className="slack-warn" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}
