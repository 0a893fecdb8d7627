import { describe, expect, it } from 'vitest';
import { editorKeyAction } from './editorKeys';

const press = (key: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe('editorKeyAction', () => {
  it.each([
    [press('s', { ctrlKey: true }), 'save'],
    [press('S', { ctrlKey: true, shiftKey: true }), 'save'],
    [press('s', { metaKey: true }), 'save'],
    [press('Enter', { ctrlKey: true }), 'post'],
    [press('n', { altKey: true }), 'search'],
    [press('N', { altKey: true, shiftKey: true }), 'search'],
    [press('s'), null],
    [press('Enter'), null],
    [press('n', { ctrlKey: true }), null],
    [press('s', { ctrlKey: true, altKey: true }), null],
  ])('%j is %s', (event, action) => {
    expect(editorKeyAction(event)).toBe(action);
  });
});
