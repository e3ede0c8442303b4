// The head of an app's own page: its mark, its title with a line below it,
// and the page's main actions at the end.
import type { ReactNode } from 'react';
import { ConnectorBadge } from '../shell/icons';
import type { Connector } from './model';

export function ConnectorHead({
  c,
  sub,
  children,
}: {
  c: Connector;
  sub: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="conn-head">
      <ConnectorBadge connector={c} size={44} title={c.title} />
      <div className="conn-head-text">
        <h2>{c.title}</h2>
        {sub}
      </div>
      {children}
    </div>
  );
}

// The head's status line, led by a dot in the app's state colour.
export function DotStatus({ children }: { children: ReactNode }) {
  return (
    <div className="conn-status">
      <span className="conn-dot" aria-hidden="true" /> {children}
    </div>
  );
}
