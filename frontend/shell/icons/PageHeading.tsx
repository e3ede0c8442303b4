import type { ReactNode } from 'react';

export function PageHeading({ title, subtitle }: { title: ReactNode; subtitle?: ReactNode }) {
  return (
    <div className="page-heading">
      <h2 className="text-title">{title}</h2>
      {subtitle !== undefined && subtitle !== null && subtitle !== '' && (
        <p className="text-ui">{subtitle}</p>
      )}
    </div>
  );
}
