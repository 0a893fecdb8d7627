import { Component, type ReactNode } from 'react';
import { ErrorState } from '../ui/ErrorState';

interface State {
  failure: unknown;
}

/**
 * Keeps a page that throws while rendering (or whose module cannot be fetched) from taking the
 * whole frame down: navigation stays usable. Keyed by path by its parent, so moving on resets it.
 */
export class PageErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { failure: null };

  static getDerivedStateFromError(failure: unknown): State {
    return { failure };
  }

  override render() {
    if (this.state.failure !== null) {
      return <ErrorState error={this.state.failure} onRetry={() => window.location.reload()} />;
    }
    return this.props.children;
  }
}
