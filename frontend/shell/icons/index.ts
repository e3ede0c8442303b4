export { Icon, iconNames, iconDrawings, appIconPath } from './Icon';
export type { IconName } from './Icon';
export {
  connectorLogos,
  fallbackConnectorLogo,
  lookupConnectorLogo,
  ConnectorMark,
} from './connectorLogos';
export type { ConnectorLogo } from './connectorLogos';
export {
  brandColor,
  hexToRgba,
  brandStyle,
  isDarkColor,
  connectorLabel,
  neutralBrandColor,
} from './brand';
export type { BrandedRecord, BrandStyle } from './brand';
export { ConnectorIcon, ConnectorBadge, badgeIconSize } from './ConnectorIcon';
export { credentialIcons, CredentialMark } from './credentialIcons';
export type { CredentialIcon } from './credentialIcons';
export { PageHeading } from './PageHeading';
