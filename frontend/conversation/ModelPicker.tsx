import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { Dropdown, type DropdownOption } from './Dropdown';
import { modelShortName } from '../shell/agents';
import { formatTokenCount, totalTokens, type TokenUsage } from './transcriptModel';

export { modelShortName };

const localPrefixes = ['ollama:', 'llamacpp:', 'vllm:'];

export function isLocalModel(id: string): boolean {
  return localPrefixes.some((p) => id.startsWith(p));
}

function labelParts(id: string, labels?: Record<string, string>): [string, string] {
  const text = labels?.[id] ?? modelShortName(id);
  const at = text.indexOf(' · ');
  return at < 0 ? [text, ''] : [text.slice(0, at), text.slice(at + 3)];
}

// The label shown for the current model in the pill.
export function modelLabel(id: string, labels?: Record<string, string>): string {
  return labelParts(id, labels)[0];
}

interface ModelConfigEntry {
  context_size?: unknown;
  thinking?: unknown;
}

export interface ModelOptionInputs {
  model?: string;
  models?: readonly string[];
  unavailableModels?: readonly string[];
  modelLabels?: Record<string, string>;
  modelConfig?: Record<string, unknown>;
}

// The options of the picker: the current model and the offered ones, local
// models first, each with its label, meta text and group.
export function modelOptions(inputs: ModelOptionInputs, t: TFunction): DropdownOption[] {
  const ids: string[] = [];
  for (const id of [inputs.model, ...(inputs.models ?? [])])
    if (typeof id === 'string' && id !== '' && !ids.includes(id)) ids.push(id);
  // Array.prototype.sort is stable, so the order within each side holds.
  ids.sort((a, b) => Number(isLocalModel(b)) - Number(isLocalModel(a)));
  const unavailable = new Set(inputs.unavailableModels ?? []);
  return ids.map((id) => {
    const [label, detail] = labelParts(id, inputs.modelLabels);
    const local = isLocalModel(id);
    let meta: string[];
    if (local) {
      const config = (inputs.modelConfig?.[id] ?? {}) as ModelConfigEntry;
      const size =
        typeof config.context_size === 'number' && config.context_size > 0
          ? `${Math.round(config.context_size / 1024)}K`
          : '';
      meta = [size, config.thinking === true ? t('composer.model.thinking') : ''];
    } else {
      const at = id.indexOf(':');
      meta = [detail || (at > 0 ? id.slice(0, at) : '')];
    }
    const option: DropdownOption = {
      value: id,
      label,
      group: local ? t('composer.model.group_local') : t('composer.model.group_cloud'),
    };
    const metaText = meta.filter((m) => m !== '').join(' · ');
    if (metaText) option.meta = metaText;
    if (unavailable.has(id)) option.description = t('onmachine.composer.model_unavailable');
    return option;
  });
}

// The context share in whole percent, or null without a known window or
// without usage that counts.
export function contextShare(usage: TokenUsage | undefined, window: number | undefined) {
  if (!usage || totalTokens(usage) <= 0) return null;
  if (typeof window !== 'number' || !(window > 0)) return null;
  return Math.min(100, Math.round((usage.context / window) * 100));
}

export function contextText(
  usage: TokenUsage | undefined,
  window: number | undefined,
  t: TFunction,
): string {
  if (!usage || totalTokens(usage) <= 0) return '';
  const pct = contextShare(usage, window);
  if (pct === null)
    return t('onmachine.composer.context_unknown', { used: formatTokenCount(usage.context) });
  return t('onmachine.composer.context_line', {
    pct,
    used: formatTokenCount(usage.context),
    window: formatTokenCount(window),
  });
}

export interface ProgressRingProps {
  pct?: number | null;
  size?: number;
  label?: string;
  testId?: string;
}

// A round mark filled clockwise from the top.
export function ProgressRing({ pct, size = 12, label, testId }: ProgressRingProps) {
  const given = typeof pct === 'number' && Number.isFinite(pct);
  const shown = given ? Math.max(3, Math.min(100, pct)) : 0;
  const ink = given && pct >= 80 ? 'var(--warn-ink)' : 'var(--accent)';
  const hole = Math.max(2, Math.round(size / 7));
  return (
    <span
      className="progress-ring"
      data-testid={testId}
      data-pct={given ? shown : undefined}
      role={label ? 'img' : undefined}
      aria-label={label || undefined}
      style={{
        width: size,
        height: size,
        background: `conic-gradient(${ink} ${shown}%, color-mix(in srgb, currentColor 18%, transparent) 0)`,
      }}
    >
      <span className="progress-ring-hole" style={{ inset: hole }} />
    </span>
  );
}

export interface ModelPickerProps extends ModelOptionInputs {
  wantedModels?: readonly string[];
  modelReady?: boolean;
  // The model list could not be read: the pill says so and asks again.
  modelsUnread?: boolean;
  onRetryModels?: () => void;
  usage?: TokenUsage;
  contextWindow?: number;
  contextBar?: boolean;
  onModelChange?: (model: string) => void;
  onPickModel?: () => void;
  onConnectModel?: () => void;
}

export const modelSearchFrom = 6;

// The model pill of the full composer: a warning without a model that can
// run, the picker over the offered models, or a placeholder while the list
// is loading.
export function ModelPicker(props: ModelPickerProps) {
  const { t } = useTranslation();
  if (props.modelReady === false) {
    const wanted = (props.wantedModels ?? []).map(modelShortName);
    return (
      <button
        type="button"
        className="composer-pill composer-pill-warn"
        aria-label={t('composer.model.none_aria')}
        title={
          wanted.length
            ? t('onmachine.composer.runs_on_models', {
                models: wanted.join(t('onmachine.list_or')),
              })
            : t('composer.model.connect')
        }
        onClick={() => props.onConnectModel?.()}
      >
        ⚠ {t('composer.model.none')}
      </button>
    );
  }
  if ((!props.models || props.models.length === 0) && props.modelsUnread)
    return (
      <button
        type="button"
        className="composer-pill"
        data-testid="composer-models-unread"
        onClick={() => props.onRetryModels?.()}
      >
        {t('outcome.load_failed')}
      </button>
    );
  if (!props.models || props.models.length === 0)
    return (
      <button
        type="button"
        className="composer-pill"
        disabled
        title={t('composer.model.loading_title')}
      >
        {t('composer.model.loading')}
      </button>
    );
  const options = modelOptions(props, t);
  const current = props.model ?? '';
  const currentOption = options.find((o) => o.value === current);
  const label = modelLabel(current, props.modelLabels);
  const text = contextText(props.usage, props.contextWindow, t);
  const share = contextShare(props.usage, props.contextWindow);
  const ringShown = props.contextBar === true && text !== '';
  return (
    <Dropdown
      value={current}
      options={options}
      onChange={(id) => props.onModelChange?.(id)}
      align="right"
      className="model-picker"
      displayLabel={label}
      leading={
        ringShown ? <ProgressRing pct={share} label={text} testId="context-ring" /> : undefined
      }
      tooltip={
        <div className="model-tooltip">
          <div className="model-tooltip-label">{label}</div>
          {currentOption?.group && <div className="composer-menu-desc">{currentOption.group}</div>}
          <div className="model-tooltip-context">
            <ProgressRing pct={share} size={14} />
            <span>{text || t('onmachine.composer.no_usage')}</span>
          </div>
          <div className="composer-menu-desc">{t('onmachine.composer.click_change_model')}</div>
        </div>
      }
      searchFrom={modelSearchFrom}
      searchPlaceholder={t('composer.model.search')}
      footer={
        props.onPickModel ? (
          <button type="button" className="composer-menu-row" onClick={() => props.onPickModel?.()}>
            <span className="composer-menu-label">+ {t('composer.model.pick_or_configure')}</span>
          </button>
        ) : undefined
      }
      testId="model-picker"
    />
  );
}
