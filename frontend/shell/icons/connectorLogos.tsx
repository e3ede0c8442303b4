import type { ReactElement } from 'react';
import { prototypeFree } from './prototypeFree';
import { SetMark } from './SetMark';

// A mark in a 24-unit box. Filled marks are painted in the current colour;
// line marks are stroked in it at 1.8 with round ends and joins.
export type ConnectorLogo = { label: string; kind: 'filled' | 'line'; mark: ReactElement };

// The builders below have no side effects, and say so to the bundler: the
// table then goes only into the chunks of views that draw it.
/* @__NO_SIDE_EFFECTS__ */
function fromSet(name: string, label: string): ConnectorLogo {
  return { label, kind: 'filled', mark: <SetMark name={name} /> };
}
/* @__NO_SIDE_EFFECTS__ */
function ownFilled(label: string, mark: ReactElement): ConnectorLogo {
  return { label, kind: 'filled', mark };
}
/* @__NO_SIDE_EFFECTS__ */
function ownLine(label: string, mark: ReactElement): ConnectorLogo {
  return { label, kind: 'line', mark };
}

export const connectorLogos: Readonly<Record<string, ConnectorLogo>> = prototypeFree({
  asana: fromSet('asana', 'Asana'),
  box: fromSet('box', 'Box'),
  clickup: fromSet('clickup', 'ClickUp'),
  confluence: fromSet('confluence', 'Confluence'),
  datadog: fromSet('datadog', 'Datadog'),
  discord: fromSet('discord', 'Discord'),
  dropbox: fromSet('dropbox', 'Dropbox'),
  figma: fromSet('figma', 'Figma'),
  github: fromSet('github', 'GitHub'),
  gitlab: fromSet('gitlab', 'GitLab'),
  gmail: fromSet('gmail', 'Gmail'),
  google_calendar: fromSet('google_calendar', 'Google Calendar'),
  google_drive: fromSet('google_drive', 'Google Drive'),
  hubspot: fromSet('hubspot', 'HubSpot'),
  jira: fromSet('jira', 'Jira'),
  linear: fromSet('linear', 'Linear'),
  mixpanel: fromSet('mixpanel', 'Mixpanel'),
  notion: fromSet('notion', 'Notion'),
  pagerduty: fromSet('pagerduty', 'PagerDuty'),
  posthog: fromSet('posthog', 'PostHog'),
  quickbooks: fromSet('quickbooks', 'QuickBooks'),
  stripe: fromSet('stripe', 'Stripe'),
  telegram: fromSet('telegram', 'Telegram'),
  whatsapp: fromSet('whatsapp', 'WhatsApp'),
  zendesk: fromSet('zendesk', 'Zendesk'),

  // Our own filled marks: simple geometric shapes, not the vendors' artwork.
  slack: ownFilled(
    'Slack',
    <path d="M8.5 3a1.5 1.5 0 0 1 1.5 1.5V7h4V4.5a1.5 1.5 0 0 1 3 0V7h2.5a1.5 1.5 0 0 1 0 3H17v4h2.5a1.5 1.5 0 0 1 0 3H17v2.5a1.5 1.5 0 0 1-3 0V17h-4v2.5a1.5 1.5 0 0 1-3 0V17H4.5a1.5 1.5 0 0 1 0-3H7v-4H4.5a1.5 1.5 0 0 1 0-3H7V4.5A1.5 1.5 0 0 1 8.5 3zM10 10v4h4v-4z" />,
  ),
  salesforce: ownFilled(
    'Salesforce',
    <path d="M7 18.5a4.5 4.5 0 0 1-.9-8.9 5.5 5.5 0 0 1 10.2-2A4.6 4.6 0 0 1 18 18.5z" />,
  ),
  outlook: ownFilled(
    'Outlook',
    <path
      fillRule="evenodd"
      d="M5 3.5h14A2.5 2.5 0 0 1 21.5 6v12a2.5 2.5 0 0 1-2.5 2.5H5A2.5 2.5 0 0 1 2.5 18V6A2.5 2.5 0 0 1 5 3.5zM12 7.5a4.5 4.5 0 1 0 0 9 4.5 4.5 0 0 0 0-9zm0 2.3a2.2 2.2 0 1 1 0 4.4 2.2 2.2 0 0 1 0-4.4z"
    />,
  ),
  canva: ownFilled(
    'Canva',
    <path
      fillRule="evenodd"
      d="M12 2.5a9.5 9.5 0 1 1 0 19 9.5 9.5 0 0 1 0-19zm1.6 4.3a5.2 5.2 0 1 0 0 10.4 5.2 5.2 0 0 0 0-10.4z"
    />,
  ),

  // Our own line marks.
  attio: ownLine('Attio', <path d="M5 20L12 4l7 16M8.2 13.5h7.6" />),
  monday: ownLine('monday.com', <path d="M4 7.5h16M4 12h11M4 16.5h6" />),
  descript: ownLine('Descript', <path d="M4 6h10M4 10h16M4 14h7M4 18h13" />),
  clay: ownLine('Clay', <path d="M5.5 16.5a6.5 6.5 0 0 1 13 0M3.5 16.5h17" />),
  close: ownLine(
    'Close',
    <>
      <ellipse cx="12" cy="12" rx="9" ry="3.6" />
      <ellipse cx="12" cy="12" rx="9" ry="3.6" transform="rotate(60 12 12)" />
      <ellipse cx="12" cy="12" rx="9" ry="3.6" transform="rotate(120 12 12)" />
    </>,
  ),
  docusign: ownLine('Docusign', <path d="M14.5 3.5l3.5 3.5-7.5 7.5H7V11zM4 20h16" />),
  amplitude: ownLine('Amplitude', <path d="M3 12.5h4l2.2-5.5 3.3 11 2.5-7.5 1.5 2h4.5" />),
  apollo: ownLine(
    'Apollo.io',
    <>
      <circle cx="10.5" cy="13.5" r="7" />
      <path d="M12.5 11.5L20 4M15 4h5v5" />
    </>,
  ),
  hunter: ownLine(
    'Hunter',
    <>
      <circle cx="12" cy="12" r="7" />
      <path d="M12 2.5v4M12 17.5v4M2.5 12h4M17.5 12h4" />
      <circle cx="12" cy="12" r="1.8" fill="currentColor" stroke="none" />
    </>,
  ),
  email: ownLine(
    'Email',
    <>
      <rect x="3" y="5.5" width="18" height="13" rx="2" />
      <path d="M3.5 7l8.5 6 8.5-6" />
    </>,
  ),
  browser: ownLine(
    'Browser',
    <>
      <circle cx="12" cy="12" r="8.5" />
      <path d="M3.5 12h17" />
      <ellipse cx="12" cy="12" rx="3.8" ry="8.5" />
    </>,
  ),
  mcp: ownLine(
    'MCP',
    <>
      <circle cx="12" cy="12" r="2.2" />
      <circle cx="12" cy="4.5" r="1.8" />
      <circle cx="5.5" cy="17.5" r="1.8" />
      <circle cx="18.5" cy="17.5" r="1.8" />
      <path d="M12 6.3v3.5M7 16.4l3.2-2.6M17 16.4l-3.2-2.6" />
    </>,
  ),
});

export const fallbackConnectorLogo: ConnectorLogo = ownLine(
  'Connector',
  <path d="M9 3.5v4M15 3.5v4M6.5 7.5h11v3a5.5 5.5 0 0 1-11 0zM12 16v4.5" />,
);

export function lookupConnectorLogo(key: string | null | undefined): {
  key: string;
  entry: ConnectorLogo;
} {
  const trimmed = typeof key === 'string' ? key.trim() : '';
  if (trimmed !== '' && Object.hasOwn(connectorLogos, trimmed)) {
    return { key: trimmed, entry: connectorLogos[trimmed] };
  }
  return { key: 'fallback', entry: fallbackConnectorLogo };
}

// Draws a mark at the size of its container.
export function ConnectorMark({ entry }: { entry: ConnectorLogo }) {
  return entry.kind === 'filled' ? (
    <svg viewBox="0 0 24 24" fill="currentColor" aria-hidden="true" focusable="false">
      {entry.mark}
    </svg>
  ) : (
    <svg
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {entry.mark}
    </svg>
  );
}
