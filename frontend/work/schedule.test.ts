import { describe, expect, it } from 'vitest';
import {
  buildSchedule,
  formatEpochSeconds,
  isValidTimeOfDay,
  parseSchedule,
  runStatusLabel,
  runTriggerLabel,
} from './schedule';
import { groupPersonas, sandboxSiteLabel } from './folders';

describe('reading a schedule', () => {
  it.each([
    ['0 9 * * *', '09:00', 'daily'],
    ['30 7 * * 1-5', '07:30', 'weekdays'],
    ['0 10 * * 6,0', '10:00', 'weekends'],
    ['0 10 * * 0,6', '10:00', 'weekends'],
    ['15 18 * * 3', '18:15', '3'],
    ['05 08 * * *', '08:05', 'daily'],
    ['  0   9 *  * *  ', '09:00', 'daily'],
    ['59 23 * * 0', '23:59', '0'],
  ])('%j reads as %s %s', (cron, time, freq) => {
    expect(parseSchedule(cron)).toEqual({ time, freq });
  });

  it.each([
    ['0 9 * * 1,3'],
    ['0 9 * * 7'],
    ['60 9 * * *'],
    ['0 24 * * *'],
    ['*/5 9 * * *'],
    ['0 9 1 * *'],
    ['0 9 * 2 *'],
    ['000 9 * * *'],
    ['0 9 * *'],
    [''],
    [undefined],
  ])('%j reads as a schedule kept as it is', (cron) => {
    expect(parseSchedule(cron)).toEqual({ time: '09:00', freq: 'custom' });
  });
});

describe('writing a schedule', () => {
  it.each([
    ['09:05', 'weekdays', '5 9 * * 1-5'],
    ['00:00', '0', '0 0 * * 0'],
    ['23:59', 'daily', '59 23 * * *'],
    ['07:30', 'weekends', '30 7 * * 0,6'],
    ['12:00', '6', '0 12 * * 6'],
  ])('%s %s gives %j', (time, freq, cron) => {
    expect(buildSchedule(time, freq)).toBe(cron);
    expect(parseSchedule(cron).time).toBe(time);
  });

  it.each([
    ['9:00', 'daily'],
    ['24:00', 'daily'],
    ['09:60', 'daily'],
    ['09:00', 'custom'],
    ['09:00', '7'],
    ['', 'daily'],
  ])('%j %j is refused', (time, freq) => {
    expect(() => buildSchedule(time, freq)).toThrow('Choose a valid time and repeat option.');
  });

  it.each([
    ['23:59', true],
    ['00:00', true],
    ['24:00', false],
    ['9:00', false],
    ['09:5', false],
    ['09:00 ', false],
    ['0900', false],
  ])('time %j valid: %s', (time, valid) => {
    expect(isValidTimeOfDay(time)).toBe(valid);
  });
});

describe('run labels and dates', () => {
  it.each([
    ['ok', 'Completed'],
    ['completed', 'Completed'],
    ['running', 'In progress'],
    ['error', 'Needs attention'],
    ['failed', 'Needs attention'],
    ['cancelled', 'Stopped'],
    ['queued', 'queued'],
  ])('status %s reads %s', (status, label) => {
    expect(runStatusLabel(status)).toBe(label);
  });

  it('names who started a run', () => {
    expect(runTriggerLabel('manual')).toBe('Started by you');
    expect(runTriggerLabel('cron')).toBe('Scheduled');
  });

  it('shows a dash for a missing time', () => {
    expect(formatEpochSeconds(0)).toBe('—');
    expect(formatEpochSeconds(undefined)).toBe('—');
    expect(formatEpochSeconds(1_700_000_000)).toMatch(/2023/);
  });
});

describe('folder helpers', () => {
  it('orders persona groups: none, engineering, security, then by key', () => {
    const personas = [
      { id: 'z', group: 'writing' },
      { id: 's', group: 'security' },
      { id: 'a', group: '' },
      { id: 'e', group: 'engineering' },
      { id: 'g', group: 'general' },
      { id: 'd', group: 'data' },
      { id: 'b' },
    ];
    expect(groupPersonas(personas).map((g) => [g.group, g.personas.map((p) => p.id)])).toEqual([
      ['', ['a', 'g', 'b']],
      ['engineering', ['e']],
      ['security', ['s']],
      ['data', ['d']],
      ['writing', ['z']],
    ]);
  });

  it('drops only the HTTPS port from a site', () => {
    expect(sandboxSiteLabel('api.example.com:443')).toBe('api.example.com');
    expect(sandboxSiteLabel('api.example.com:8443')).toBe('api.example.com:8443');
  });
});
