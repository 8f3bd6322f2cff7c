/* The fixture of the huge listings: DIRS directories of FILES empty files each under ROOT, every
 * full path (ROOT/dNNN/fNNN...) PATH_LENGTH bytes long, every file given a size by ftruncate
 * (sparse: no block is written, so millions of them cost inodes and directory blocks only). The
 * directories are made on up to eight processors (the machine is shared), one a task; a directory
 * holding its stamp (ROOT/dNNN.done) is left as it is, so that a larger tree reuses a smaller one's
 * directories.
 *
 * usage: bench_make_tree [-r] ROOT DIRS FILES PATH_LENGTH
 * With -r the same tree is removed instead, on the same processors: one process unlinking
 * millions of names takes minutes.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* root;
static unsigned dirs, files, pathLength, dirDigits, nameDigits;
static atomic_uint nextDir;
static atomic_int failed;
static int removing;

static unsigned Digits(unsigned n) {
  unsigned d = 1;
  while (n >= 10) n /= 10, ++d;
  return d;
}

/* Sizes spread over 0 to 99,999,999, so that the size column has digit groups to write. */
static off_t SizeOf(unsigned d, unsigned f) {
  return (off_t)(((unsigned long long)d * 100003u + f) * 2654435761u % 100000000u);
}

static void MakeDir(unsigned d) {
  char dir[4096], stamp[4096], path[4096];
  if (snprintf(dir, sizeof dir, "%s/d%0*u", root, (int)dirDigits, d) >= (int)sizeof dir ||
      snprintf(stamp, sizeof stamp, "%s.done", dir) >= (int)sizeof stamp) {
    atomic_store(&failed, 1);
    return;
  }
  if (removing) {
    for (unsigned f = 0; f < files; ++f) {
      if (snprintf(path, sizeof path, "%s/f%0*u", dir, (int)nameDigits, f) < (int)sizeof path)
        unlink(path);
    }
    rmdir(dir);
    unlink(stamp);
    return;
  }
  if (access(stamp, F_OK) == 0) return;
  if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
    perror(dir);
    atomic_store(&failed, 1);
    return;
  }
  for (unsigned f = 0; f < files; ++f) {
    if (snprintf(path, sizeof path, "%s/f%0*u", dir, (int)nameDigits, f) >= (int)sizeof path) {
      atomic_store(&failed, 1);
      return;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, SizeOf(d, f)) != 0) {
      perror(path);
      atomic_store(&failed, 1);
      if (fd >= 0) close(fd);
      return;
    }
    close(fd);
  }
  int fd = open(stamp, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

static void* Work(void* unused) {
  (void)unused;
  for (;;) {
    unsigned d = atomic_fetch_add(&nextDir, 1);
    if (d >= dirs || atomic_load(&failed)) return NULL;
    MakeDir(d);
  }
}

int main(int argc, char** argv) {
  const char* self = argv[0];
  if (argc > 1 && strcmp(argv[1], "-r") == 0) {
    removing = 1;
    --argc, ++argv;
  }
  if (argc != 5) {
    fprintf(stderr, "usage: %s [-r] ROOT DIRS FILES PATH_LENGTH\n", self);
    return 2;
  }
  root = argv[1];
  dirs = (unsigned)strtoul(argv[2], NULL, 10);
  files = (unsigned)strtoul(argv[3], NULL, 10);
  pathLength = (unsigned)strtoul(argv[4], NULL, 10);
  dirDigits = Digits(dirs > 0 ? dirs - 1 : 0);
  if (dirDigits < 3) dirDigits = 3;
  /* ROOT "/d" digits "/f" digits */
  const size_t fixed = strlen(root) + 2 + dirDigits + 2;
  const unsigned least = Digits(files > 0 ? files - 1 : 0);
  if (pathLength < fixed + least) {
    fprintf(stderr, "%s: paths under %s need at least %zu bytes\n", self, root, fixed + least);
    return 2;
  }
  nameDigits = pathLength - (unsigned)fixed;
  if (!removing && mkdir(root, 0755) != 0 && errno != EEXIST) {
    perror(root);
    return 1;
  }
  cpu_set_t set;
  unsigned threads = sched_getaffinity(0, sizeof set, &set) == 0 ? (unsigned)CPU_COUNT(&set) : 4;
  if (threads > 8) threads = 8;
  if (threads > dirs) threads = dirs > 0 ? dirs : 1;
  pthread_t* pool = calloc(threads, sizeof *pool);
  if (pool == NULL) return 1;
  for (unsigned t = 0; t < threads; ++t) pthread_create(&pool[t], NULL, Work, NULL);
  for (unsigned t = 0; t < threads; ++t) pthread_join(pool[t], NULL);
  free(pool);
  if (removing) rmdir(root);
  return atomic_load(&failed) ? 1 : 0;
}
