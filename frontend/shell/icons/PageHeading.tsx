import type { ReactNode } from 'react';

// A view's own title is its level-one heading (level 1); a title inside a
// view that already has one (a settings tab, a panel) stays at level 2.
export function PageHeading({
  title,
  subtitle,
  level = 2,
}: {
  title: ReactNode;
  subtitle?: ReactNode;
  level?: 1 | 2;
}) {
  const Heading = level === 1 ? 'h1' : 'h2';
  return (
    <div className="page-heading">
      <Heading className="text-title">{title}</Heading>
      {subtitle !== undefined && subtitle !== null && subtitle !== '' && (
        <p className="text-ui">{subtitle}</p>
      )}
    </div>
  );
}
