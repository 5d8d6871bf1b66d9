/* Preloaded into wineserver (which carries out file creation, renaming and removal for every Wine
 * process): one folder turns read-only after a set number of renames into or out of it.
 *
 *   RO_FOLDER_DIR    the folder (any spelling; compared after resolving symbolic links)
 *   RO_FOLDER_AFTER  renames that still succeed; from then on renames, removals and the creation
 *                    of new entries in the folder fail with EACCES, as in a folder without write
 *                    permission (writing to files that exist stays possible)
 *   RO_FOLDER_AT_NEXT=1  the folder stays writable until the next rename is tried (it is the
 *                    first call refused); otherwise it turns read-only right after the last
 *                    rename that succeeds (with RO_FOLDER_AFTER=0: from the start)
 *   RO_FOLDER_LOG    optional: one line per call that touches the folder, "<call> <ok|EACCES> <path>"
 *
 * Built without C library headers (the 32-bit development files need not be installed); only
 * the compiler's own headers and libc's stable symbols are used. */
#include <stdarg.h>
#include <stddef.h>

#define RTLD_NEXT ((void*)-1l)
#define AT_FDCWD (-100)
#define O_WRONLY 01
#define O_CREAT 0100
#define O_APPEND 02000
#define EACCES 13
#define ENOENT 2
#define PATH_MAX 4096
#define AT_REMOVEDIR 0x200

typedef unsigned int mode_t_;
extern void* dlsym(void*, const char*);
extern char* getenv(const char*);
extern char* realpath(const char*, char*);
extern int* __errno_location(void);
extern long strtol(const char*, char**, int);
extern size_t strlen(const char*);
extern char* strcpy(char*, const char*);
extern char* strcat(char*, const char*);
extern int strcmp(const char*, const char*);
extern char* strrchr(const char*, int);
extern char* getcwd(char*, size_t);
extern long readlink(const char*, char*, size_t);
extern int snprintf(char*, size_t, const char*, ...);
extern int access(const char*, int);
extern long write(int, const void*, size_t);
extern int close(int);

static int g_ready = 0;  /* 1 once the settings were read; 0 = the shim does nothing */
static char g_dir[PATH_MAX];
static long g_renamesLeft = -1;
static int g_atNext = 0;
static int g_readOnly = 0;
static int g_log = -1;

static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

static void Setup(void) {
  static int done = 0;
  if (done) return;
  done = 1;
  const char* dir = getenv("RO_FOLDER_DIR");
  const char* after = getenv("RO_FOLDER_AFTER");
  if (!dir || !after || !realpath(dir, g_dir)) return;
  g_renamesLeft = strtol(after, NULL, 10);
  const char* atNext = getenv("RO_FOLDER_AT_NEXT");
  g_atNext = atNext && atNext[0] == '1';
  g_readOnly = g_renamesLeft == 0 && !g_atNext;
  const char* log = getenv("RO_FOLDER_LOG");
  if (log) {
    int (*real_open)(const char*, int, ...) = (int (*)(const char*, int, ...))Next("open");
    g_log = real_open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  g_ready = 1;
}

/* The resolved folder that holds the entry `path` (relative to dirfd), in `out`; 0 when unknown. */
static int FolderOf(int dirfd, const char* path, char* out) {
  char joined[PATH_MAX * 2 + 2];
  if (path[0] == '/') {
    if (strlen(path) >= PATH_MAX) return 0;
    strcpy(joined, path);
  } else {
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
      if (!getcwd(base, sizeof base)) return 0;
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      long n = readlink(link, base, sizeof base - 1);
      if (n <= 0) return 0;
      base[n] = 0;
    }
    if (strlen(base) + strlen(path) + 2 > sizeof joined) return 0;
    strcpy(joined, base);
    strcat(joined, "/");
    strcat(joined, path);
  }
  /* Drop trailing slashes, then the last component. */
  size_t len = strlen(joined);
  while (len > 1 && joined[len - 1] == '/') joined[--len] = 0;
  char* cut = strrchr(joined, '/');
  if (!cut) return 0;
  if (cut == joined) cut[1] = 0;
  else *cut = 0;
  return realpath(joined, out) != NULL;
}

static int InFolder(int dirfd, const char* path) {
  char folder[PATH_MAX];
  Setup();
  return g_ready && path && FolderOf(dirfd, path, folder) && strcmp(folder, g_dir) == 0;
}

/* result: 0 done, -1 failed by itself, 1 refused here. */
static void Log(const char* call, int result, const char* path) {
  if (g_log < 0) return;
  char line[PATH_MAX + 64];
  const char* what = result > 0 ? "EACCES" : result < 0 ? "failed" : "ok";
  int n = snprintf(line, sizeof line, "%s %s %s\n", call, what, path);
  if (n > 0) write(g_log, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

static int ReadOnly(void) { return g_readOnly; }

/* Before a rename touching the folder: true when it is to be refused. */
static int RenameRefused(void) {
  if (g_atNext && g_renamesLeft == 0) g_readOnly = 1;
  return g_readOnly;
}

static int Refuse(const char* call, const char* path) {
  Log(call, 1, path);
  *__errno_location() = EACCES;
  return -1;
}

/* The outcome of a rename touching the folder: counted when it succeeded. */
static int Renamed(const char* from, int result) {
  if (result == 0 && g_renamesLeft > 0 && --g_renamesLeft == 0 && !g_atNext) g_readOnly = 1;
  Log("rename", result == 0 ? 0 : -1, from);
  return result;
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) {
  int (*real)(int, const char*, int, const char*, unsigned) =
      (int (*)(int, const char*, int, const char*, unsigned))Next("renameat2");
  if (!InFolder(fromfd, from) && !InFolder(tofd, to)) return real(fromfd, from, tofd, to, flags);
  if (RenameRefused()) return Refuse("rename", from);
  return Renamed(from, real(fromfd, from, tofd, to, flags));
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
  int (*real)(int, const char*, int, const char*) = (int (*)(int, const char*, int, const char*))Next("renameat");
  if (!InFolder(fromfd, from) && !InFolder(tofd, to)) return real(fromfd, from, tofd, to);
  if (RenameRefused()) return Refuse("rename", from);
  return Renamed(from, real(fromfd, from, tofd, to));
}

int rename(const char* from, const char* to) {
  int (*real)(const char*, const char*) = (int (*)(const char*, const char*))Next("rename");
  if (!InFolder(AT_FDCWD, from) && !InFolder(AT_FDCWD, to)) return real(from, to);
  if (RenameRefused()) return Refuse("rename", from);
  return Renamed(from, real(from, to));
}

#define REMOVAL(call, dirfd, path, real_call)              \
  do {                                                     \
    if (!InFolder(dirfd, path)) return real_call;          \
    if (ReadOnly()) return Refuse(call, path);             \
    int r_ = real_call;                                    \
    Log(call, r_ == 0 ? 0 : -1, path);                     \
    return r_;                                             \
  } while (0)

int unlink(const char* path) {
  int (*real)(const char*) = (int (*)(const char*))Next("unlink");
  REMOVAL("unlink", AT_FDCWD, path, real(path));
}

int unlinkat(int dirfd, const char* path, int flags) {
  int (*real)(int, const char*, int) = (int (*)(int, const char*, int))Next("unlinkat");
  REMOVAL(flags & AT_REMOVEDIR ? "rmdir" : "unlink", dirfd, path, real(dirfd, path, flags));
}

int rmdir(const char* path) {
  int (*real)(const char*) = (int (*)(const char*))Next("rmdir");
  REMOVAL("rmdir", AT_FDCWD, path, real(path));
}

int mkdir(const char* path, mode_t_ mode) {
  int (*real)(const char*, mode_t_) = (int (*)(const char*, mode_t_))Next("mkdir");
  REMOVAL("mkdir", AT_FDCWD, path, real(path, mode));
}

int link(const char* from, const char* to) {
  int (*real)(const char*, const char*) = (int (*)(const char*, const char*))Next("link");
  REMOVAL("link", AT_FDCWD, to, real(from, to));
}

int symlink(const char* from, const char* to) {
  int (*real)(const char*, const char*) = (int (*)(const char*, const char*))Next("symlink");
  REMOVAL("symlink", AT_FDCWD, to, real(from, to));
}

/* Opening with O_CREAT makes a new entry only when the file does not exist yet. */
static int CreatesEntry(int dirfd, const char* path, int flags) {
  if (!(flags & O_CREAT) || !InFolder(dirfd, path)) return 0;
  if (path[0] == '/' || dirfd == AT_FDCWD) return access(path, 0) != 0;
  char link[64], full[PATH_MAX * 2 + 2];
  snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
  long n = readlink(link, full, PATH_MAX - 1);
  if (n <= 0) return 1;
  full[n] = 0;
  strcat(full, "/");
  strcat(full, path);
  return access(full, 0) != 0;
}

#define OPEN_BODY(name, dirfd, path, flags, call_real)                 \
  mode_t_ mode = 0;                                                    \
  if (flags & O_CREAT) {                                               \
    va_list ap;                                                        \
    va_start(ap, flags);                                               \
    mode = va_arg(ap, mode_t_);                                        \
    va_end(ap);                                                        \
  }                                                                    \
  if (CreatesEntry(dirfd, path, flags)) {                              \
    if (ReadOnly()) return Refuse("create", path);                     \
    Log("create", 0, path);                                            \
  }                                                                    \
  return call_real;

int open(const char* path, int flags, ...) {
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))Next("open");
  OPEN_BODY("open", AT_FDCWD, path, flags, real(path, flags, mode))
}

int open64(const char* path, int flags, ...) {
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))Next("open64");
  OPEN_BODY("open64", AT_FDCWD, path, flags, real(path, flags, mode))
}

int openat(int dirfd, const char* path, int flags, ...) {
  int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))Next("openat");
  OPEN_BODY("openat", dirfd, path, flags, real(dirfd, path, flags, mode))
}

int openat64(int dirfd, const char* path, int flags, ...) {
  int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))Next("openat64");
  OPEN_BODY("openat64", dirfd, path, flags, real(dirfd, path, flags, mode))
}

int creat(const char* path, mode_t_ mode) {
  int (*real)(const char*, mode_t_) = (int (*)(const char*, mode_t_))Next("creat");
  if (CreatesEntry(AT_FDCWD, path, O_CREAT)) {
    if (ReadOnly()) return Refuse("create", path);
    Log("create", 0, path);
  }
  return real(path, mode);
}
