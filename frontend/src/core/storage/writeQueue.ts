/**
 * Runs operations one at a time in call order. A failure never stops later operations: the
 * caller's promise rejects with it, and the first one since the last `flush` is kept for `flush`.
 */
export class WriteQueue {
  private tail: Promise<void> = Promise.resolve();
  private firstError: { failure: unknown } | undefined;

  run<T>(operation: () => Promise<T>): Promise<T> {
    const result = this.tail.then(operation);
    this.tail = result.then(
      () => undefined,
      (failure: unknown) => {
        this.firstError ??= { failure };
      },
    );
    return result;
  }

  /** Settles after everything queued so far; rejects once with the first failure since the last flush. */
  async flush(): Promise<void> {
    await this.tail;
    const recorded = this.firstError;
    this.firstError = undefined;
    if (recorded) throw recorded.failure;
  }
}
