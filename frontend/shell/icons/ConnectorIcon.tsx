import { brandColor, brandStyle, connectorLabel, isDarkColor, type BrandedRecord } from './brand';
import { ConnectorMark, lookupConnectorLogo } from './connectorLogos';

// Only the two custom properties go inline: the mark's colour and the tile's
// background come from the stylesheet, which changes them for the dark theme.
function brandVariables(colour: string) {
  const { '--brand': brand, '--brand-soft': soft } = brandStyle(colour);
  return { '--brand': brand, '--brand-soft': soft } as Record<string, string>;
}

type Props = { connector: BrandedRecord | null | undefined; size?: number; title?: string | null };

export function ConnectorIcon({ connector, size = 18, title }: Props) {
  const colour = brandColor(connector);
  const { key, entry } = lookupConnectorLogo(connector?.logo);
  const label = connectorLabel(connector, entry.label, title);
  return (
    <span
      className="connector-icon"
      role="img"
      aria-label={label}
      title={label}
      data-logo={key}
      data-brand={key}
      data-dark-mark={isDarkColor(colour) ? '' : undefined}
      style={{ ...brandVariables(colour), width: size, height: size }}
    >
      <ConnectorMark entry={entry} />
    </span>
  );
}

export function badgeIconSize(size: number): number {
  return Math.round(size * 0.56);
}

export function ConnectorBadge({ connector, size = 32, title }: Props) {
  const colour = brandColor(connector);
  const { key, entry } = lookupConnectorLogo(connector?.logo);
  const label = connectorLabel(connector, entry.label, title);
  return (
    <span
      className="connector-badge"
      role="img"
      aria-label={label}
      title={label}
      data-logo={key}
      data-brand={key}
      style={{ ...brandVariables(colour), width: size, height: size }}
    >
      <ConnectorIcon connector={connector} size={badgeIconSize(size)} title={label} />
    </span>
  );
}
