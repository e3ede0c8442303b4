// The schedule of a routine travels as a five-field cron text. This page
// writes and reads one restricted form of it: a minute, an hour, "* *" and a
// day-of-week field for every day, weekdays, weekends or a single day.

export const repeatOptions = [
  { value: 'daily', label: 'Every day' },
  { value: 'weekdays', label: 'Weekdays' },
  { value: 'weekends', label: 'Weekends' },
  { value: '1', label: 'Every Monday' },
  { value: '2', label: 'Every Tuesday' },
  { value: '3', label: 'Every Wednesday' },
  { value: '4', label: 'Every Thursday' },
  { value: '5', label: 'Every Friday' },
  { value: '6', label: 'Every Saturday' },
  { value: '0', label: 'Every Sunday' },
] as const;

// The repeat choice of a stored schedule this page cannot read; saving with
// it keeps the stored schedule unchanged.
export const customRepeat = { value: 'custom', label: 'Keep existing schedule' } as const;

export const defaultTime = '09:00';
export const defaultRepeat = 'daily';

export const scheduleError = 'Choose a valid time and repeat option.';

const cronPattern = /^(\d{1,2}) (\d{1,2}) \* \* (\*|1-5|0,6|6,0|[0-6])$/;

const pad = (n: number) => String(n).padStart(2, '0');

export function parseSchedule(cron: unknown): { time: string; freq: string } {
  const text = typeof cron === 'string' ? cron.trim().replace(/\s+/g, ' ') : '';
  const match = cronPattern.exec(text);
  const custom = { time: defaultTime, freq: customRepeat.value };
  if (!match) return custom;
  const minute = Number(match[1]);
  const hour = Number(match[2]);
  if (minute > 59 || hour > 23) return custom;
  const day = match[3];
  const freq =
    day === '*' ? 'daily' : day === '1-5' ? 'weekdays' : day.includes(',') ? 'weekends' : day;
  return { time: `${pad(hour)}:${pad(minute)}`, freq };
}

export function isValidTimeOfDay(text: unknown): boolean {
  return typeof text === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(text);
}

export function buildSchedule(time: string, freq: string): string {
  if (!isValidTimeOfDay(time) || !repeatOptions.some((option) => option.value === freq))
    throw new Error(scheduleError);
  const [hour, minute] = time.split(':').map(Number);
  const day =
    freq === 'daily' ? '*' : freq === 'weekdays' ? '1-5' : freq === 'weekends' ? '0,6' : freq;
  return `${minute} ${hour} * * ${day}`;
}

export function formatEpochSeconds(seconds: unknown): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds === 0) return '—';
  return new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' }).format(
    new Date(seconds * 1000),
  );
}

const statusLabels: Record<string, string> = {
  ok: 'Completed',
  completed: 'Completed',
  running: 'In progress',
  error: 'Needs attention',
  failed: 'Needs attention',
  cancelled: 'Stopped',
};

export const runStatusLabel = (status: unknown): string =>
  typeof status === 'string' ? (statusLabels[status] ?? status) : '';

export const runTriggerLabel = (trigger: unknown): string =>
  trigger === 'manual' ? 'Started by you' : 'Scheduled';
