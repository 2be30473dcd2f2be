// Keeps one failing panel or page from taking the whole screen down: it shows a short line in
// its place and the rest of the screen carries on.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { PANEL_FAILED } from './texts';

interface Props {
  children?: ReactNode;
  /** A change of this value gives a failed part a fresh try (e.g. the page shown). */
  resetKey?: unknown;
  /**
   * An action that stays reachable while the part has failed, such as clearing the data that
   * broke it; it should change `resetKey` so the part is tried again.
   */
  recover?: { label: string; run(): void };
}

interface State {
  failed: boolean;
  key: unknown;
}

export class PanelBoundary extends Component<Props, State> {
  state: State = { failed: false, key: this.props.resetKey };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return props.resetKey !== state.key ? { failed: false, key: props.resetKey } : null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('main screen part failed', error, info.componentStack);
  }

  render(): ReactNode {
    if (this.state.failed) {
      return (
        <div className="panel-failed" role="status">
          {PANEL_FAILED}
          {this.props.recover && (
            <button type="button" className="text-btn" onClick={this.props.recover.run}>
              {this.props.recover.label}
            </button>
          )}
        </div>
      );
    }
    return this.props.children;
  }
}
