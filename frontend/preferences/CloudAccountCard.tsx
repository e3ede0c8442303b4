// The account card of the hosted page: who is signed in and for which
// organisation; the page signed in before it started.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { type ApiAnswer, fetchMe, getCloudOrg } from '../shell/api';
import { isObject } from '../shell/api/read';
import { isHostedSignedIn, signOutHosted } from '../shell/hosted';
import './account.css';
import { Badge } from './AccountBadge';

interface MeRecord {
  actor: string;
  orgs: { id: string; name: string }[];
  org_id: string;
}

function readMe(answer: ApiAnswer): MeRecord {
  const orgs = Array.isArray(answer.orgs)
    ? answer.orgs.filter(isObject).map((org) => ({
        id: typeof org.id === 'string' ? org.id : String(org.id ?? ''),
        name: typeof org.name === 'string' ? org.name : '',
      }))
    : [];
  return {
    actor: typeof answer.actor === 'string' ? answer.actor : '',
    orgs,
    org_id: typeof answer.org_id === 'string' ? answer.org_id : '',
  };
}

export function CloudAccountCard() {
  const { t } = useTranslation();
  const [me, setMe] = useState<MeRecord | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let open = true;
    fetchMe().then(
      (answer) => open && setMe(readMe(answer)),
      () => open && setFailed(true),
    );
    return () => {
      open = false;
    };
  }, []);
  if (failed)
    return (
      <div className="account-card settings-tab-card">
        {t('settingsx.account.no_signin_service')}
      </div>
    );
  if (!me) return <p className="account-line">{t('settingsx.account.loading')}</p>;
  const orgId = getCloudOrg() || me.org_id;
  const org = me.orgs.find((entry) => entry.id === orgId);
  return (
    <>
      <section className="account-card settings-tab-card" data-testid="cloud-account-card">
        <h3 className="account-card-title">{t('settingsx.account.signed_in_as')}</h3>
        <div className="account-who">
          <Badge name={me.actor} />
          <span className="account-name">{me.actor}</span>
          {isHostedSignedIn() && (
            <button
              type="button"
              className="account-secondary-button"
              onClick={() => void signOutHosted()}
            >
              {t('sidebar.sign_out')}
            </button>
          )}
        </div>
      </section>
      <section className="account-card settings-tab-card">
        <h3 className="account-card-title">{t('settingsx.account.organization')}</h3>
        <p className="account-org" data-testid="org-name">
          {org ? org.name : orgId}
        </p>
        <p className="account-hint">{t('settingsx.account.organization_help')}</p>
      </section>
    </>
  );
}
