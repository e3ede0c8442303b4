// Plain helpers of the right rail: icons for result kinds, the time line of
// a result, the records the rail opens for a path or a folder, and the
// lookup of a linked result.
import type { IconName } from '../shell/icons/Icon';
import { baseName } from '../shell/text/paths';
import { shortTime } from '../shell/text/clock';
import { artifactKind } from './artifactPreview';
import type { ArtifactEntry } from './ArtifactViewer';

export const maxResults = 16;
export const railWidth = 332;
export const teamWidthStep = 32;
export const minTeamWidth = 320;

export function artifactIcon(kind: string | undefined): IconName {
  switch (kind) {
    case 'image':
      return 'image';
    case 'html':
    case 'code':
      return 'fileCode';
    case 'csv':
    case 'sheet':
      return 'table';
    default:
      return 'file';
  }
}

export function formatTimeOfDay(seconds: number | null | undefined): string {
  if (!seconds) return '';
  return shortTime(new Date(seconds * 1000));
}

// A record for a path that the list does not describe.
export function entryFromPath(path: string, origin?: string): ArtifactEntry {
  const entry: ArtifactEntry = {
    path,
    name: baseName(path),
    kind: artifactKind(path),
    size: 0,
    modified_at: 0,
  };
  if (origin) entry.origin = origin;
  return entry;
}

export function findResult(list: readonly ArtifactEntry[], path: string): ArtifactEntry | null {
  return (
    list.find((a) => a.path === path || a.path.endsWith(`/${path}`) || a.name === path) ?? null
  );
}

export function readResults(list: readonly unknown[]): ArtifactEntry[] {
  return list
    .filter(
      (a): a is ArtifactEntry =>
        !!a && typeof a === 'object' && typeof (a as ArtifactEntry).path === 'string',
    )
    .map((a) => ({
      ...a,
      name: typeof a.name === 'string' && a.name ? a.name : baseName(a.path),
    }));
}

export interface RootRecord {
  path: string;
  label?: string;
  writable?: boolean;
  exists?: boolean;
}

export function rootName(root: RootRecord): string {
  return root.label || baseName(root.path) || root.path;
}

export function folderEntry(root: RootRecord): ArtifactEntry {
  return {
    path: root.path,
    abs_path: root.path,
    name: rootName(root),
    kind: 'folder',
    size: 0,
    modified_at: 0,
    origin: 'files',
  };
}

// The width of the team view: the one the user set, kept within 320 px and
// three quarters of the window.
export function clampTeamWidth(width: number, windowWidth: number): number {
  return Math.max(minTeamWidth, Math.min(width, windowWidth * 0.75));
}
