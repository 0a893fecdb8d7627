/** The failure of a dialog's last attempt, kept until the next attempt replaces it. */
export function DialogAlert({ message }: { message: string | null }) {
  if (message === null) return null;
  return (
    <div role="alert" className="mb-4 rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
      {message}
    </div>
  );
}
