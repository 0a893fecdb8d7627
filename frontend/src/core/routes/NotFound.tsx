export const NOT_FOUND_TEXT = 'Page not found.';

export function NotFound() {
  return (
    <div className="flex min-h-[40vh] items-center justify-center px-4 text-center text-slate-600">
      <p>{NOT_FOUND_TEXT}</p>
    </div>
  );
}
