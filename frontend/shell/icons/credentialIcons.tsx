import type { ReactElement } from 'react';
import { prototypeFree } from './prototypeFree';
import { SetMark } from './SetMark';

// The marks of the credential kinds offered in the sandbox settings.
export type CredentialIcon = { label: string; color: string; mark: ReactElement };

// Free of side effects, like the connector marks' builders, so that the
// marks go only where they are drawn. The name, label and colour are the
// set's own.
/* @__NO_SIDE_EFFECTS__ */
function fromSet(name: string, label: string, color: string): CredentialIcon {
  return { label, color, mark: <SetMark name={name} /> };
}

// Our own mark for AWS credentials: a smile with an arrow head under three
// stacked blocks, not the vendor's artwork.
const awsMark: CredentialIcon = {
  label: 'AWS',
  color: '#FF9900',
  mark: (
    <path d="M5 5h3.5v5H5zM10.25 5h3.5v5h-3.5zM15.5 5H19v5h-3.5zM3 14c5 4 13 4 18 0-4.5 5.5-13.5 5.5-18 0zM17.3 12.6l4.2-.1-1.4 3.8z" />
  ),
};

export const credentialIcons: Readonly<Record<string, CredentialIcon>> = prototypeFree({
  gh: fromSet('github', 'GitHub', '#181717'),
  aws: awsMark,
  'aws-credentials': awsMark,
  kube: fromSet('kubernetes', 'Kubernetes', '#326CE5'),
  npm: fromSet('npm', 'npm', '#CB3837'),
  docker: fromSet('docker', 'Docker', '#2496ED'),
  gcloud: fromSet('google_cloud', 'Google Cloud', '#4285F4'),
  terraform: fromSet('terraform', 'Terraform', '#844FBA'),
});

export function CredentialMark({ kind, size = 18 }: { kind: string; size?: number }) {
  if (!Object.hasOwn(credentialIcons, kind)) return null;
  const icon = credentialIcons[kind];
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={icon.color}
      role="img"
      aria-label={icon.label}
      data-credential={kind}
    >
      {icon.mark}
    </svg>
  );
}
