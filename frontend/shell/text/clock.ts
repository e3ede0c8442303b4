// Dates and times in the user's own format, with formatters made once.
// `toLocaleTimeString` and `toLocaleString` build a new formatter (and look up
// the locale's data) on every call; a transcript draws two stamps per message,
// which made that the largest single cost of drawing a restored conversation.
// Each helper here gives the same text as the `toLocale…` call it names. A
// formatter is made again once a minute, so that a change of the computer's
// time zone or language shows without a reload.

type Formatter = (date: Date) => string;

export const formatterLifeMs = 60_000;

function cached(options: Intl.DateTimeFormatOptions): Formatter {
  let format: Intl.DateTimeFormat | null = null;
  let madeAt = 0;
  return (date) => {
    const now = Date.now();
    if (!format || now - madeAt >= formatterLifeMs || now < madeAt) {
      format = new Intl.DateTimeFormat(undefined, options);
      madeAt = now;
    }
    return format.format(date);
  };
}

// date.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' })
export const shortTime = cached({ hour: 'numeric', minute: '2-digit' });

// date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' })
export const twoDigitTime = cached({ hour: '2-digit', minute: '2-digit' });

// date.toLocaleString(): the date and the time with seconds.
export const dateAndTime = cached({
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
});

// date.toLocaleDateString()
export const dateOnly = cached({ year: 'numeric', month: 'numeric', day: 'numeric' });

// Makes the formatters that a conversation's messages use, ahead of their
// drawing: the first formatter of a page also loads the locale's data, which
// in some webviews takes longer than drawing a dozen messages.
export function prepareMessageClock(): void {
  const now = new Date();
  shortTime(now);
  dateAndTime(now);
}
