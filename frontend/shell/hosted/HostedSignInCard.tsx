import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { appIconPath } from '../icons';
import type { HostedSignInProblem } from './hostedAuth';

// Shown over everything when the hosted sign-in stopped without a token.
// Going back to the login page is the user's choice, never automatic.
export function HostedSignInCard({
  problem,
  onSignInAgain,
}: {
  problem: HostedSignInProblem;
  onSignInAgain: () => Promise<void> | void;
}) {
  const { t } = useTranslation();
  const [leaving, setLeaving] = useState(false);
  return (
    <div className="dazaze-fullcard" role="alert" data-testid="hosted-sign-in-problem">
      <div className="dazaze-fullcard-panel">
        <img src={appIconPath} alt="" width={48} height={48} />
        <h1>{t('hosted.title')}</h1>
        <p>{problem === 'sign_in_error' ? t('hosted.sign_in_error') : t('hosted.return_failed')}</p>
        <button
          type="button"
          className="btn btn-primary"
          disabled={leaving}
          onClick={() => {
            setLeaving(true);
            Promise.resolve(onSignInAgain()).catch(() => setLeaving(false));
          }}
        >
          {t('hosted.sign_in_again')}
        </button>
      </div>
    </div>
  );
}
