// Force-included ahead of every source of the library's layers and the game
// (cmake/WormpitHostCalls.cmake): the host's own files, clocks, threads and environment become
// compile errors whose message names what to use instead, so code below the runtime reaches
// the host only through wormpit/pc. A target or a file that tests/layers/host_calls.txt allows
// them compiles with WORMPIT_HOST_CALLS_ALLOWED defined, and nothing here applies.
#pragma once
#if defined(__cplusplus) && !defined(WORMPIT_HOST_CALLS_ALLOWED)

// Everything that declares or uses the names below comes first, so the standard library is
// read as it is and only the code that follows sees the names changed.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>
// Not in every standard library yet.
#if __has_include(<barrier>)
#include <barrier>
#endif
#if __has_include(<latch>)
#include <latch>
#endif
#if __has_include(<semaphore>)
#include <semaphore>
#endif
#if __has_include(<stop_token>)
#include <stop_token>
#endif

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

// Each name becomes one that says what to use instead. A class or namespace becomes a name
// declared nowhere; a function becomes a deleted one, which a call or a declaration by hand
// of the host's function (with no header) runs into as well.
#define ifstream host_ifstream__open_files_through_wormpit_pc_files_h
#define ofstream host_ofstream__open_files_through_wormpit_pc_files_h
#define fstream host_fstream__open_files_through_wormpit_pc_files_h
#define filesystem host_filesystem__reach_files_through_wormpit_pc_files_h
#define steady_clock host_clock__emulated_time_is_pc_now_of_wormpit_pc_pc_h
#define system_clock host_clock__emulated_time_is_pc_now_of_wormpit_pc_pc_h
#define high_resolution_clock host_clock__emulated_time_is_pc_now_of_wormpit_pc_pc_h
#define thread host_thread__the_machine_runs_on_one_thread_wait_with_pc_wait_until
#define jthread host_thread__the_machine_runs_on_one_thread_wait_with_pc_wait_until
#define this_thread host_thread__the_machine_runs_on_one_thread_wait_with_pc_wait_until
#define async host_thread__the_machine_runs_on_one_thread_wait_with_pc_wait_until

#define fopen(...) host_fopen__open_files_through_wormpit_pc_files_h(__VA_ARGS__)
#define freopen(...) host_fopen__open_files_through_wormpit_pc_files_h(__VA_ARGS__)
#define opendir(...) host_opendir__list_folders_through_wormpit_pc_files_h(__VA_ARGS__)
#define getenv(...) host_getenv__settings_come_through_the_runtimes_options(__VA_ARGS__)
#define secure_getenv(...) host_getenv__settings_come_through_the_runtimes_options(__VA_ARGS__)
#define setenv(...) host_getenv__settings_come_through_the_runtimes_options(__VA_ARGS__)
#define clock_gettime(...) host_clock__emulated_time_is_pc_now_of_wormpit_pc_pc_h(__VA_ARGS__)
#define gettimeofday(...) host_clock__emulated_time_is_pc_now_of_wormpit_pc_pc_h(__VA_ARGS__)
#define localtime(...) host_clock__the_time_of_day_is_pc_time_of_day_seconds(__VA_ARGS__)
#define localtime_r(...) host_clock__the_time_of_day_is_pc_time_of_day_seconds(__VA_ARGS__)
#define pthread_create(...) host_thread__the_machine_runs_on_one_thread_wait_with_pc_wait_until(__VA_ARGS__)
#define nanosleep(...) host_sleep__wait_with_pc_wait_until_of_wormpit_pc_pc_h(__VA_ARGS__)
#define usleep(...) host_sleep__wait_with_pc_wait_until_of_wormpit_pc_pc_h(__VA_ARGS__)

FILE* host_fopen__open_files_through_wormpit_pc_files_h(const char*, const char*) = delete;
FILE* host_fopen__open_files_through_wormpit_pc_files_h(const char*, const char*, FILE*) = delete;
DIR* host_opendir__list_folders_through_wormpit_pc_files_h(const char*) = delete;
char* host_getenv__settings_come_through_the_runtimes_options(const char*) = delete;
int host_getenv__settings_come_through_the_runtimes_options(const char*, const char*, int) = delete;
int host_clock__emulated_time_is_pc_now_of_wormpit_pc_pc_h(clockid_t, timespec*) = delete;
int host_clock__emulated_time_is_pc_now_of_wormpit_pc_pc_h(timeval*, void*) = delete;
tm* host_clock__the_time_of_day_is_pc_time_of_day_seconds(const time_t*) = delete;
tm* host_clock__the_time_of_day_is_pc_time_of_day_seconds(const time_t*, tm*) = delete;
int host_thread__the_machine_runs_on_one_thread_wait_with_pc_wait_until(pthread_t*, const pthread_attr_t*,
                                                                         void* (*)(void*), void*) = delete;
int host_sleep__wait_with_pc_wait_until_of_wormpit_pc_pc_h(const timespec*, timespec*) = delete;
int host_sleep__wait_with_pc_wait_until_of_wormpit_pc_pc_h(useconds_t) = delete;

// Members of the library share these two names (Machine::time, a file's open), so they keep
// them, and the host's functions are marked instead.
#if defined(__clang__)
#define WORMPIT_HOST_CALL(what) __attribute__((__unavailable__(what)))
#else
#define WORMPIT_HOST_CALL(what) __attribute__((__error__(what)))
#endif
extern "C" {
time_t time(time_t*) WORMPIT_HOST_CALL("the host's clock: emulated time is pc::now() of wormpit/pc/pc.h");
int open(const char*, int, ...) WORMPIT_HOST_CALL("the host's files: open them through wormpit/pc/files.h");
}
#undef WORMPIT_HOST_CALL

#endif
