/** The editor's keys, as the help line under the items lists them. */
export const EDITOR_KEYS_HELP = 'Keys: Alt+N product search · ↑/↓ and Enter pick a product · Ctrl+S save draft · Ctrl+Enter post';

export type EditorKeyAction = 'save' | 'post' | 'search';

type KeyFacts = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

/** The editor action a key stands for, if any. Cmd works for Ctrl on a Mac. */
export function editorKeyAction(event: KeyFacts): EditorKeyAction | null {
  const command = event.ctrlKey || event.metaKey;
  if (command && !event.altKey && event.key.toLowerCase() === 's') return 'save';
  if (command && !event.altKey && event.key === 'Enter') return 'post';
  // Alt+N types "˜" or "ñ" on some layouts; the letter is what is meant.
  if (event.altKey && !command && (event.key.toLowerCase() === 'n' || event.key === '˜' || event.key === 'ñ')) return 'search';
  return null;
}
