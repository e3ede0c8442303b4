import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  dateAndTime,
  dateOnly,
  formatterLifeMs,
  prepareMessageClock,
  shortTime,
  twoDigitTime,
} from './clock';

const dates = [
  new Date(0),
  new Date(Date.UTC(2026, 0, 1, 0, 0, 0)),
  new Date(Date.UTC(2026, 2, 29, 1, 30, 5)),
  new Date(Date.UTC(2026, 11, 31, 23, 59, 59)),
  new Date(Date.UTC(1999, 6, 4, 12, 7, 9)),
];

describe('clock', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each(dates.map((d) => [d.toISOString(), d]))('gives the toLocale… texts for %s', (_, date) => {
    expect(shortTime(date)).toBe(
      date.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' }),
    );
    expect(twoDigitTime(date)).toBe(
      date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' }),
    );
    expect(dateAndTime(date)).toBe(date.toLocaleString());
    expect(dateOnly(date)).toBe(date.toLocaleDateString());
  });

  it('makes a formatter once a minute, not once a call, and again when the clock goes back', () => {
    let now = 5_000_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    const Real = Intl.DateTimeFormat;
    let made = 0;
    Intl.DateTimeFormat = new Proxy(Real, {
      construct(target, args: ConstructorParameters<typeof Real>) {
        made++;
        return new target(...args);
      },
    });
    try {
      shortTime(dates[1]);
      const first = made;
      for (let i = 0; i < 200; i++) shortTime(dates[i % dates.length]);
      expect(made).toBe(first);
      now += formatterLifeMs;
      shortTime(dates[2]);
      expect(made).toBe(first + 1);
      now -= 10_000;
      expect(shortTime(dates[3])).toBe(
        dates[3].toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' }),
      );
      expect(made).toBe(first + 2);
    } finally {
      Intl.DateTimeFormat = Real;
    }
  });

  it('prepares the formatters of message times, so that drawing messages makes none', () => {
    let now = 9_000_000_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    const Real = Intl.DateTimeFormat;
    let made = 0;
    Intl.DateTimeFormat = new Proxy(Real, {
      construct(target, args: ConstructorParameters<typeof Real>) {
        made++;
        return new target(...args);
      },
    });
    try {
      prepareMessageClock();
      expect(made).toBe(2);
      now += 1000;
      for (const date of dates) {
        shortTime(date);
        dateAndTime(date);
      }
      expect(made).toBe(2);
    } finally {
      Intl.DateTimeFormat = Real;
    }
  });
});
