// Watches an X display for the first paint of the Corvandel start screen and prints when it
// appeared, on the same clock (CLOCK_MONOTONIC) as the benchmark driver's start times.
//
// It listens to XDamage on the root window, so it is woken by every drawing operation of every
// window, reads back only the damaged area with XGetImage and looks for two colours of the web
// client's stylesheet:
//   "bg"  a horizontal run of >= 300 pixels of the page background #faf7f4 (CSS applied),
//   "app" a horizontal run of >= 40 pixels of the brand orange, anywhere between #f97316 and
//         #ea580c: the sign-in button's gradient, which exists only once React has rendered.
//         Each engine rounds a gradient's rows its own way (Chromium's first row is never exactly
//         #f97316), so any colour inside the gradient's range counts. The page's orange marks are
//         narrower than 40 px and rendered by the script too; its orange text is lighter.
// A full-screen read every 500 ms backs the damage events up; a hit found that way is marked.
//
// Output, one line each:  "ready", then "bg <ns>", "app <ns> <damage|poll>" or "timeout".
// Exit status: 0 found, 3 timed out, 2 setup error, 4 the screen already showed the app.
//
// Usage: paint_watch TIMEOUT_MS   (DISPLAY from the environment)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kBg = 0xfaf7f4, kAppFrom = 0xf97316, kAppTo = 0xea580c, kBgRun = 300, kAppRun = 40, kPollMs = 500 };

// Whether each channel of the pixel lies between the gradient's two ends (one step of slack).
static int in_app_range(uint32_t pixel) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int value = (int)((pixel >> shift) & 0xffu);
    const int a = (int)(((uint32_t)kAppFrom >> shift) & 0xffu);
    const int b = (int)(((uint32_t)kAppTo >> shift) & 0xffu);
    const int low = a < b ? a : b, high = a < b ? b : a;
    if (value < low - 1 || value > high + 1) return 0;
  }
  return 1;
}

static int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

typedef struct {
  int bg;
  int app;
} Found;

// Scans one read-back area for the colour runs.
static Found scan(Display* dpy, Window root, int x, int y, int w, int h) {
  Found found = {0, 0};
  if (w <= 0 || h <= 0) return found;
  XImage* img = XGetImage(dpy, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  if (img == NULL) return found;
  const int fast = img->bits_per_pixel == 32 && img->red_mask == 0xff0000 &&
                   img->green_mask == 0x00ff00 && img->blue_mask == 0x0000ff &&
                   img->byte_order == LSBFirst;
  for (int row = 0; row < h && !(found.bg && found.app); ++row) {
    const uint32_t* line = (const uint32_t*)(img->data + (size_t)row * img->bytes_per_line);
    int bg_run = 0, app_run = 0;
    for (int col = 0; col < w; ++col) {
      const uint32_t pixel =
          (fast ? line[col] : (uint32_t)XGetPixel(img, col, row)) & 0xffffffu;
      bg_run = pixel == kBg ? bg_run + 1 : 0;
      app_run = in_app_range(pixel) ? app_run + 1 : 0;
      if (bg_run >= kBgRun) found.bg = 1;
      if (app_run >= kAppRun) found.app = 1;
    }
  }
  XDestroyImage(img);
  return found;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: paint_watch TIMEOUT_MS\n");
    return 2;
  }
  const int64_t deadline = now_ns() + (int64_t)atol(argv[1]) * 1000000;
  Display* dpy = XOpenDisplay(NULL);
  if (dpy == NULL) {
    fprintf(stderr, "paint_watch: cannot open the display\n");
    return 2;
  }
  int damage_event, damage_error;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    fprintf(stderr, "paint_watch: the X server has no DAMAGE extension\n");
    return 2;
  }
  const Window root = DefaultRootWindow(dpy);
  const int sw = DisplayWidth(dpy, DefaultScreen(dpy));
  const int sh = DisplayHeight(dpy, DefaultScreen(dpy));
  XDamageCreate(dpy, root, XDamageReportRawRectangles);
  XSync(dpy, False);

  // A window of an earlier run still showing would make every figure wrong.
  if (scan(dpy, root, 0, 0, sw, sh).app) {
    printf("stale\n");
    return 4;
  }
  printf("ready\n");
  fflush(stdout);

  int have_bg = 0;
  int64_t next_poll = now_ns() + (int64_t)kPollMs * 1000000;
  struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
  for (;;) {
    const int64_t now = now_ns();
    if (now >= deadline) {
      printf("timeout\n");
      return 3;
    }
    int64_t wait_ns = (next_poll < deadline ? next_poll : deadline) - now;
    if (XPending(dpy) == 0) poll(&pfd, 1, (int)(wait_ns / 1000000) + 1);
    const int64_t woke = now_ns();

    // Coalesce every damage rectangle received so far into one box.
    int x0 = sw, y0 = sh, x1 = 0, y1 = 0, any = 0;
    while (XPending(dpy) > 0) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != damage_event + XDamageNotify) continue;
      const XDamageNotifyEvent* d = (const XDamageNotifyEvent*)&ev;
      const int ax = d->area.x, ay = d->area.y;
      if (ax < x0) x0 = ax;
      if (ay < y0) y0 = ay;
      if (ax + d->area.width > x1) x1 = ax + d->area.width;
      if (ay + d->area.height > y1) y1 = ay + d->area.height;
      any = 1;
    }
    Found found = {0, 0};
    const char* source = "damage";
    if (any) {
      if (x0 < 0) x0 = 0;
      if (y0 < 0) y0 = 0;
      if (x1 > sw) x1 = sw;
      if (y1 > sh) y1 = sh;
      found = scan(dpy, root, x0, y0, x1 - x0, y1 - y0);
    } else if (woke >= next_poll) {
      found = scan(dpy, root, 0, 0, sw, sh);
      source = "poll";
      next_poll = now_ns() + (int64_t)kPollMs * 1000000;
    }
    if (found.bg && !have_bg) {
      have_bg = 1;
      printf("bg %lld\n", (long long)woke);
      fflush(stdout);
    }
    if (found.app) {
      if (!have_bg) printf("bg %lld\n", (long long)woke);
      printf("app %lld %s\n", (long long)woke, source);
      fflush(stdout);
      return 0;
    }
  }
}
