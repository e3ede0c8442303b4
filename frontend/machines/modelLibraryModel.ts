// The model library's data: the local models of a list answer and how sizes
// are written.
import type { ApiAnswer } from '../shell/api';
import { textOf as text } from '../shell/api/read';

export type ModelId = string;

export type LocalModelStatus =
  'available' | 'downloading' | 'pausing' | 'paused' | 'loading' | 'ready' | 'active';

export interface LocalModel {
  id: string;
  kind: string;
  name: string;
  description: string;
  provider: string;
  parameters: string;
  memory_gb: number;
  bytes: number;
  status: string;
  progress: number;
  error?: string;
}

const number = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) ? value : 0;

// The local entries of a list answer, read field by field so that a missing
// or mistyped field shows as empty rather than breaking the page.
export function localModelsOf(answer: ApiAnswer): LocalModel[] {
  const list = Array.isArray(answer.models) ? answer.models : [];
  return list.flatMap((entry): LocalModel[] => {
    if (!entry || typeof entry !== 'object') return [];
    const record = entry as Record<string, unknown>;
    if (record.kind !== 'local' || typeof record.id !== 'string' || !record.id) return [];
    const model: LocalModel = {
      id: record.id,
      kind: 'local',
      name: text(record.name) || record.id,
      description: text(record.description),
      provider: text(record.provider),
      parameters: text(record.parameters),
      memory_gb: number(record.memory_gb),
      bytes: number(record.bytes),
      status: text(record.status),
      progress: number(record.progress),
    };
    if (typeof record.error === 'string' && record.error) model.error = record.error;
    return [model];
  });
}

// A byte count in decimal gigabytes with one decimal.
export function gigabytes(bytes: number): string {
  return `${(bytes / 1e9).toFixed(1)} GB`;
}
