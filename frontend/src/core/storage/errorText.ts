// Two ways to put a failure into words: `messageOf` for texts shown inside a sentence, `fullTextOf`
// where the kind of failure matters too ("SyntaxError: ...").

export function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return fullTextOf(failure);
}

export function fullTextOf(failure: unknown): string {
  try {
    return String(failure);
  } catch {
    return Object.prototype.toString.call(failure);
  }
}
