// A fault while drawing one view stays in that view: the error boundary
// shows what happened there, with a reload and the way back home, and the
// rest of the window keeps working. Without it React unmounts the whole root
// and the window goes blank.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import './fault.css';

type FaultProps = {
  children: ReactNode;
  // Changing this value (the view, the open session) clears a fault, so the
  // next place the user goes to is drawn afresh.
  resetKey?: string;
  // Where "Back to home" goes; without it the page is opened anew at its root.
  onHome?: () => void;
  // Names the place in the page for tests and for the console.
  place: string;
};

type FaultState = { error: Error | null; resetKey?: string };

export class ViewFault extends Component<FaultProps, FaultState> {
  state: FaultState = { error: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<FaultState> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  static getDerivedStateFromProps(
    props: FaultProps,
    state: FaultState,
  ): Partial<FaultState> | null {
    if (props.resetKey !== state.resetKey) return { error: null, resetKey: props.resetKey };
    return null;
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error(`[fault] ${this.props.place}:`, error, info.componentStack);
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    const home = () => {
      this.setState({ error: null });
      if (this.props.onHome) this.props.onHome();
      else goHomeAnew();
    };
    return <FaultNotice place={this.props.place} message={error.message} onHome={home} />;
  }
}

// The page's root address, loaded anew: the last place may be what failed.
function goHomeAnew(): void {
  window.location.hash = '';
  window.location.reload();
}

function FaultNotice({
  place,
  message,
  onHome,
}: {
  place: string;
  message: string;
  onHome: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="view-fault" role="alert" data-testid="view-fault" data-place={place}>
      <h2 className="view-fault-title">{t('fault.title')}</h2>
      <p className="view-fault-body">{t('fault.body')}</p>
      {message && (
        <pre className="view-fault-detail" dir="auto">
          {message}
        </pre>
      )}
      <div className="view-fault-actions">
        <button type="button" className="btn btn-primary" onClick={() => window.location.reload()}>
          {t('fault.reload')}
        </button>
        <button type="button" className="btn" onClick={onHome}>
          {t('fault.home')}
        </button>
      </div>
    </div>
  );
}
