// What the root keeps of the settings answer, and how it names a model.
import type { ApiAnswer } from '../api';

export interface RootSettings {
  models: string[];
  labels: Record<string, string>;
  config: Record<string, unknown>;
  contextWindows: Record<string, number>;
  contextBar: boolean;
  hideReasoning: boolean;
  modelReady: unknown;
  configuredModel: string | null;
  surfaces: Record<string, boolean>;
}

export const initialSettings: RootSettings = {
  models: [],
  labels: {},
  config: {},
  contextWindows: {},
  contextBar: false,
  hideReasoning: false,
  modelReady: undefined,
  configuredModel: null,
  surfaces: { work: true, chat: false, code: false },
};

export const objectOr = <T>(value: unknown, fallback: T): T =>
  value && typeof value === 'object' && !Array.isArray(value) ? (value as T) : fallback;

export function readRootSettings(answer: ApiAnswer, previous: RootSettings): RootSettings {
  return {
    models: Array.isArray(answer.models) ? answer.models.filter((m) => typeof m === 'string') : [],
    labels: objectOr(answer.model_labels, {}),
    config: objectOr(answer.model_config, {}),
    contextWindows: objectOr(answer.model_context_windows, {}),
    contextBar: answer.context_bar === true,
    hideReasoning: answer.hide_reasoning_running === true,
    modelReady: answer.model_ready,
    configuredModel: typeof answer.model === 'string' ? answer.model : null,
    surfaces: objectOr(answer.surfaces, previous.surfaces),
  };
}

// The part of a model's label before " · ", else the id after its provider.
export function modelLabel(model: string, labels: Record<string, string>): string {
  const label = labels[model];
  if (typeof label === 'string' && label) return label.split(' · ')[0];
  const at = model.indexOf(':');
  return at >= 0 ? model.slice(at + 1) : model;
}
