export const BEEP_HZ = 880;
export const BEEP_SECONDS = 0.15;

type AudioContextClass = typeof AudioContext;

/**
 * A short tone that tells the cashier, eyes on the customer, that a scan or a post failed.
 * Each beep has its own audio context, closed once the tone ends. Without audio it is silent.
 */
export function beep(): void {
  const Context: AudioContextClass | undefined =
    window.AudioContext ?? (window as unknown as { webkitAudioContext?: AudioContextClass }).webkitAudioContext;
  if (Context === undefined) return;
  try {
    const context = new Context();
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    oscillator.type = 'sine';
    oscillator.frequency.value = BEEP_HZ;
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.onended = () => void context.close().catch(() => undefined);
    // A context made outside a user gesture may start suspended.
    if (context.state === 'suspended') void context.resume().catch(() => undefined);
    const start = context.currentTime;
    oscillator.start(start);
    oscillator.stop(start + BEEP_SECONDS);
  } catch {
    // No audio output, or the browser refused it: the toast still says what went wrong.
  }
}
