import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchPersona, type ApiAnswer, type Machine } from '../shell/api';
import { Icon } from '../shell/icons';

// One fernwick: its name and tagline. (Its screenshots, connectors, tools and
// actions are not part of this page yet.)
export function PersonaDetail({
  machine,
  personaId,
  onBack,
}: {
  machine: Machine | null;
  personaId: string;
  onBack?: () => void;
  onOpenIntegrations?: () => void;
}) {
  const { t } = useTranslation();
  const [persona, setPersona] = useState<ApiAnswer | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let alive = true;
    setPersona(null);
    setFailed(false);
    fetchPersona(personaId, machine?.id ?? null).then(
      (answer) => alive && setPersona(answer),
      () => alive && setFailed(true),
    );
    return () => {
      alive = false;
    };
  }, [personaId, machine?.id]);
  return (
    <div className="dazaze-page" data-testid="persona-detail">
      <div className="dazaze-page-bar">
        {onBack && (
          <button type="button" className="btn btn-small btn-quiet" onClick={onBack}>
            <Icon name="arrowLeft" size={14} /> {t('persona.back')}
          </button>
        )}
        <b>{t('persona.persona')}</b>
      </div>
      {failed && <p role="alert">{t('persona.load_failed')}</p>}
      {persona && (
        <>
          <h2>{typeof persona.name === 'string' ? persona.name : personaId}</h2>
          {typeof persona.tagline === 'string' && <p>{persona.tagline}</p>}
          <p>{persona.enabled === true ? t('persona.enabled') : t('persona.disabled')}</p>
        </>
      )}
    </div>
  );
}
