// The form that seals a typed model key to a machine: the provider (or a
// profile name of the user's own), the key itself in a password field, and
// the deploy button. Enter deploys as the button does. The key is cleared
// once the caller reports it sent, and whenever `resetKey` changes.
import { useEffect, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { modelKeyProviders } from './sealing';

export function SealedKeyForm({
  busy,
  sealKey,
  resetKey,
  placeholder,
  testIds,
  onDeploy,
}: {
  busy: boolean;
  sealKey: string;
  resetKey: unknown;
  placeholder: string;
  testIds: { provider?: string; value: string; deploy: string };
  // Answers whether the key went out.
  onDeploy: (profile: string, key: string) => Promise<boolean>;
}) {
  const { t } = useTranslation();
  const [provider, setProvider] = useState(modelKeyProviders[0].id);
  const [customProfile, setCustomProfile] = useState('');
  const [typed, setTyped] = useState('');
  useEffect(() => setTyped(''), [resetKey]);

  const profile = provider === 'custom' ? customProfile.trim() : `provider:${provider}`;
  const canDeploy = !busy && typed.trim() !== '' && profile !== '' && sealKey !== '';
  const deploy = async () => {
    if (!canDeploy) return;
    if (await onDeploy(profile, typed)) setTyped('');
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void deploy();
    }
  };

  return (
    <div className="machine-keys-form">
      <select
        data-testid={testIds.provider}
        value={provider}
        onChange={(event) => setProvider(event.target.value)}
      >
        {modelKeyProviders.map((p) => (
          <option key={p.id} value={p.id}>
            {p.label}
          </option>
        ))}
        <option value="custom">{t('machines.keys.custom_profile')}</option>
      </select>
      {provider === 'custom' && (
        <input
          type="text"
          value={customProfile}
          placeholder={t('machines.keys.profile_placeholder')}
          onChange={(event) => setCustomProfile(event.target.value)}
        />
      )}
      <input
        type="password"
        autoComplete="off"
        spellCheck={false}
        data-testid={testIds.value}
        value={typed}
        placeholder={placeholder}
        onChange={(event) => setTyped(event.target.value)}
        onKeyDown={onKey}
      />
      <button
        type="button"
        data-testid={testIds.deploy}
        disabled={!canDeploy}
        onClick={() => void deploy()}
      >
        {busy ? t('machines.keys.sealing') : t('machines.keys.deploy')}
      </button>
    </div>
  );
}
