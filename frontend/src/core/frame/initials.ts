/** Up to two letters from the first two words of the name; "?" without a name. */
export function initials(fullName: string | null | undefined): string {
  const words = (fullName ?? '').split(/\s+/).filter((word) => word !== '');
  if (words.length === 0) return '?';
  return words
    .slice(0, 2)
    .map((word) => (Array.from(word)[0] ?? '').toUpperCase())
    .join('');
}
