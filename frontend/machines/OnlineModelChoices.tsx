import { useEffect, useState } from 'react';
import { fetchSettings, type ApiAnswer } from '../shell/api';
import { ModelMark } from './ModelMark';

const localPrefixes = ['ollama:', 'llamacpp:', 'vllm:', 'local:'];

export function isLocalModelId(id: string): boolean {
  return localPrefixes.some((prefix) => id.startsWith(prefix));
}

// The online models that the local server offers in its settings, as the
// application has listed them so far. The account's online catalogue with
// its availability is not shown here yet.
export function OnlineModelChoices({ onSelected }: { onSelected: (model: string) => void }) {
  const [settings, setSettings] = useState<ApiAnswer | null>(null);
  useEffect(() => {
    let cancelled = false;
    fetchSettings().then(
      (answer) => !cancelled && setSettings(answer),
      () => !cancelled && setSettings(null),
    );
    return () => {
      cancelled = true;
    };
  }, []);
  const models = Array.isArray(settings?.models)
    ? (settings.models as unknown[]).filter(
        (id): id is string => typeof id === 'string' && !isLocalModelId(id),
      )
    : [];
  const labels = (settings?.model_labels ?? {}) as Record<string, unknown>;
  return (
    <ul className="ocean-online-list">
      {models.map((model) => (
        <li key={model}>
          <button
            type="button"
            className="ocean-online-choice"
            aria-pressed={settings?.model === model}
            onClick={() => onSelected(model)}
          >
            <ModelMark id={model} provider="" />
            <span>{typeof labels[model] === 'string' ? (labels[model] as string) : model}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}
