import type { ReactElement } from 'react';

// Line drawings in a 24-unit box, stroked in the current text colour. The few
// filled icons say so in their entry and carry no stroke.
type IconDrawing = { filled?: boolean; body: ReactElement };

const line = (body: ReactElement): IconDrawing => ({ body });
const filled = (body: ReactElement): IconDrawing => ({ filled: true, body });

export const iconDrawings = {
  languages: line(
    <>
      <path d="M4 5h9M8.5 3v2M6 5c.6 3.6 3 6.4 6 8M11 5c-.8 3.8-3.4 7-7 9" />
      <path d="M12.5 21l4-9 4 9M14 17.5h5" />
    </>,
  ),
  check: line(<path d="M5 12.5l4.5 4.5L19 7.5" />),
  download: line(<path d="M12 4v11M7.5 10.5L12 15l4.5-4.5M5 19.5h14" />),
  book: line(
    <>
      <path d="M4.5 5.5A2.5 2.5 0 0 1 7 3h12.5v15H7a2.5 2.5 0 0 0-2.5 2.5z" />
      <path d="M4.5 20.5A2.5 2.5 0 0 1 7 18h12.5v3H7" />
    </>,
  ),
  sparkle: filled(
    <path d="M12 2.5c.7 4.9 2.6 6.8 7.5 7.5-4.9.7-6.8 2.6-7.5 7.5-.7-4.9-2.6-6.8-7.5-7.5 4.9-.7 6.8-2.6 7.5-7.5z" />,
  ),
  // "logo" is drawn as the application image, see Icon below.
  logo: line(<></>),
  sidebar: line(
    <>
      <rect x="3.5" y="4.5" width="17" height="15" rx="2.5" />
      <path d="M9.5 4.5v15" />
    </>,
  ),
  sidebarRight: line(
    <>
      <rect x="3.5" y="4.5" width="17" height="15" rx="2.5" />
      <path d="M14.5 4.5v15" />
    </>,
  ),
  team: line(
    <>
      <circle cx="9" cy="8.5" r="3" />
      <path d="M3.5 19c.6-3.2 2.7-5 5.5-5s4.9 1.8 5.5 5" />
      <circle cx="16.5" cy="9.5" r="2.5" />
      <path d="M16 14.2c2.4.1 4 1.6 4.5 4.3" />
    </>,
  ),
  arrowRight: line(<path d="M5 12h14M13.5 6.5L19 12l-5.5 5.5" />),
  user: line(
    <>
      <circle cx="12" cy="8.5" r="3.5" />
      <path d="M5 20c.8-3.9 3.5-6 7-6s6.2 2.1 7 6" />
    </>,
  ),
  signOut: line(
    <path d="M10 4.5H6.5a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2H10M14.5 8l4 4-4 4M18.5 12H9.5" />,
  ),
  folder: line(
    <path d="M3.5 7a2 2 0 0 1 2-2h4l2 2.5h7a2 2 0 0 1 2 2V17a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z" />,
  ),
  shield: line(<path d="M12 3.5l7 2.7v5.3c0 4.3-2.9 7.6-7 9-4.1-1.4-7-4.7-7-9V6.2z" />),
  phone: line(
    <>
      <rect x="7" y="3" width="10" height="18" rx="2.5" />
      <path d="M11 17.5h2" />
    </>,
  ),
  monitor: line(
    <>
      <rect x="3" y="4.5" width="18" height="12" rx="2" />
      <path d="M9 20h6M12 16.5V20" />
    </>,
  ),
  cloud: line(<path d="M7 18.5a4 4 0 0 1-.6-8A5.5 5.5 0 0 1 17 9a4.8 4.8 0 0 1 .5 9.5z" />),
  file: line(
    <>
      <path d="M14 3.5H7.5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h9a2 2 0 0 0 2-2V8z" />
      <path d="M14 3.5V8h4.5" />
    </>,
  ),
  fileCode: line(
    <>
      <path d="M14 3.5H7.5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h9a2 2 0 0 0 2-2V8z" />
      <path d="M14 3.5V8h4.5M10 12.5l-2 2 2 2M14 12.5l2 2-2 2" />
    </>,
  ),
  image: line(
    <>
      <rect x="3.5" y="4.5" width="17" height="15" rx="2" />
      <circle cx="9" cy="9.5" r="1.5" />
      <path d="M20.5 15.5l-4.5-4.5-9 8.5" />
    </>,
  ),
  table: line(
    <>
      <rect x="3.5" y="4.5" width="17" height="15" rx="2" />
      <path d="M3.5 9.5h17M3.5 14.5h17M10 9.5v10" />
    </>,
  ),
  mic: line(
    <>
      <rect x="9" y="3" width="6" height="11" rx="3" />
      <path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21" />
    </>,
  ),
  stop: filled(<rect x="6" y="6" width="12" height="12" rx="2.5" />),
  x: line(<path d="M6.5 6.5l11 11M17.5 6.5l-11 11" />),
  info: line(
    <>
      <circle cx="12" cy="12" r="8.5" />
      <path d="M12 11v5.5M12 7.8v.2" />
    </>,
  ),
  warning: line(
    <>
      <path d="M10.3 4.3a2 2 0 0 1 3.4 0l7.3 12.6a2 2 0 0 1-1.7 3H4.7a2 2 0 0 1-1.7-3z" />
      <path d="M12 9.5v4M12 16.8v.2" />
    </>,
  ),
  folderPlus: line(
    <>
      <path d="M3.5 7a2 2 0 0 1 2-2h4l2 2.5h7a2 2 0 0 1 2 2V17a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z" />
      <path d="M12 10.5v5M9.5 13h5" />
    </>,
  ),
  brain: line(
    <>
      <path d="M9 4.5a3 3 0 0 0-3 3 3 3 0 0 0-1.5 5.3A3.2 3.2 0 0 0 7 18a2.5 2.5 0 0 0 5 .5V6.5a2 2 0 0 0-3-2z" />
      <path d="M15 4.5a3 3 0 0 1 3 3 3 3 0 0 1 1.5 5.3A3.2 3.2 0 0 1 17 18a2.5 2.5 0 0 1-5 .5" />
    </>,
  ),
  plus: line(<path d="M12 5v14M5 12h14" />),
  clock: line(
    <>
      <circle cx="12" cy="12" r="8.5" />
      <path d="M12 7.5V12l3 2" />
    </>,
  ),
  sliders: line(
    <>
      <path d="M4 7h9M17 7h3M4 17h3M11 17h9" />
      <circle cx="15" cy="7" r="2" />
      <circle cx="9" cy="17" r="2" />
    </>,
  ),
  gear: line(
    <>
      <circle cx="12" cy="12" r="3" />
      <path d="M12 3.5v2.2M12 18.3v2.2M3.5 12h2.2M18.3 12h2.2M6 6l1.6 1.6M16.4 16.4L18 18M6 18l1.6-1.6M16.4 7.6L18 6" />
    </>,
  ),
  inbox: line(
    <>
      <path d="M4 13.5l2.2-7.3A2 2 0 0 1 8.1 4.8h7.8a2 2 0 0 1 1.9 1.4l2.2 7.3V18a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2z" />
      <path d="M4 13.5h4.5l1.5 2.5h4l1.5-2.5H20" />
    </>,
  ),
  code: line(<path d="M8.5 7L3.5 12l5 5M15.5 7l5 5-5 5M13.5 5l-3 14" />),
  chat: line(
    <path d="M5 5.5h14a1.5 1.5 0 0 1 1.5 1.5v9a1.5 1.5 0 0 1-1.5 1.5h-8l-4.5 3.5v-3.5H5A1.5 1.5 0 0 1 3.5 16V7A1.5 1.5 0 0 1 5 5.5z" />,
  ),
  workList: line(
    <>
      <path d="M10 6.5h10M10 12h10M10 17.5h10" />
      <path d="M4 6.5l1.3 1.3L7.5 5.5M4 12l1.3 1.3 2.2-2.3M4 17.5l1.3 1.3 2.2-2.3" />
    </>,
  ),
  wrench: line(
    <path d="M14.5 4a4.5 4.5 0 0 0-4.2 6L4 16.3a1.9 1.9 0 0 0 2.7 2.7L13 12.7a4.5 4.5 0 0 0 6-4.2l-2.7 2.7-2.6-.9-.9-2.6z" />,
  ),
  search: line(
    <>
      <circle cx="10.5" cy="10.5" r="6" />
      <path d="M15 15l5 5" />
    </>,
  ),
  diamond: filled(<path d="M12 3l9 9-9 9-9-9z" />),
  pencil: line(<path d="M15.5 4.5l4 4L8.5 19.5 4 20l.5-4.5zM13.5 6.5l4 4" />),
  branch: line(
    <>
      <circle cx="7" cy="5.5" r="2" />
      <circle cx="7" cy="18.5" r="2" />
      <circle cx="17" cy="7.5" r="2" />
      <path d="M7 7.5v9M17 9.5c0 4-5 3.5-8.5 7.5" />
    </>,
  ),
  arrowLeft: line(<path d="M19 12H5M10.5 6.5L5 12l5.5 5.5" />),
  copy: line(
    <>
      <rect x="8.5" y="8.5" width="11.5" height="11.5" rx="2" />
      <path d="M15.5 8.5V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v7.5a2 2 0 0 0 2 2h2.5" />
    </>,
  ),
  refresh: line(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4.5v4h-4" />),
  panelClose: line(
    <>
      <rect x="3.5" y="4.5" width="17" height="15" rx="2.5" />
      <path d="M14.5 4.5v15M10.5 10l-2 2 2 2" />
    </>,
  ),
  panelOpen: line(
    <>
      <rect x="3.5" y="4.5" width="17" height="15" rx="2.5" />
      <path d="M14.5 4.5v15M8.5 10l2 2-2 2" />
    </>,
  ),
  plug: line(<path d="M9 3.5v4M15 3.5v4M6.5 7.5h11v3a5.5 5.5 0 0 1-11 0zM12 16v4.5" />),
  audit: line(
    <>
      <path d="M8 4.5H6.5a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2v-12a2 2 0 0 0-2-2H16" />
      <rect x="8" y="3" width="8" height="3.5" rx="1" />
      <path d="M8.5 11.5h7M8.5 15.5h5" />
    </>,
  ),
  chevronRight: line(<path d="M9.5 6l6 6-6 6" />),
  chevronDown: line(<path d="M6 9.5l6 6 6-6" />),
  moreHorizontal: filled(
    <>
      <circle cx="5.5" cy="12" r="1.7" />
      <circle cx="12" cy="12" r="1.7" />
      <circle cx="18.5" cy="12" r="1.7" />
    </>,
  ),
  pin: line(<path d="M9 3.5h6l-1 6 3.5 3.5v1.5h-11V13L10 9.5zM12 14.5v6" />),
  archive: line(
    <>
      <rect x="3.5" y="4.5" width="17" height="4" rx="1" />
      <path d="M5 8.5v9.5a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8.5M10 12.5h4" />
    </>,
  ),
  trash: line(
    <path d="M4.5 7h15M9.5 7V4.5h5V7M6.5 7l1 12.5a1.5 1.5 0 0 0 1.5 1.5h6a1.5 1.5 0 0 0 1.5-1.5l1-12.5M10 11v6M14 11v6" />,
  ),
} satisfies Record<string, IconDrawing>;

export type IconName = keyof typeof iconDrawings;

export const iconNames = Object.keys(iconDrawings) as IconName[];

export const appIconPath = '/tavrel/icon.png';

type IconProps = { name: IconName | (string & {}); size?: number; className?: string };

export function Icon({ name, size = 16, className }: IconProps) {
  if (!Object.hasOwn(iconDrawings, name)) return null;
  if (name === 'logo') {
    return (
      <img
        src={appIconPath}
        alt=""
        width={size}
        height={size}
        className={['icon-logo', className].filter(Boolean).join(' ')}
        style={{ borderRadius: Math.max(3, 0.26 * size) }}
        data-icon="logo"
      />
    );
  }
  const drawing: IconDrawing = iconDrawings[name as IconName];
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={drawing.filled ? 'currentColor' : 'none'}
      stroke={drawing.filled ? 'none' : 'currentColor'}
      strokeWidth={drawing.filled ? undefined : 1.7}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      className={className}
      data-icon={name}
    >
      {drawing.body}
    </svg>
  );
}
