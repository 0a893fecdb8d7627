/**
 * The object the desktop host puts on the page's global object before any page script runs.
 * Its presence is how the page knows it runs inside the host.
 */
export interface HostBridge {
  /**
   * Runs the host command `name` with one object of named arguments. Resolves with the command's
   * JSON result; rejects with the error text (a plain string). A long-running command (the
   * updater's download) sends its events to `onEvent` until it settles.
   */
  invoke(name: string, args?: object, onEvent?: (event: unknown) => void): Promise<unknown>;
}

declare global {
  interface Window {
    __CORVANDEL_HOST__?: HostBridge | null;
  }
}
