// Extraction of arbitrary bytes as a sized archive into a fresh temporary
// folder on the host, then deletion of what was recorded. Every recorded path
// must lie inside the new folder, and nothing may land outside it: after the
// folder is gone, the private temporary-files folder (also the working
// folder, so that relative paths land there) and the folder above it must be
// empty again. No tracked block may stay behind.
//
// Most inputs are no archive and never reach the disk. A watch on the two
// folders tells at the cost of one read whether anything was made or moved
// into them; only then are they listed.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "huffman.h"
#include "memory.h"
#include "platform.h"
#include "utilvbig.h"
#include "vfilbig.h"

namespace fs = std::filesystem;

#define UTILVBIG_FUZZ_MAX_INPUT 65536
#define UTILVBIG_FUZZ_OUTPUT 256
#define UTILVBIG_FUZZ_PATH_SIZE 4096

static fs::path fuzz_root;  // holds only "temp": TMPDIR and the working folder
// The same folders as plain texts: the watch's paths and the working folder
// every run must come back to.
static std::string root_text, temp_text;
static int root_fd = -1, temp_fd = -1;  // the two folders, open for listing
static int home_fd = -1;                // the fuzzer's folder, to return to
static int watch_fd = -1;               // events on the two folders

// Entries made or moved in, and the folder itself moved or removed.
#define UTILVBIG_FUZZ_EVENTS (IN_CREATE | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF)

// Starts the watch on both private folders.
static bool fuzz_watch_folders(void) {
  watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return watch_fd >= 0 &&
         inotify_add_watch(watch_fd, root_text.c_str(), UTILVBIG_FUZZ_EVENTS) >= 0 &&
         inotify_add_watch(watch_fd, temp_text.c_str(), UTILVBIG_FUZZ_EVENTS) >= 0;
}

// True when the watch reported anything since the last call (an overflow or
// a read error counts as something); reads every pending event.
static bool fuzz_folders_touched(void) {
  alignas(struct inotify_event) char events[4096];
  bool touched = false;
  for (;;) {
    ssize_t got = read(watch_fd, events, sizeof events);
    if (got > 0) {
      touched = true;
    } else {
      return touched || !(got < 0 && errno == EAGAIN);
    }
  }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // tmpfs where there is one: every run creates and deletes files.
  fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
  fuzz_root = base / ("fnal_extract_fuzz_" + std::to_string((long)getpid()));
  root_text = fuzz_root.string();
  temp_text = (fuzz_root / "temp").string();
  fs::remove_all(fuzz_root);
  fs::create_directories(fuzz_root / "temp");
  setenv("TMPDIR", temp_text.c_str(), 1);
  root_fd = open(root_text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  temp_fd = open(temp_text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0 || temp_fd < 0 || home_fd < 0 || !fuzz_watch_folders()) return 1;
  atexit([] {
    std::error_code error;
    fs::remove_all(fuzz_root, error);
  });
  return MEMORY_initialise() ? 0 : 1;
}

// True when the folder open as fd lists nothing but ".", ".." and, when
// given, the one entry kept. The handles stay open from start to exit: a
// rewind and one read per folder cost less than making and removing folders.
static bool fuzz_folder_holds_only(int fd, const char *kept) {
  alignas(struct dirent64) char listing[4096];
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  ssize_t got = getdents64(fd, listing, sizeof listing);
  for (ssize_t at = 0; at < got;) {
    const struct dirent64 *entry = (const struct dirent64 *)(listing + at);
    at += entry->d_reclen;
    const char *name = entry->d_name;
    if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
        (kept == NULL || strcmp(name, kept) != 0))
      return false;
  }
  return got >= 0;
}

// Aborts unless the extraction left the working folder at "temp" itself (a
// folder removed, even one made again under the same name, no longer answers
// to that path), then returns to the fuzzer's folder: findings are written
// relative to it.
static void fuzz_leave_working_folder(void) {
  char where[UTILVBIG_FUZZ_PATH_SIZE];
  bool kept = getcwd(where, sizeof where) != NULL && temp_text == where;
  if (fchdir(home_fd) != 0 || !kept) abort();
}

// Aborts unless the private folders hold nothing but "temp" in its parent.
static void fuzz_check_folders_empty(void) {
  if (!fuzz_folders_touched()) return;
  if (!fuzz_folder_holds_only(temp_fd, NULL) || !fuzz_folder_holds_only(root_fd, "temp")) abort();
}

// Every recorded path of one kind starts with the folder and a backslash.
static void fuzz_check_recorded(unsigned char is_dir, const char *folder) {
  size_t length = strlen(folder);
  int32_t count = is_dir ? UTILVBIG_recorded_dir_count() : UTILVBIG_recorded_file_count();
  for (int32_t i = 0; i < count; i++) {
    const char *path = UTILVBIG_recorded_path(is_dir, i);
    if (path == NULL || strncmp(path, folder, length) != 0 || path[length] != '\\') abort();
  }
}

// A library path (backslashes) as a host path.
static fs::path fuzz_host_path(std::string path) {
  for (char &c : path)
    if (c == '\\') c = '/';
  return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > UTILVBIG_FUZZ_MAX_INPUT) return 0;
  HUFFMAN_set_output_limit(UTILVBIG_FUZZ_OUTPUT);
  if (!VFILBIG_initialise(1) || !UTILVBIG_initialise(1)) abort();
  // The extraction runs in the private working folder.
  if (fchdir(temp_fd) != 0) abort();
  char folder[PLATFORM_MAX_PATH];
  unsigned char extracted =
      UTILVBIG_extract_to_temp_dir_from_mem_with_size(data, (int32_t)size, folder);
  fuzz_leave_working_folder();
  if (extracted) {
    fuzz_check_recorded(0, folder);
    fuzz_check_recorded(1, folder);
    UTILVBIG_delete_extracted_files();
    UTILVBIG_delete_extracted_dirs();
    // Members beyond the recorded 100 stay; the folder goes with them.
    std::error_code error;
    fs::remove_all(fuzz_host_path(folder), error);
  }
  UTILVBIG_deinitialise();
  VFILBIG_deinitialise();
  fuzz_check_folders_empty();
  if (MEMORY_live_blocks() != 0) abort();
  return 0;
}
