/* FFTW reference of the benchmark night: the engine's work of bench_night_once, written in plain C
 * on FFTW, compiled with the bench build's flags. The arithmetic follows bench/ref_night.py step for
 * step (same filters, roundings, blocks, windows, bands and features), so both references print the
 * same check sum.
 *
 *     bench_ref_fftw POOL WORK
 *
 * POOL is the page pool written by bench_night_once --pool_out; WORK is off, filtered or freq.
 * The night is the pool played in a cycle, 960 pages of 30 s at 500 Hz; the program reads each page
 * where it lies in the pool, as the engine receives it. Inside the clock: the int16 to double
 * conversions, the filters with their int16 roundings, the spectra and every feature. Outside it:
 * reading the pool, the filter coefficients, the window and the FFTW plan (FFTW_MEASURE).
 *
 * Prints the seconds and a check sum of the results. */
#include <fftw3.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { RATE = 500, PAGE_S = 30, NIGHT_S = 8 * 3600, CHANNELS = 16, POOL_PAGES = 16 };
enum { PAGE = RATE * PAGE_S, PAGES = NIGHT_S / PAGE_S, EPOCH = RATE * 5, EPOCHS = PAGE / EPOCH };
enum { NFFT = 512, SEG = 500, SEGS = EPOCH / SEG, BINS = NFFT / 2 + 1 };

static const int kBands[8][2] = {{50, 400},    {400, 800},   {800, 1000},  {1000, 1300},
                                 {1300, 1600}, {1600, 2000}, {2000, 2500}, {2500, 3000}};

/* Direct form II transposed, as scipy.signal.lfilter. */
typedef struct {
  double b[3], a[3], z[2];
  int order;
} Iir;

static Iir FirstOrder(double hz, int highPass) {
  const double k = tan(M_PI * hz / RATE);
  Iir f = {{0}, {1, (k - 1) / (k + 1), 0}, {0, 0}, 1};
  if (highPass) {
    f.b[0] = 1 / (1 + k);
    f.b[1] = -f.b[0];
  } else {
    f.b[0] = f.b[1] = k / (1 + k);
  }
  return f;
}

static Iir SecondOrderLowPass(double hz) {
  const double k = tan(M_PI * hz / RATE), n = 1 / (1 + M_SQRT2 * k + k * k);
  Iir f = {{k * k * n, 2 * k * k * n, k * k * n}, {1, 2 * (k * k - 1) * n, (1 - M_SQRT2 * k + k * k) * n}, {0, 0}, 2};
  return f;
}

/* Nearest, halves away from zero, saturated. */
static inline int16_t ToInt16(double y) {
  if (y > 32767.0) y = 32767.0;
  if (y < -32768.0) y = -32768.0;
  return (int16_t)(y + copysign(0.5, y));
}

static void Filter(Iir* f, const int16_t* x, int16_t* out, int n) {
  const double b0 = f->b[0], b1 = f->b[1], b2 = f->b[2], a1 = f->a[1], a2 = f->a[2];
  double z0 = f->z[0], z1 = f->z[1];
  if (f->order == 1) {
    for (int i = 0; i < n; ++i) {
      const double v = x[i], y = b0 * v + z0;
      z0 = b1 * v - a1 * y;
      out[i] = ToInt16(y);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const double v = x[i], y = b0 * v + z0;
      z0 = b1 * v - a1 * y + z1;
      z1 = b2 * v - a2 * y;
      out[i] = ToInt16(y);
    }
  }
  f->z[0] = z0;
  f->z[1] = z1;
}

typedef struct {
  double* in;
  fftw_complex* out;
  fftw_plan plan;
  double window[SEG], scale;
} FreqWork;

/* Welch spectrum of one epoch (5 blocks of 500, block mean removed, symmetric Hann window, zero
 * padding to 512, scaling "spectrum", one-sided) and its features, added to *total. */
static double FreqEpoch(FreqWork* w, const int16_t* x) {
  double p[BINS] = {0};
  for (int s = 0; s < SEGS; ++s) {
    const int16_t* seg = x + s * SEG;
    int64_t sum = 0;
    for (int i = 0; i < SEG; ++i) sum += seg[i];
    const double mean = (double)sum / SEG;
    for (int i = 0; i < SEG; ++i) w->in[i] = (seg[i] - mean) * w->window[i];
    fftw_execute(w->plan);
    for (int k = 0; k < BINS; ++k) p[k] += w->out[k][0] * w->out[k][0] + w->out[k][1] * w->out[k][1];
  }
  const double norm = w->scale / SEGS;
  p[0] *= norm;
  p[BINS - 1] *= norm;
  for (int k = 1; k < BINS - 1; ++k) p[k] *= 2 * norm;
  const double step = (double)RATE / NFFT;
  const int lo = (int)(100 / (step * 100)), hi = (int)(3000 / (step * 100));
  double power = 0, moment = 0;
  for (int k = lo; k <= hi; ++k) {
    power += p[k];
    moment += p[k] * k * step;
  }
  double cum = 0, edge = lo * step;
  for (int k = lo; k <= hi; ++k) {
    cum += p[k];
    if (cum >= 0.8 * power) {
      edge = k * step;
      break;
    }
  }
  double total = power + moment / power + edge;
  for (int b = 0; b < 8; ++b) {
    int a = (int)(kBands[b][0] / (step * 100)), e = (int)(kBands[b][1] / (step * 100));
    if (a < 1) a = 1;
    for (int k = a; k <= e; ++k) total += p[k];
  }
  return total;
}

/* Amplitude epoch: mean, mean of |x|, minimum, maximum and the integer mean of the envelope. */
static double AmpEpoch(const int16_t* x, const int16_t* env) {
  int64_t sum = 0, abssum = 0, esum = 0;
  int mn = 32767, mx = -32768;
  for (int i = 0; i < EPOCH; ++i) {
    const int v = x[i];
    sum += v;
    abssum += v < 0 ? -v : v;
    if (v < mn) mn = v;
    if (v > mx) mx = v;
    esum += env[i];
  }
  const int64_t emean = esum >= 0 ? esum / EPOCH : -((-esum + EPOCH - 1) / EPOCH);
  return (double)sum / EPOCH + (double)abssum / EPOCH + mn + mx + (double)emean;
}

static double Seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bench_ref_fftw POOL off|filtered|freq\n");
    return 2;
  }
  const char* work = argv[2];
  const int filtered = strcmp(work, "filtered") == 0, freqOnly = strcmp(work, "freq") == 0;
  if (!filtered && !freqOnly && strcmp(work, "off") != 0) {
    fprintf(stderr, "unknown work %s\n", work);
    return 2;
  }
  const size_t poolSamples = (size_t)POOL_PAGES * CHANNELS * PAGE;
  int16_t* pool = malloc(poolSamples * sizeof *pool);
  FILE* f = fopen(argv[1], "rb");
  if (!pool || !f || fread(pool, sizeof *pool, poolSamples, f) != poolSamples) {
    fprintf(stderr, "cannot read the pool %s\n", argv[1]);
    return 1;
  }
  fclose(f);

  FreqWork fw;
  fw.in = fftw_alloc_real(NFFT);
  fw.out = fftw_alloc_complex(BINS);
  fw.plan = fftw_plan_dft_r2c_1d(NFFT, fw.in, fw.out, FFTW_MEASURE);
  memset(fw.in, 0, NFFT * sizeof *fw.in);
  double wsum = 0;
  for (int i = 0; i < SEG; ++i) {
    fw.window[i] = 0.5 - 0.5 * cos(2 * M_PI * i / (SEG - 1));
    wsum += fw.window[i];
  }
  fw.scale = 1 / (wsum * wsum);
  const Iir hp0 = FirstOrder(0.5, 1), lp0 = SecondOrderLowPass(30.0), env0 = FirstOrder(0.318, 0);
  int16_t stage[PAGE], band[PAGE], env[PAGE];

  const double t0 = Seconds();
  double total = 0;
  const int channels = freqOnly ? 8 : CHANNELS;
  for (int c = 0; c < channels; ++c) {
    Iir hp = hp0, lp = lp0, en = env0;
    double sum = 0;
    for (int p = 0; p < PAGES; ++p) {
      const int16_t* x = pool + ((size_t)(p % POOL_PAGES) * CHANNELS + c) * PAGE;
      if (filtered) {
        Filter(&hp, x, stage, PAGE);
        Filter(&lp, stage, band, PAGE);
        x = band;
      }
      if (c < 8) {
        for (int e = 0; e < EPOCHS; ++e) sum += FreqEpoch(&fw, x + e * EPOCH);
      } else {
        for (int i = 0; i < PAGE; ++i) stage[i] = x[i] == -32768 ? 32767 : (int16_t)(x[i] < 0 ? -x[i] : x[i]);
        Filter(&en, stage, env, PAGE);
        for (int e = 0; e < EPOCHS; ++e) sum += AmpEpoch(x + e * EPOCH, env + e * EPOCH);
      }
    }
    total += sum;
  }
  const double seconds = Seconds() - t0;
  printf("seconds %.4f\ncheck_sum %.6g\n", seconds, total);
  fftw_destroy_plan(fw.plan);
  fftw_free(fw.in);
  fftw_free(fw.out);
  free(pool);
  return 0;
}
